// SPDX-License-Identifier: GPL-3.0-or-later
// The monitors' trends: the TREND buttons, the windows they open, and what the monitors
// feed into the stores apart from their readings: the gaps where the polling stopped.
// The stores belong to the monitors and fill while they poll, whether or not a window is
// open; a window only reads them.

#include "monitors/analogmonitor.h"
#include "monitors/digitalmonitor.h"
#include "monitors/digitaltrendfeed.h"
#include "trends/analogtrend.h"
#include "trends/digitaltimeline.h"
#include "workspace/console.h"

#include <QDateTime>
#include <QPushButton>

namespace {

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QPushButton *trendButton(const char *name, QWidget *parent)
{
    auto *button = new QPushButton(QStringLiteral("TREND"), parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

void bringUp(QWidget *window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

// --- Analog Monitor

void AnalogMonitor::buildTrendButton(QWidget *parent)
{
    // Between the board's reply and RUN, the same size as RUN.
    m_trendButton = trendButton("ANATREND", parent);
    m_trendButton->setGeometry(404, 14, 124, 38);
    connect(m_trendButton, &QPushButton::clicked, this, &AnalogMonitor::ANATRENDClick);
}

void AnalogMonitor::ANATRENDClick()
{
    if (!m_trendWindow)
        m_trendWindow = new AnalogTrend(m_trend, AnalogTrendFeed::channelNames(), console().prompt(), panel());
    bringUp(m_trendWindow);
}

void AnalogMonitor::trendStopped()
{
    m_trend.markGap(now());
}

// --- Digital Monitor

void DigitalMonitor::buildTrendButton(QWidget *parent)
{
    // In the row of RUN and TEST.
    m_trendButton = trendButton("DIGTREND", parent);
    m_trendButton->setGeometry(488, 502, 130, 40);
    connect(m_trendButton, &QPushButton::clicked, this, &DigitalMonitor::DIGTRENDClick);
}

void DigitalMonitor::DIGTRENDClick()
{
    if (!m_timelineWindow)
        m_timelineWindow = new DigitalTimeline(m_timeline, console().prompt(), panel());
    bringUp(m_timelineWindow);
}

DigitalJobs::Sink DigitalMonitor::timelineSink(const DigitalJobs::TickInputs &in)
{
    return DigitalTrendFeed::recording(m_timeline, tickSink(), in.outputs, now);
}

void DigitalMonitor::timelineStopped()
{
    m_timeline.markGap(now());
}
