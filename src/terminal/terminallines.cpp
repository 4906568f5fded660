// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminallines.h"

#include <algorithm>

namespace {

// What a text document takes as the end of a paragraph; CR LF together is one.
bool endsLine(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == QChar::ParagraphSeparator || u == 0xFDD0 || u == 0xFDD1;
}

} // namespace

TerminalLines::TerminalLines(qsizetype maxLineLength)
    : m_maxLineLength(maxLineLength)
{
    m_lines.emplace_back();
}

void TerminalLines::append(QStringView text, quint32 colour)
{
    // The line cap counts from the last LF. Most text breaks its lines often enough and goes
    // in as it is; otherwise an LF goes in where the line would pass the cap, and the text is
    // then cut into lines as a whole (a CR before such an LF makes one break with it).
    qsizetype length = m_breakLength;
    bool breaks = false;
    for (QChar c : text) {
        length = c == u'\n' ? 0 : length + 1;
        if (length > m_maxLineLength) {
            breaks = true;
            break;
        }
    }
    QString withBreaks;
    if (breaks) {
        withBreaks.reserve(text.size() + text.size() / m_maxLineLength + 1);
        for (QChar c : text) {
            if (c == u'\n') {
                m_breakLength = 0;
            } else {
                if (m_breakLength >= m_maxLineLength) {
                    withBreaks += u'\n';
                    m_breakLength = 0;
                }
                ++m_breakLength;
            }
            withBreaks += c;
        }
        text = withBreaks;
    } else {
        m_breakLength = length;
    }

    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype end = i;
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        if (endsLine(text[i])) {
            addToLast(text.sliced(start, end - start), colour);
            newLine();
            start = i + 1;
        }
    }
    addToLast(text.sliced(start), colour);
}

void TerminalLines::addToLast(QStringView text, quint32 colour)
{
    if (text.isEmpty())
        return;
    Line &line = m_lines.back();
    if (line.runs.empty() || line.runs.back().colour != colour)
        line.runs.push_back({line.text.size(), colour});
    line.text += text;
    m_characters += text.size();
}

void TerminalLines::newLine()
{
    m_lines.emplace_back();
}

bool TerminalLines::trim(qsizetype maxLines, qsizetype maxCharacters)
{
    while (count() > maxLines) {
        m_characters -= m_lines.front().text.size();
        m_lines.pop_front();
        ++m_first;
    }
    if (characterCount() <= maxCharacters)
        return false;
    dropFront(characterCount() - maxCharacters * 3 / 4);
    return true;
}

// Characters from the start, each line's break counted as one.
void TerminalLines::dropFront(qsizetype characters)
{
    while (count() > 1 && m_lines.front().text.size() < characters) {
        characters -= m_lines.front().text.size() + 1;
        m_characters -= m_lines.front().text.size();
        m_lines.pop_front();
        ++m_first;
    }
    Line &line = m_lines.front();
    const qsizetype cut = std::min(characters, line.text.size());
    if (cut <= 0)
        return;
    line.text.remove(0, cut);
    m_characters -= cut;
    // The run the new first character is in starts it; the ones before it go.
    auto keep = std::upper_bound(line.runs.begin(), line.runs.end(), cut,
                                 [](qsizetype at, const Run &run) { return at < run.start; });
    if (keep != line.runs.begin())
        --keep;
    line.runs.erase(line.runs.begin(), keep);
    for (Run &run : line.runs)
        run.start = std::max<qsizetype>(0, run.start - cut);
    if (line.text.isEmpty())
        line.runs.clear();
}

void TerminalLines::clear()
{
    m_first += quint64(m_lines.size());
    m_lines.clear();
    m_lines.emplace_back();
    m_characters = 0;
    m_breakLength = 0;
}

QString TerminalLines::toPlainText() const
{
    QString text;
    text.reserve(characterCount());
    for (const Line &line : m_lines) {
        if (&line != &m_lines.front())
            text += u'\n';
        text += line.text;
    }
    return text;
}

quint32 TerminalLines::colourAt(const Line &line, qsizetype column)
{
    auto run = std::upper_bound(line.runs.begin(), line.runs.end(), column,
                                [](qsizetype at, const Run &r) { return at < r.start; });
    return run == line.runs.begin() ? 0 : std::prev(run)->colour;
}

quint32 TerminalLines::colourAt(qsizetype position) const
{
    for (const Line &line : m_lines) {
        if (position < line.text.size())
            return colourAt(line, position);
        position -= line.text.size() + 1;
        if (position < 0)
            return 0;
    }
    return 0;
}
