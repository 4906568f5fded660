// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/keysetfile.h"

#include "terminal/functionkeys.h"

#include <QStringDecoder>

namespace KeySetFile {

namespace {

bool breaksLine(const QString &text)
{
    // Either character counts, since the reader ends a line at a lone CR as well as at a LF.
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

QString refusal(const QString &what)
{
    return QStringLiteral("%1 holds a line break, which a key file cannot keep on one line. "
                          "Nothing was saved.")
        .arg(what);
}

QString keyRefusal(const KeyText &key, int set, int k)
{
    // The label is named when it breaks; otherwise the data must be the text that breaks.
    const QString part = breaksLine(key.label) ? QStringLiteral("label") : QStringLiteral("data");
    // The arguments fill in order: the part, the key within the set, the set counted from 1, then
    // the table's key number.
    return refusal(QStringLiteral("The %1 of key F%2 of set %3 (key %4)")
                       .arg(part)
                       .arg(k)
                       .arg(set + 1)
                       .arg(FunctionKeyTable::keyNumber(set, k)));
}

bool keyBreaksLine(const KeyText &key)
{
    return breaksLine(key.label) || breaksLine(key.data);
}

class LineWriter
{
public:
    // The magic is always the first line, which textLines checks on reading.
    LineWriter() { append(QString::fromLatin1(Magic)); }

    void append(const QString &text)
    {
        // An empty text is written as EmptyText, so every key keeps its own non-empty line.
        m_bytes += text.isEmpty() ? QByteArray(EmptyText) : text.toUtf8();
        m_bytes += "\r\n";
    }
    void append(const KeyText &key)
    {
        append(key.label);
        append(key.data);
    }
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

class LineReader
{
public:
    explicit LineReader(const QStringList &lines) : m_lines(lines) {}

    QString next()
    {
        // Reading past the last line gives empty texts, so a short file leaves the later keys
        // empty.
        if (m_next >= m_lines.size())
            return {};
        const QString line = m_lines.at(m_next++);
        return line == QLatin1String(EmptyText) ? QString() : line;
    }
    KeyText nextKey()
    {
        KeyText key;
        key.label = next();
        key.data = next();
        return key;
    }

private:
    // Only a reference is held, so the list must outlive the reader.
    const QStringList &m_lines;
    qsizetype m_next = 0;
};

QString decode(const QByteArray &content)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    // hasError covers the whole content: a single invalid byte anywhere makes the whole file
    // Latin-1.
    QString text = utf8(content);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(content);
}

} // namespace

QString unsavableText(const AllKeys &content)
{
    // Keys are checked before captions. Index i is key i + 1, in set i / 64 at key i % 64 + 1, so
    // index 70 is set 1 (shown as set 2), key 7.
    for (qsizetype i = 0; i < content.keys.size(); ++i) {
        if (keyBreaksLine(content.keys.at(i))) {
            const int n = int(i) + 1;
            const int set = (n - 1) / FunctionKeyTable::KeysPerSet;
            return keyRefusal(content.keys.at(i), set, (n - 1) % FunctionKeyTable::KeysPerSet + 1);
        }
    }
    for (qsizetype i = 0; i < content.captions.size(); ++i) {
        if (breaksLine(content.captions.at(i)))
            return refusal(QStringLiteral("The caption of set %1").arg(i + 1));
    }
    return {};
}

QString unsavableText(const Subset &content, int subsetSet)
{
    for (qsizetype i = 0; i < content.keys.size(); ++i) {
        if (keyBreaksLine(content.keys.at(i)))
            return keyRefusal(content.keys.at(i), subsetSet, int(i) + 1);
    }
    if (breaksLine(content.caption))
        return refusal(QStringLiteral("The caption of set %1").arg(subsetSet + 1));
    return {};
}

QByteArray encode(const AllKeys &content)
{
    LineWriter writer;
    for (const KeyText &key : content.keys)
        writer.append(key);
    for (const QString &caption : content.captions)
        writer.append(caption);
    return writer.bytes();
}

QByteArray encode(const Subset &content)
{
    LineWriter writer;
    for (const KeyText &key : content.keys)
        writer.append(key);
    writer.append(content.caption);
    return writer.bytes();
}

std::optional<QStringList> textLines(const QByteArray &content)
{
    const QString text = decode(content);
    QStringList lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n') {
            ++i;
            continue;
        }
        lines.append(text.mid(start, i - start));
        // LF, or carriage returns up to a LF (CR LF, and the CR CR LF of a text-mode write of
        // CR LF), end one line; a carriage return that no LF follows ends a line of its own.
        qsizetype end = i;
        // For "a\r\r\nb" the carriage returns run up to the LF and the lines are "a" and "b". For
        // "a\r\rb" no LF follows, so the lines are "a", "" and "b".
        while (end < text.size() && text.at(end) == u'\r')
            ++end;
        if (end < text.size() && text.at(end) == u'\n') {
            i = end + 1;
        } else {
            // Each of the lone carriage returns after the first ends an empty line.
            for (qsizetype cr = i + 1; cr < end; ++cr)
                lines.append(QString());
            i = end;
        }
        start = i;
    }
    // The break that ends the last line opens no line of its own.
    if (start < text.size() || lines.isEmpty())
        lines.append(text.mid(start));
    // Only the start is compared, so text after the magic on that line is accepted.
    if (!lines.constFirst().startsWith(QLatin1String(Magic)))
        return std::nullopt;
    lines.removeFirst();
    return lines;
}

AllKeys readAllKeys(const QStringList &lines)
{
    LineReader reader(lines);
    AllKeys content;
    // Exactly Keys keys and then Sets captions are read; lines beyond them are ignored.
    for (int n = 1; n <= FunctionKeyTable::Keys; ++n)
        content.keys.append(reader.nextKey());
    for (int set = 1; set <= FunctionKeyTable::Sets; ++set)
        content.captions.append(reader.next());
    return content;
}

Subset readSubset(const QStringList &lines)
{
    LineReader reader(lines);
    Subset content;
    for (int k = 1; k <= FunctionKeyTable::KeysPerSet; ++k)
        content.keys.append(reader.nextKey());
    content.caption = reader.next();
    return content;
}

} // namespace KeySetFile
