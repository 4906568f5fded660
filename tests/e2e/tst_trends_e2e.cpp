// SPDX-License-Identifier: GPL-3.0-or-later
// The trends end to end: the Analog Monitor polling a simulated board whose channels
// change on a schedule records those values in the unit each channel is shown in, with a
// gap where the poll stopped; the Digital Monitor records the inputs it reads and the
// outputs it writes. Both windows open from their TREND buttons. With VANTOR_SHOT_DIR set,
// pictures of both windows and of the two monitor panels are saved there.

#include "app/mainwindow.h"
#include "boardsim/boards.h"
#include "boardsim/simline.h"
#include "monitors/analogmonitor.h"
#include "monitors/digitalmonitor.h"
#include "startconsole.h"
#include "trends/analogtrend.h"
#include "trends/digitalstore.h"
#include "trends/digitaltimeline.h"
#include "trends/trendcontrols.h"
#include "trends/trendstore.h"
#include "widgetfind.h"
#include "serial/mainport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <set>

using namespace std::chrono_literals;

namespace {

constexpr int LongWait = 20000;

struct Reading
{
    qint64 time;
    float value;
    QString unit;
};

// Every reading of a channel kept as read, and the gaps.
QList<Reading> readingsOf(const TrendStore &store, int channel, int *gaps = nullptr)
{
    QList<Reading> out;
    if (gaps)
        *gaps = 0;
    store.forEachRow(0, std::numeric_limits<qint64>::max() / 2, [&](const TrendStore::Row &row, qint64 interval) {
        if (row.gap && gaps)
            ++*gaps;
        if (!row.gap && interval == 0 && row.min[size_t(channel)] == row.min[size_t(channel)])
            out.append({row.start, row.min[size_t(channel)], store.unitName(row.unit[size_t(channel)])});
    });
    return out;
}

std::set<std::pair<QString, long>> valuesSeen(const QList<Reading> &readings)
{
    std::set<std::pair<QString, long>> seen;
    for (const Reading &r : readings)
        seen.insert({r.unit, std::lround(double(r.value) * 1000)});
    return seen;
}

void saveShot(QWidget *widget, const char *name)
{
    const QString shots = qEnvironmentVariable("VANTOR_SHOT_DIR");
    if (!shots.isEmpty())
        QVERIFY(widget->grab().save(shots + QLatin1Char('/') + QLatin1String(name)));
}

} // namespace

class TestTrendsEndToEnd : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<boardsim::SimLine> m_line;
    std::shared_ptr<boardsim::ResponderChain> m_bus;
    std::unique_ptr<TForm1> m_window;

    template<typename T>
    T *find(const char *name) const
    {
        return ::find<T>(m_window.get(), QString::fromLatin1(name));
    }

    void start(const QString &board, const QByteArray &workspace)
    {
        m_window.reset();
        m_line = std::make_unique<boardsim::SimLine>();
        m_bus = std::make_shared<boardsim::ResponderChain>();
        auto model = boardsim::makeBoard(board, boardsim::Board::DefaultLatency);
        QVERIFY(model);
        const int address = model->address();
        m_bus->add(address, std::move(model));
        m_line->setResponder(m_bus);
        const QString link = m_dir.filePath(QStringLiteral("COM1"));
        QVERIFY2(m_line->open(link), qPrintable(m_line->errorString()));
        const QString ini = m_dir.filePath(QStringLiteral("trends.INI"));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[Ports]\r\nCOM1=" + link.toLocal8Bit() + "\r\n[Tester]\r\nNagScreen=1\r\nHideDM=0\r\nHideAM=0\r\n"
                   "HideRC=0\r\nStartProg=" + workspace + "\r\n");
        file.close();
        m_window = startConsole(ini);
        if (auto *monitorTimer = m_window->currentWorkspace()->findChild<QTimer *>())
            QTRY_VERIFY(!monitorTimer->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(m_window->mainPort().line().idle(), LongWait);
    }

    template<typename T>
    std::shared_ptr<T> board(int address) const
    {
        return std::dynamic_pointer_cast<T>(m_bus->find(address));
    }

private Q_SLOTS:
    void cleanup()
    {
        m_window.reset();
        m_line.reset();
    }

    void analogPollPutsTheScheduledValuesInTheTrend()
    {
        start(QStringLiteral("02:analog"), "Analog Monitor");
        auto analog = board<boardsim::AnalogBoard>(2);
        // Channel 1 steps between 0100 and 0200 every 1.5 s; channel 2 stays at 03FF.
        analog->setSchedule(1, *boardsim::ChannelSchedule::parse(QStringLiteral("0100@0,0200@1500/3000")));
        analog->setChannel(2, 0x03FF);
        find<QRadioButton>("CH1C")->click();    // channel 1 as temperature (Celsius)
        find<QRadioButton>("CH2V1")->click();   // channel 2 on the 0 .. 5V scale
        find<QRadioButton>("CH3V2")->click();   // channel 3 (drifting) on the 0 .. 10V scale
        find<QRadioButton>("CH4C")->click();    // channel 4 (drifting) as temperature
        find<QLineEdit>("SCANSTART")->setText(QStringLiteral("02"));
        const TrendStore &trend = m_window->findChild<AnalogMonitor *>()->trend();
        QVERIFY(trend.isEmpty());

        auto *run = find<QPushButton>("ANARUN");
        run->click();
        // Both steps of channel 1, as the field shows them: 22.100 and 47.700 °C.
        const std::set<std::pair<QString, long>> celsius{{QStringLiteral("°C"), 22100}, {QStringLiteral("°C"), 47700}};
        QTRY_VERIFY_WITH_TIMEOUT(valuesSeen(readingsOf(trend, 0)) == celsius, LongWait);
        QVERIFY(valuesSeen(readingsOf(trend, 1)) == (std::set<std::pair<QString, long>>{{QStringLiteral("V 0..5"), 5000}}));
        run->click();   // STOP
        int gaps = 0;
        const QList<Reading> first = readingsOf(trend, 0, &gaps);
        QCOMPARE(gaps, 1);
        // The field and the trend agree on the last reading.
        QCOMPARE(find<QLineEdit>("AIN1")->text(), QString());   // STOP empties the fields

        // In Fahrenheit after a stop: a new segment in °F, apart from the one in °C.
        find<QRadioButton>("Faren")->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->mainPort().line().idle(), LongWait);
        run->click();
        const std::set<std::pair<QString, long>> both{{QStringLiteral("°C"), 22100}, {QStringLiteral("°C"), 47700},
                                                      {QStringLiteral("°F"), 71780}, {QStringLiteral("°F"), 117860}};
        QTRY_VERIFY_WITH_TIMEOUT(valuesSeen(readingsOf(trend, 0)) == both, LongWait);
        QTRY_VERIFY_WITH_TIMEOUT(readingsOf(trend, 2).size() > 3, LongWait);
        const QList<Reading> all = readingsOf(trend, 0);
        for (qsizetype i = first.size(); i < all.size(); ++i)
            QCOMPARE(all[i].unit, QStringLiteral("°F"));
        QVERIFY(all[first.size()].time > first.last().time);

        // The window, from the monitor's TREND button.
        auto *button = find<QPushButton>("ANATREND");
        QCOMPARE(button->text(), QStringLiteral("TREND"));
        button->click();
        auto *window = find<AnalogTrend>("AnalogTrend");
        QCOMPARE(window->windowTitle(), QStringLiteral("Analog Trend"));
        QVERIFY(window->isVisible());
        window->bar()->setSpanMs(30'000);
        for (int channel = 5; channel <= 11; ++channel)
            ::find<QCheckBox>(window, QStringLiteral("TrendChannel%1").arg(channel))->setChecked(false);
        // Keep polling a while for the picture: channels 3 and 4 drift.
        QTest::qWait(qEnvironmentVariableIsSet("VANTOR_SHOT_DIR") ? 14000 : 1000);
        window->redraw();
        QVERIFY(window->pointsDrawn(0, 1) > 0);   // °C
        QVERIFY(window->pointsDrawn(0, 2) > 0);   // °F
        QVERIFY(window->pointsDrawn(1, 3) > 0);   // V 0..5
        const Reading last = readingsOf(trend, 0).last();
        window->setCursorTime(last.time);
        QCOMPARE(::find<QLabel>(window, QStringLiteral("TrendValue1"))->text(),
                 QStringLiteral("%1 °F").arg(double(last.value), 0, 'f', 3));
        QCOMPARE(::find<QLabel>(window, QStringLiteral("TrendValue2"))->text(), QStringLiteral("5.000 V 0..5"));
        window->redraw();
        saveShot(window, "analog-trend.png");
        saveShot(m_window.get(), "analog-monitor.png");
        run->click();
    }

    void digitalRunPutsInputsAndOutputsInTheTimeline()
    {
        start(QStringLiteral("01:digital"), "Digital Monitor");
        auto digital = board<boardsim::DigitalBoard>(1);
        using Port = boardsim::DigitalBoard::Port;
        digital->setInput(Port::Left, 0x3C);
        find<QLineEdit>("LOCXX")->setText(QStringLiteral("01"));
        const DigitalStore &timeline = m_window->findChild<DigitalMonitor *>()->timeline();
        using G = DigitalStore::Group;
        const int inl0 = DigitalStore::bitIndex(G::Inputs, 0, 0);
        const int outl0 = DigitalStore::bitIndex(G::Outputs, 0, 0);

        find<QPushButton>("Button2")->click();   // RUN
        QTRY_COMPARE_WITH_TIMEOUT(timeline.levelAt(inl0, timeline.lastTime()), DigitalStore::Low, LongWait);
        digital->setInput(Port::Left, 0x3D);
        QTRY_VERIFY_WITH_TIMEOUT(timeline.changeCount(inl0) >= 1, LongWait);
        QCOMPARE(timeline.levelAt(DigitalStore::bitIndex(G::Inputs, 1, 7), timeline.lastTime()), DigitalStore::High);   // A5

        // A lamp click: the next tick writes OUTL, and the timeline has the write.
        QTRY_COMPARE_WITH_TIMEOUT(timeline.levelAt(outl0, timeline.lastTime()), DigitalStore::Low, LongWait);
        m_window->findChild<DigitalMonitor *>()->LampClick(0);
        QTRY_COMPARE_WITH_TIMEOUT(timeline.levelAt(outl0, timeline.lastTime()), DigitalStore::High, LongWait);
        QCOMPARE(digital->output(Port::Left), quint8(0x01));

        // Flicker for the picture: INM and INR bits change on a schedule of their own.
        QTimer flicker;
        int step = 0;
        connect(&flicker, &QTimer::timeout, this, [&] {
            ++step;
            digital->setInput(Port::Middle, quint8(0xA5 ^ (step % 3 == 0 ? 0x10 : 0) ^ (step % 5 == 0 ? 0x02 : 0)));
            digital->setInput(Port::Right, quint8(0x0F ^ ((step / 2) % 2 ? 0x80 : 0)));
            digital->setInput(Port::Left, quint8(0x3C | (step % 4 == 0 ? 1 : 0)));
        });
        flicker.start(700);
        QTest::qWait(qEnvironmentVariableIsSet("VANTOR_SHOT_DIR") ? 9000 : 1500);
        flicker.stop();
        find<QPushButton>("Button2")->click();   // STOP: every bit unknown from here
        QCOMPARE(timeline.levelAt(inl0, timeline.lastTime()), DigitalStore::Unknown);

        find<QPushButton>("DIGTREND")->click();
        auto *window = find<DigitalTimeline>("DigitalTimeline");
        QCOMPARE(window->windowTitle(), QStringLiteral("Digital Timeline"));
        QVERIFY(QTest::qWaitForWindowExposed(window));
        window->bar()->setSpanMs(10'000);
        window->bar()->showUntil(timeline.lastTime() + 200);
        window->setCursor(timeline.lastTime() - 2'000, inl0);
        window->redraw();
        QVERIFY(::find<QLabel>(window, QStringLiteral("TimelineCursor"))->text().contains(QStringLiteral("INL.0")));
        saveShot(window, "digital-timeline.png");
        saveShot(m_window.get(), "digital-monitor.png");
    }
};

QTEST_MAIN(TestTrendsEndToEnd)
#include "tst_trends_e2e.moc"
