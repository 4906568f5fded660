// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

#include <deque>
#include <vector>

// The text of one terminal pane as a ring of lines, each with its colour runs. Text is
// added at the end only; line breaks are CR LF, CR alone, LF and the paragraph separator,
// as a text document takes them. The history is capped at a number of lines and of
// characters; the oldest lines go first, and a single line that never ends is cut from
// its start. Each line keeps a number for the ring's life, so a view can hold on to lines
// (their layout, a selection) while older ones go.
class TerminalLines
{
public:
    struct Run
    {
        qsizetype start = 0;   // the colour holds from here to the next run
        quint32 colour = 0;    // #AARRGGBB
    };
    struct Line
    {
        QString text;
        std::vector<Run> runs;
    };

    // The longest line kept: text that would make the last line longer goes on in a new
    // line (a stream without line breaks, a hex display, CR-only line ends).
    explicit TerminalLines(qsizetype maxLineLength);

    void append(QStringView text, quint32 colour);
    // Drops the oldest lines beyond maxLines; then, past maxCharacters, the oldest quarter
    // of the characters. Returns true when a line was cut (not dropped whole).
    bool trim(qsizetype maxLines, qsizetype maxCharacters);
    void clear();

    // Never fewer than one line: an empty ring holds one empty line.
    qsizetype count() const { return qsizetype(m_lines.size()); }
    const Line &at(qsizetype index) const { return m_lines[size_t(index)]; }
    // The number of the line at index 0; numbers go up by one a line and are never reused.
    quint64 firstNumber() const { return m_first; }
    quint64 lastNumber() const { return m_first + quint64(m_lines.size()) - 1; }
    // Characters with one line break per line, the last counted too.
    qsizetype characterCount() const { return m_characters + count(); }

    QString toPlainText() const;
    // The colour of the character at position in toPlainText() (a line break has the colour
    // of the character before it); 0 past the end.
    quint32 colourAt(qsizetype position) const;
    static quint32 colourAt(const Line &line, qsizetype column);

private:
    void addToLast(QStringView text, quint32 colour);
    void newLine();
    void dropFront(qsizetype characters);

    std::deque<Line> m_lines;
    quint64 m_first = 0;
    qsizetype m_characters = 0;   // of the lines' text, without breaks
    qsizetype m_maxLineLength;
    qsizetype m_breakLength = 0;  // the last line's length as the line cap counts it (LF only)
};
