// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/junit.h"

#include <QDateTime>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <algorithm>

namespace {

// XML 1.0 cannot carry most control characters, not even as references: a reply's byte
// 0x06 written as it is would make the report unreadable. They are written as \xNN.
QString xmlSafe(const QString &text)
{
    // Each QChar is one UTF-16 unit, so surrogate halves pass through unchanged. Only C0 controls
    // other than tab, LF and CR, plus U+FFFE and U+FFFF, are replaced. The hex is lower-case and
    // padded to two digits: 0x06 becomes "\x06" and 0x1B becomes "\x1b".
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF)
            out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

} // namespace

// Everything goes to a QSaveFile, so an existing report at path is replaced only when commit
// succeeds. The output is one testsuites element holding one testsuite, and errors is always 0.
bool writeJunit(const QString &path, const QString &suiteName, const QList<JunitCase> &cases, double seconds,
                QString &error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    // Only failed cases count as failures; every case counts in tests.
    const auto failures = std::count_if(cases.begin(), cases.end(), [](const JunitCase &c) { return !c.passed; });
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("testsuites"));
    xml.writeStartElement(QStringLiteral("testsuite"));
    xml.writeAttribute(QStringLiteral("name"), xmlSafe(suiteName));
    xml.writeAttribute(QStringLiteral("tests"), QString::number(cases.size()));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(failures));
    xml.writeAttribute(QStringLiteral("errors"), QStringLiteral("0"));
    // Three decimals: 1.5 seconds is written "1.500", the same as each case's time.
    xml.writeAttribute(QStringLiteral("time"), QString::number(seconds, 'f', 3));
    xml.writeAttribute(QStringLiteral("timestamp"), QDateTime::currentDateTime().toString(Qt::ISODate));
    for (const JunitCase &c : cases) {
        xml.writeStartElement(QStringLiteral("testcase"));
        xml.writeAttribute(QStringLiteral("name"), xmlSafe(c.name));
        xml.writeAttribute(QStringLiteral("classname"), xmlSafe(c.className));
        xml.writeAttribute(QStringLiteral("time"), QString::number(c.seconds, 'f', 3));
        if (!c.passed) {
            // The failure text goes both into the message attribute and into the element's body.
            xml.writeStartElement(QStringLiteral("failure"));
            xml.writeAttribute(QStringLiteral("message"), xmlSafe(c.failure));
            xml.writeCharacters(xmlSafe(c.failure));
            xml.writeEndElement();
        }
        // A case with no output gets no system-out element at all.
        if (!c.output.isEmpty())
            xml.writeTextElement(QStringLiteral("system-out"), xmlSafe(c.output));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // Without a commit, QSaveFile discards what was written when it is destroyed, so a failure
    // leaves any earlier file untouched.
    if (xml.hasError() || !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}
