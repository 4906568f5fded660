// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTextStream>

// A download's progress on standard error: a bar redrawn in place on a terminal, plain
// lines (one every tenth of the way) when standard error is a file or a pipe.
class CliProgress
{
public:
    CliProgress(QTextStream &stream, bool terminal) : m_stream(stream), m_terminal(terminal) {}

    void start(int maximum, const QString &what);
    void setPosition(int position);
    // Takes the bar off the line, so a message can be written; the next position draws it again.
    void clear();
    // The end of the download: a bar on the line ends its line.
    void finish();

private:
    void draw();

    QTextStream &m_stream;
    const bool m_terminal;
    QString m_what;
    int m_maximum = 0;
    int m_position = 0;
    int m_lastTenth = -1;
    bool m_drawn = false;
    QElapsedTimer m_sinceDraw;
};
