// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/progress.h"

#include <chrono>

namespace {
constexpr int BarWidth = 40;
// A terminal is redrawn at most this often: a fast loader acknowledges thousands of lines
// a second, and a redraw per line would cost more than the line.
constexpr std::chrono::milliseconds RedrawEvery{100};
}

void CliProgress::start(int maximum, const QString &what)
{
    m_maximum = maximum;
    m_what = what;
    m_position = 0;
    m_lastTenth = -1;
    m_sinceDraw.invalidate();
}

void CliProgress::setPosition(int position)
{
    m_position = position;
    if (m_maximum <= 0)
        return;
    if (m_terminal) {
        if (!m_sinceDraw.isValid() || m_sinceDraw.elapsed() >= RedrawEvery.count() || position >= m_maximum)
            draw();
        return;
    }
    const int tenth = int(qint64(position) * 10 / m_maximum);
    if (tenth != m_lastTenth) {
        m_lastTenth = tenth;
        m_stream << "progress: " << m_what << ' ' << position << '/' << m_maximum << " lines ("
                 << qint64(position) * 100 / m_maximum << "%)" << Qt::endl;
    }
}

void CliProgress::draw()
{
    const int filled = int(qint64(m_position) * BarWidth / m_maximum);
    m_stream << '\r' << m_what << " [" << QString(filled, QLatin1Char('#')) << QString(BarWidth - filled, QLatin1Char('.'))
             << "] " << qint64(m_position) * 100 / m_maximum << "% " << m_position << '/' << m_maximum << "\x1b[K";
    m_stream.flush();
    m_drawn = true;
    m_sinceDraw.start();
}

void CliProgress::clear()
{
    if (m_terminal && m_drawn) {
        m_stream << "\r\x1b[K";
        m_stream.flush();
        m_drawn = false;
    }
}

void CliProgress::finish()
{
    // A bar still standing ends its line; one a status line has taken off stays off.
    if (m_terminal && m_drawn) {
        m_stream << Qt::endl;
        m_drawn = false;
    }
}
