// SPDX-License-Identifier: GPL-3.0-or-later
#include "trends/digitaltimeline.h"

#include "trends/digitalstore.h"
#include "trends/timelineview.h"
#include "trends/trendcontrols.h"
#include "trends/trendcsv.h"
#include "trends/trendexport.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

namespace {

// Minimum time between redraws, in ms. It is also the timer period at which tick() checks whether
// a redraw is due.
constexpr int RedrawMs = 50;

} // namespace

DigitalTimeline::DigitalTimeline(const DigitalStore &store, OperatorPrompt &prompt, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_store(store)
    , m_prompt(prompt)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
    , m_folder(QDir::homePath())
{
    setObjectName(QStringLiteral("DigitalTimeline"));
    setWindowTitle(QStringLiteral("Digital Timeline"));
    resize(1000, 760);

    auto *layout = new QVBoxLayout(this);
    m_bar = new TrendBar(this);
    layout->addWidget(m_bar);
    auto *second = new QHBoxLayout;
    second->addWidget(new QLabel(tr("Show"), this));
    m_inputs = new QCheckBox(tr("Inputs"), this);
    m_inputs->setObjectName(QStringLiteral("TimelineInputs"));
    m_inputs->setChecked(true);
    m_outputs = new QCheckBox(tr("Outputs"), this);
    m_outputs->setObjectName(QStringLiteral("TimelineOutputs"));
    m_outputs->setChecked(true);
    second->addWidget(m_inputs);
    second->addWidget(m_outputs);
    second->addSpacing(16);
    m_cursorText = new QLabel(tr("Click a row to set the cursor"), this);
    m_cursorText->setObjectName(QStringLiteral("TimelineCursor"));
    m_cursorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    second->addWidget(m_cursorText, 1);
    layout->addLayout(second);
    m_view = new TimelineView(store, this);
    layout->addWidget(m_view, 1);

    // Toggling either box rebuilds the row list, which also drops the cursor row.
    connect(m_inputs, &QCheckBox::toggled, this, &DigitalTimeline::showRows);
    connect(m_outputs, &QCheckBox::toggled, this, &DigitalTimeline::showRows);
    connect(m_bar, &TrendBar::viewChanged, this, &DigitalTimeline::draw);
    connect(m_bar, &TrendBar::exportClicked, this, &DigitalTimeline::exportCsv);
    connect(m_view, &TimelineView::cursorChosen, this, [this](qint64 time, int row) { setCursor(time, row); });
    // Dragging hands the new right edge to the bar. The bar stops following and emits viewChanged,
    // so draw() runs.
    connect(m_view, &TimelineView::panned, m_bar, &TrendBar::showUntil);
    connect(m_view, &TimelineView::zoomed, this, [this](qint64 span, qint64 end) {
        // The bar is blocked so that setSpanMs and showUntil do not each emit viewChanged and
        // draw. A single draw() follows at the end.
        const QSignalBlocker block(m_bar);
        m_bar->setSpanMs(span);
        m_bar->showUntil(end);
        draw();
    });
    // Builds the first row list and draws once before the timer starts.
    showRows();
    m_timer = new QTimer(this);
    m_timer->setInterval(RedrawMs);
    connect(m_timer, &QTimer::timeout, this, &DigitalTimeline::tick);
    m_timer->start();
}

qint64 DigitalTimeline::present() const
{
    // Taking the later of the clock and the newest stored time keeps a stamp that runs ahead of
    // the clock inside the shown range.
    return std::max(m_clock(), m_store.lastTime());
}

void DigitalTimeline::showRows()
{
    std::vector<int> rows;
    for (int bit = 0; bit < DigitalStore::Bits; ++bit) {
        // Bits from BitsPerGroup upward are outputs; the rest are inputs.
        const bool output = bit >= DigitalStore::BitsPerGroup;
        if (output ? m_outputs->isChecked() : m_inputs->isChecked())
            rows.push_back(bit);
    }
    m_view->setRows(std::move(rows));
    // Row indices shift with the new list, so the old cursor row would no longer name the same
    // bit.
    m_cursorRow = -1;
    draw();
}

void DigitalTimeline::tick()
{
    // A hidden window does no work; once shown, the next tick draws if the store's revision moved
    // meanwhile.
    if (!isVisible())
        return;
    // A draw is due before the first draw and whenever the store's revision has changed since the
    // last one.
    bool due = !m_drawn || m_store.revision() != m_drawnRevision;
    // While following, time alone moves the view. A redraw is due once the present has advanced by
    // one pixel's worth of time, but not more often than RedrawMs. With a 600 000 ms span over 874
    // px, that is every 686 ms.
    if (m_bar->following())
        due = due || present() - m_drawnPresent >= std::max<qint64>(RedrawMs, m_bar->spanMs() / m_view->laneWidth());
    if (due)
        draw();
}

void DigitalTimeline::draw()
{
    const qint64 now = present();
    // With nothing stored, the extent runs from now to now, so the scroll bar has no room.
    m_bar->setExtent(m_store.isEmpty() ? now : m_store.firstTime(), now);
    const auto [from, to] = m_bar->range(now);
    m_view->setRange(from, to);
    m_view->setCursorTime(m_cursor);
    showCursorText();
    // Remembered so that tick() can tell whether anything has changed since this draw.
    m_drawnRevision = m_store.revision();
    m_drawnPresent = now;
    m_drawn = true;
}

void DigitalTimeline::redraw()
{
    draw();
    // draw() only schedules painting, through the view's update calls. repaint paints at once.
    m_view->repaint();
}

void DigitalTimeline::setCursor(std::optional<qint64> timeMs, int row)
{
    // An empty time clears the cursor. Row -1 means no row is chosen, so only the port values are
    // shown.
    m_cursor = timeMs;
    m_cursorRow = row;
    draw();
}

void DigitalTimeline::showCursorText()
{
    if (!m_cursor) {
        m_cursorText->setText(tr("Click a row to set the cursor"));
        return;
    }
    const qint64 t = *m_cursor;
    QStringList parts;
    static const char *const groups[2] = {"IN", "OUT"};
    static const char *const ports[DigitalStore::Ports] = {"L", "M", "R"};
    for (int g = 0; g < 2; ++g) {
        QStringList values;
        for (int port = 0; port < DigitalStore::Ports; ++port) {
            int value = 0;
            bool known = true;
            // Each port's bits form one byte with bit 0 lowest, so bits 0 and 3 high give 09. A
            // single unknown bit turns the whole port to XX.
            for (int bit = 0; bit < DigitalStore::BitsPerPort; ++bit) {
                const auto level = m_store.levelAt(
                    DigitalStore::bitIndex(g ? DigitalStore::Group::Outputs : DigitalStore::Group::Inputs, port, bit), t);
                known = known && level != DigitalStore::Unknown;
                value |= level == DigitalStore::High ? 1 << bit : 0;
            }
            values << QStringLiteral("%1%2 %3")
                          .arg(QLatin1String(groups[g]), QLatin1String(ports[port]),
                               known ? QString::asprintf("%02X", value) : QStringLiteral("XX"));
        }
        parts << values.join(QLatin1Char(' '));
    }
    QString text = tr("Cursor %1   %2   %3")
                       .arg(QDateTime::fromMSecsSinceEpoch(t).toString(QStringLiteral("hh:mm:ss.zzz")), parts[0],
                            parts[1]);
    const std::vector<int> &rows = m_view->rows();
    // The cursor row indexes the view's row list, not the bit itself. A row of -1, or one past the
    // list, adds nothing.
    if (m_cursorRow >= 0 && m_cursorRow < int(rows.size())) {
        const int bit = rows[size_t(m_cursorRow)];
        const std::optional<DigitalStore::Change> since = m_store.changeBefore(bit, t);
        // Having no earlier change and a stored Unknown level both read as unknown.
        const QString level = !since || since->level == DigitalStore::Unknown ? tr("unknown")
                              : since->level == DigitalStore::High           ? tr("high")
                                                                              : tr("low");
        text += tr("   %1 %2").arg(DigitalStore::bitName(bit), level);
        if (since)
            text += tr(" since %1").arg(QDateTime::fromMSecsSinceEpoch(since->time).toString(QStringLiteral("hh:mm:ss.zzz")));
        // This is the store's count for the whole bit and does not depend on the cursor time.
        const qint64 count = m_store.changeCount(bit);
        text += count == 1 ? tr(", 1 change") : tr(", %1 changes").arg(count);
    }
    m_cursorText->setText(text);
}

void DigitalTimeline::exportCsv()
{
    const qint64 now = present();
    auto [from, to] = m_bar->range(now);
    // "Everything kept" widens the range to half the qint64 limits, so from - 1 and similar
    // arithmetic on the bounds cannot overflow.
    if (m_bar->exportsEverything()) {
        from = std::numeric_limits<qint64>::min() / 2;
        to = std::numeric_limits<qint64>::max() / 2;
    }
    // The name carries the present local time to the second, so exports made in different seconds
    // get different names.
    const QString name = QStringLiteral("digital-timeline-%1.csv")
                             .arg(QDateTime::fromMSecsSinceEpoch(now).toString(QStringLiteral("yyyyMMdd-hhmmss")));
    // A callback is passed rather than the text. It captures the store, from and to by reference.
    TrendExport::save(m_prompt, m_folder, name, [&] { return TrendCsv::digital(m_store, from, to); });
}
