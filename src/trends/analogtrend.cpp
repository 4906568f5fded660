// SPDX-License-Identifier: GPL-3.0-or-later
#include "trends/analogtrend.h"

#include "trends/trendcontrols.h"
#include "trends/trendcsv.h"
#include "trends/trendexport.h"
#include "trends/trendstore.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Besides the timer period, this is the least the present must move, in ms, before a following
// view is due again in tick.
constexpr int RedrawMs = 50;   // 20 frames a second at most

// A unit must stay below 16 for keys to be distinct, because draw splits a key back with / 16 and
// % 16. For example, channel 2 in unit 3 gives 35, and 35 / 16 = 2 and 35 % 16 = 3.
int graphKey(int channel, quint8 unit)
{
    return channel * 16 + unit;
}

// Eleven colours are used in turn, so channel 11 is drawn in the same colour as channel 0.
QColor channelColour(int channel)
{
    static const QColor colours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
                                     QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                     QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf), QColor(0xbc, 0xbd, 0x22),
                                     QColor(0x7f, 0x7f, 0x7f), QColor(0x20, 0x20, 0x20)};
    return colours[channel % int(std::size(colours))];
}

// A filled 12 x 12 square, used as the channel checkbox's icon so the list matches the curve
// colours.
QIcon swatch(const QColor &colour)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// A single value is shown when the point spans no interval or did not vary, otherwise its range.
// For example, min 1.5, max 2.25 and intervalMs 100 give "1.500..2.250" followed by the unit.
QString valueText(const TrendStore::Point &p, const QString &unit)
{
    if (p.intervalMs == 0 || p.min == p.max)
        return QStringLiteral("%1 %2").arg(double(p.min), 0, 'f', 3).arg(unit);
    return QStringLiteral("%1..%2 %3").arg(double(p.min), 0, 'f', 3).arg(double(p.max), 0, 'f', 3).arg(unit);
}

} // namespace

// m_scales has at least one entry, because the scale handlers index it with max(0, currentIndex)
// even when the store has no units.
AnalogTrend::AnalogTrend(const TrendStore &store, const QStringList &channelNames, OperatorPrompt &prompt,
                         QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_store(store)
    , m_names(channelNames)
    , m_prompt(prompt)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
    , m_scales(size_t(std::max<qsizetype>(1, store.unitNames().size())))
    , m_folder(QDir::homePath())
{
    setObjectName(QStringLiteral("AnalogTrend"));
    setWindowTitle(QStringLiteral("Analog Trend"));
    resize(1000, 600);

    auto *layout = new QVBoxLayout(this);
    m_bar = new TrendBar(this);
    layout->addWidget(m_bar);
    auto *middle = new QHBoxLayout;
    layout->addLayout(middle, 1);

    m_plot = new QCustomPlot(this);
    m_plot->setObjectName(QStringLiteral("TrendPlot"));
    m_plot->setMinimumSize(400, 250);
    m_plot->setNotAntialiasedElements(QCP::aeAll);   // crisp and fast; curves of min/max pairs
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // The margin group keeps the left and right margins of every band equal. This lines up their
    // time axes pixel for pixel, and plotColumns relies on the bands sharing one width.
    m_margins = new QCPMarginGroup(m_plot);
    // The bands are ours, the empty one (shown while no curve is) included.
    m_plot->plotLayout()->clear();
    auto *empty = new QCPAxisRect(m_plot);
    empty->setMarginGroup(QCP::msLeft | QCP::msRight, m_margins);
    m_plot->plotLayout()->addElement(0, 0, empty);
    m_bands[-1].rect = empty;
    band(-1);
    m_arranged = {-1};
    middle->addWidget(m_plot, 1);
    // The press position lets the release handler tell a click from a drag that panned the plot.
    connect(m_plot, &QCustomPlot::mousePress, this, [this](QMouseEvent *event) { m_pressedAt = event->pos(); });
    connect(m_plot, &QCustomPlot::mouseRelease, this, [this](QMouseEvent *event) {
        // Only a left-button release within 3 pixels (Manhattan distance) of the press counts as a
        // click.
        if (event->button() != Qt::LeftButton || (event->pos() - m_pressedAt).manhattanLength() > 3)
            return;
        // The axis coordinate is in seconds and is turned into rounded milliseconds. For example,
        // 12.3456 s becomes 12346 ms.
        if (QCPAxisRect *rect = bandAt(event->pos()))
            setCursorTime(qint64(std::llround(rect->axis(QCPAxis::atBottom)->pixelToCoord(event->pos().x()) * 1000)));
    });

    auto *side = new QWidget(this);
    side->setFixedWidth(250);
    buildSide(side);
    middle->addWidget(side);

    // Any change of span or position in the bar redraws at once. The timer below drives live
    // updates, and tick skips them while the window is hidden.
    connect(m_bar, &TrendBar::viewChanged, this, &AnalogTrend::draw);
    connect(m_bar, &TrendBar::exportClicked, this, &AnalogTrend::exportCsv);
    m_timer = new QTimer(this);
    m_timer->setInterval(RedrawMs);
    connect(m_timer, &QTimer::timeout, this, &AnalogTrend::tick);
    m_timer->start();
}

void AnalogTrend::buildSide(QWidget *side)
{
    auto *column = new QVBoxLayout(side);
    column->setContentsMargins(4, 0, 0, 0);
    m_cursorText = new QLabel(tr("Click the plot to set the cursor"), side);
    m_cursorText->setObjectName(QStringLiteral("TrendCursorTime"));
    m_cursorText->setWordWrap(true);
    column->addWidget(m_cursorText);

    auto *channels = new QGroupBox(tr("Channels"), side);
    auto *grid = new QGridLayout(channels);
    grid->setVerticalSpacing(2);
    // One checkbox and one value label per store channel, in channel order, because draw and
    // showCursorValues index m_shown and m_values by channel. A channel beyond the given names
    // gets an empty label text.
    for (int c = 0; c < m_store.channels(); ++c) {
        auto *shown = new QCheckBox(m_names.value(c), channels);
        shown->setObjectName(QStringLiteral("TrendChannel%1").arg(c + 1));
        shown->setIcon(swatch(channelColour(c)));
        shown->setChecked(true);
        connect(shown, &QCheckBox::toggled, this, &AnalogTrend::draw);
        auto *value = new QLabel(channels);
        value->setObjectName(QStringLiteral("TrendValue%1").arg(c + 1));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(shown, c, 0);
        grid->addWidget(value, c, 1);
        m_shown.push_back(shown);
        m_values.push_back(value);
    }
    column->addWidget(channels);

    auto *scale = new QGroupBox(tr("Value axis"), side);
    auto *form = new QGridLayout(scale);
    m_scaleUnit = new QComboBox(scale);
    m_scaleUnit->setObjectName(QStringLiteral("TrendScaleUnit"));
    // The combo's index is the unit number, and the scale handlers and draw index m_scales with
    // it.
    m_scaleUnit->addItems(m_store.unitNames());
    m_autoscale = new QCheckBox(tr("Autoscale"), scale);
    m_autoscale->setObjectName(QStringLiteral("TrendAutoscale"));
    m_autoscale->setChecked(true);
    m_lower = new QDoubleSpinBox(scale);
    m_lower->setObjectName(QStringLiteral("TrendMin"));
    m_upper = new QDoubleSpinBox(scale);
    m_upper->setObjectName(QStringLiteral("TrendMax"));
    // The boxes stay disabled while autoscale is on. Values outside ±1e6 are clamped by the spin
    // box.
    for (QDoubleSpinBox *box : {m_lower, m_upper}) {
        box->setRange(-1e6, 1e6);
        box->setDecimals(3);
        box->setEnabled(false);
    }
    form->addWidget(new QLabel(tr("Unit"), scale), 0, 0);
    form->addWidget(m_scaleUnit, 0, 1);
    form->addWidget(m_autoscale, 1, 0, 1, 2);
    form->addWidget(new QLabel(tr("From"), scale), 2, 0);
    form->addWidget(m_lower, 2, 1);
    form->addWidget(new QLabel(tr("To"), scale), 3, 0);
    form->addWidget(m_upper, 3, 1);
    column->addWidget(scale);
    column->addStretch(1);

    // These connections come after the combo is filled, so the index change from addItems does not
    // reach scaleUnitChosen.
    connect(m_scaleUnit, &QComboBox::currentIndexChanged, this, &AnalogTrend::scaleUnitChosen);
    connect(m_autoscale, &QCheckBox::toggled, this, &AnalogTrend::scaleEdited);
    connect(m_lower, &QDoubleSpinBox::valueChanged, this, &AnalogTrend::scaleEdited);
    connect(m_upper, &QDoubleSpinBox::valueChanged, this, &AnalogTrend::scaleEdited);
}

// Always at least 1, so callers can divide by it.
int AnalogTrend::plotColumns() const
{
    // The bands share one width; before the plot was first laid out, its own width less
    // room for an axis.
    const int laidOut = m_bands.at(m_arranged.front()).rect->width();
    return laidOut > 0 ? laidOut : std::max(100, m_plot->width() - 80);
}

qint64 AnalogTrend::present() const
{
    return std::max(m_clock(), m_store.lastTime());
}

// The ticker reads coordinates as seconds since the epoch, which is why draw divides milliseconds
// by 1000. Every band's time axis reports drags and zooms to plotRangeMoved.
void AnalogTrend::watchTimeAxis(QCPAxis *axis)
{
    auto ticker = QSharedPointer<QCPAxisTickerDateTime>::create();
    ticker->setDateTimeSpec(Qt::LocalTime);
    axis->setTicker(ticker);
    axis->grid()->setPen(QPen(QColor(220, 220, 220), 0, Qt::DotLine));
    connect(axis, qOverload<const QCPRange &>(&QCPAxis::rangeChanged), this, &AnalogTrend::plotRangeMoved);
}

// operator[] creates the entry on first use. A new rect is not in the layout, so it stays unseen
// until arrangeBands places it. The setup runs once per band, keyed on the cursor still being
// null. Drag and zoom act on the time axis only, because draw sets the value axis.
AnalogTrend::Band &AnalogTrend::band(int unit)
{
    Band &found = m_bands[unit];
    if (!found.rect) {
        found.rect = new QCPAxisRect(m_plot);
        found.rect->setMarginGroup(QCP::msLeft | QCP::msRight, m_margins);
    }
    if (!found.cursor) {
        QCPAxisRect *rect = found.rect;
        rect->axis(QCPAxis::atTop)->setVisible(false);
        rect->axis(QCPAxis::atRight)->setVisible(false);
        rect->setRangeDrag(Qt::Horizontal);
        rect->setRangeZoom(Qt::Horizontal);
        rect->setRangeDragAxes(rect->axis(QCPAxis::atBottom), nullptr);
        rect->setRangeZoomAxes(rect->axis(QCPAxis::atBottom), nullptr);
        rect->axis(QCPAxis::atLeft)->grid()->setPen(QPen(QColor(220, 220, 220), 0, Qt::DotLine));
        rect->axis(QCPAxis::atLeft)->setLabel(unit < 0 ? QString() : m_store.unitName(quint8(unit)));
        watchTimeAxis(rect->axis(QCPAxis::atBottom));
        // The cursor is clipped to its own band. draw sets it through two points with the same
        // time, which makes a vertical line whatever the value range.
        found.cursor = new QCPItemStraightLine(m_plot);
        found.cursor->setClipAxisRect(rect);
        found.cursor->point1->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        found.cursor->point2->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        found.cursor->setPen(QPen(QColor(200, 0, 0), 1, Qt::DashLine));
        found.cursor->setVisible(false);
    }
    return found;
}

// Equal lists return early, so a steady view does not rebuild the layout on every frame.
void AnalogTrend::arrangeBands(const std::vector<int> &units)
{
    if (units == m_arranged)
        return;
    QCPLayoutGrid *layout = m_plot->plotLayout();
    // A band out of the layout keeps its last place: hidden, with its axes and curves.
    for (int unit : m_arranged) {
        layout->take(m_bands[unit].rect);
        m_bands[unit].rect->setVisible(false);
    }
    // take leaves empty cells behind, and simplify drops them before the bands are added again
    // from row 0.
    layout->simplify();
    int row = 0;
    for (int unit : units) {
        QCPAxisRect *rect = band(unit).rect;
        rect->setVisible(true);
        layout->addElement(row++, 0, rect);
        // Only the lowest band writes the times.
        rect->axis(QCPAxis::atBottom)->setTickLabels(unit == units.back());
    }
    m_arranged = units;
}

// Only the inner area of a band counts, so a click on its axis labels sets no cursor.
QCPAxisRect *AnalogTrend::bandAt(const QPoint &pos) const
{
    for (int unit : m_arranged) {
        QCPAxisRect *rect = m_bands.at(unit).rect;
        if (rect->rect().contains(pos))
            return rect;
    }
    return nullptr;
}

// Graphs are made on first use, one per channel and unit pair, and are never removed; draw hides
// the ones with nothing to show.
QCPGraph *AnalogTrend::graph(int channel, quint8 unit)
{
    QCPGraph *&found = m_graphs[graphKey(channel, unit)];
    if (!found) {
        QCPAxisRect *rect = band(unit).rect;
        found = m_plot->addGraph(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        // One pixel wide: a wider pen is stroked as a path, several times slower.
        found->setPen(QPen(channelColour(channel), 1));
        found->setName(m_names.value(channel));
        found->setAdaptiveSampling(false);   // the store already gives a pair per column
    }
    return found;
}

// A redraw is due when nothing was drawn yet or the store changed. While following, it is also due
// when the present has moved by one column's time, but by no less than RedrawMs. For example, a
// span of 600000 ms over 1000 columns gives 600 ms, and 10000 ms over 1000 columns gives 10, so 50
// is used.
void AnalogTrend::tick()
{
    if (!isVisible())
        return;
    const int columns = plotColumns();
    bool due = !m_drawn || m_store.revision() != m_drawnRevision;
    if (m_bar->following())
        due = due || present() - m_drawnPresent >= std::max<qint64>(RedrawMs, m_bar->spanMs() / columns);
    if (due)
        draw();
}

void AnalogTrend::draw()
{
    const qint64 now = present();
    // With an empty store the extent is just the present.
    m_bar->setExtent(m_store.isEmpty() ? now : m_store.firstTime(), now);
    const auto [from, to] = m_bar->range(now);
    const int columns = plotColumns();
    const TrendStore::Envelope e = m_store.envelope(from, to, columns);
    const int channels = m_store.channels();
    // step is the milliseconds per column. For example, from 0 to 1000 over 4 columns gives 250,
    // so column 1 is placed at its middle, (0 + 1.5 * 250) / 1000 = 0.375 s.
    const double step = double(to - from) / columns;
    const double nan = std::numeric_limits<double>::quiet_NaN();

    // A NaN point breaks a QCustomPlot line. Curves are keyed like m_graphs, so one channel shown
    // in two units feeds two graphs.
    std::map<int, QVector<QCPGraphData>> curves;
    std::map<int, std::pair<double, double>> extent;   // by unit: lowest, highest shown
    for (int c = 0; c < channels; ++c) {
        if (!m_shown[size_t(c)]->isChecked())
            continue;
        int lastUnit = -1;
        // A NaN is added only to the curve that received points since the last break, and
        // resetting lastUnit keeps a second break from adding another.
        auto breakAt = [&](double x) {
            if (lastUnit >= 0)
                curves[graphKey(c, quint8(lastUnit))].append(QCPGraphData(x, nan));
            lastUnit = -1;
        };
        for (int column = 0; column < columns; ++column) {
            const TrendStore::Cell &cell = e.at(column, c, channels);
            const double x = (double(from) + (column + 0.5) * step) / 1000.0;
            if (cell.gapBefore)
                breakAt(x);
            if (cell.hasValue()) {
                // When the channel switches unit, its curve in the old unit ends here before the
                // new one starts.
                if (lastUnit >= 0 && lastUnit != cell.unit)
                    breakAt(x);
                QVector<QCPGraphData> &points = curves[graphKey(c, cell.unit)];
                points.append(QCPGraphData(x, double(cell.min)));
                // Two points at the same x draw a vertical stroke over the column's min..max; a
                // flat column adds only one point.
                if (cell.max != cell.min)
                    points.append(QCPGraphData(x, double(cell.max)));
                // The extent is collected per unit across all shown channels, because they share
                // that unit's band and axis.
                auto found = extent.find(cell.unit);
                if (found == extent.end())
                    extent[cell.unit] = {double(cell.min), double(cell.max)};
                else
                    found->second = {std::min(found->second.first, double(cell.min)),
                                     std::max(found->second.second, double(cell.max))};
                lastUnit = cell.unit;
            }
            if (cell.gapAfter)
                breakAt(x);
        }
    }

    // The counts include the NaN breaks, as pointsDrawn promises.
    m_points.clear();
    for (const auto &[key, points] : curves) {
        // Called only so the graph exists before the loop below.
        graph(key / 16, quint8(key % 16));
        m_points[key] = int(points.size());
    }
    // A graph with no data this time is emptied and hidden. Data is passed as already sorted,
    // because each curve was filled column by column.
    for (auto &[key, g] : m_graphs) {
        const auto found = curves.find(key);
        if (found == curves.end()) {
            g->data()->clear();
            g->setVisible(false);
        } else {
            g->data()->set(found->second, true);
            g->setVisible(true);
        }
    }

    // A band per unit shown, top to bottom in the order of the units, each scaled to its
    // curves or to its fixed range.
    std::vector<int> units;
    // std::map keeps the units in ascending order, which is the top-to-bottom order of the bands.
    // With nothing shown, only the empty band is laid out.
    for (const auto &[unit, range] : extent)
        units.push_back(unit);
    if (units.empty())
        units.push_back(-1);
    arrangeBands(units);
    // The scale controls show a unit in view.
    if (units.front() >= 0 && !extent.count(m_scaleUnit->currentIndex()))
        m_scaleUnit->setCurrentIndex(units.front());
    for (const auto &[unit, shown] : extent) {
        Scale &scale = m_scales[size_t(unit)];
        if (scale.autoscale) {
            const double low = shown.first;
            const double high = shown.second;
            // The pad is 8 % of the spread, or for a flat curve 5 % of its value but at least 1.
            // For example, 10..20 gives 9.2..20.8, a flat 50 gives 47.5..52.5, and a flat 0 gives
            // -1..1.
            const double pad = high > low ? (high - low) * 0.08 : std::max(1.0, std::abs(high) * 0.05);
            scale.lower = low - pad;
            scale.upper = high + pad;
        }
        // A unit with a fixed scale keeps the lower and upper last accepted by scaleEdited.
        band(unit).rect->axis(QCPAxis::atLeft)->setRange(scale.lower, scale.upper);
    }
    if (m_autoscale->isChecked()) {
        const Scale &current = m_scales[size_t(std::max(0, m_scaleUnit->currentIndex()))];
        // Signals are blocked so that showing the autoscaled range does not call scaleEdited and
        // redraw.
        const QSignalBlocker lowBlock(m_lower);
        const QSignalBlocker highBlock(m_upper);
        m_lower->setValue(current.lower);
        m_upper->setValue(current.upper);
    }

    // Setting the time ranges below emits rangeChanged. The flag makes plotRangeMoved ignore it,
    // so the view's own update does not count as an operator's drag.
    m_applying = true;
    const qint64 span = to - from;
    for (int unit : m_arranged) {
        const Band &b = m_bands[unit];
        QCPAxis *time = b.rect->axis(QCPAxis::atBottom);
        // Spans up to 3 hours (10800000 ms) show seconds; longer ones show hours and minutes with
        // the day and month on a second line.
        qSharedPointerCast<QCPAxisTickerDateTime>(time->ticker())
            ->setDateTimeFormat(span <= 3 * 3600 * 1000 ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm\nd MMM"));
        time->setRange(double(from) / 1000.0, double(to) / 1000.0);
        b.cursor->setVisible(m_cursor.has_value());
        if (m_cursor) {
            const double x = double(*m_cursor) / 1000.0;
            b.cursor->point1->setCoords(x, 0);
            b.cursor->point2->setCoords(x, 1);
        }
    }
    m_applying = false;

    showCursorValues();
    // A queued replot merges repeated draws into one paint; redraw forces an immediate one.
    m_plot->replot(QCustomPlot::rpQueuedReplot);
    // These are what tick compares to decide whether the next redraw is due.
    m_drawnRevision = m_store.revision();
    m_drawnPresent = now;
    m_drawn = true;
}

void AnalogTrend::redraw()
{
    draw();
    m_plot->replot(QCustomPlot::rpImmediateRefresh);
}

void AnalogTrend::setCursorTime(std::optional<qint64> timeMs)
{
    m_cursor = timeMs;
    draw();
}

// With no cursor, only the values are cleared.
void AnalogTrend::showCursorValues()
{
    if (!m_cursor) {
        for (QLabel *value : m_values)
            value->clear();
        return;
    }
    m_cursorText->setText(tr("Cursor %1").arg(
        QDateTime::fromMSecsSinceEpoch(*m_cursor).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"))));
    const int columns = plotColumns();
    // A value counts if it lies within three columns of the cursor, but no less than 250 ms. For
    // example, 600000 ms over 1000 columns gives 1800 ms.
    const qint64 near = std::max<qint64>(250, 3 * m_bar->spanMs() / columns);
    for (int c = 0; c < m_store.channels(); ++c) {
        const std::optional<TrendStore::Point> p = m_store.valueAt(c, *m_cursor, near);
        m_values[size_t(c)]->setText(p ? valueText(*p, m_store.unitName(p->unit)) : QStringLiteral("-"));
    }
}

void AnalogTrend::plotRangeMoved(const QCPRange &range)
{
    if (m_applying)
        return;
    // The operator dragged or zoomed: stop following and keep within 10 s .. 24 h.
    const qint64 span = qint64(std::llround(range.size() * 1000));
    const qint64 end = qint64(std::llround(range.upper * 1000));
    const qint64 kept = std::clamp(span, TrendBar::ShortestSpanMs, TrendBar::LongestSpanMs);
    // The blocker stops the bar's own signal from drawing while it is changed; draw runs once
    // below.
    const QSignalBlocker block(m_bar);
    m_bar->setSpanMs(kept);
    // A clamped span is centred on the dragged range. For example, a span of 4000 raised to 10000
    // moves the end 3000 later, so the middle stays at end - 2000.
    m_bar->showUntil(span == kept ? end : end - (span - kept) / 2);
    draw();
}

// The chosen unit's stored scale is loaded into the controls with signals blocked, so it is not
// written back through scaleEdited. Nothing is redrawn here.
void AnalogTrend::scaleUnitChosen()
{
    const Scale &scale = m_scales[size_t(std::max(0, m_scaleUnit->currentIndex()))];
    const QSignalBlocker autoBlock(m_autoscale);
    const QSignalBlocker lowBlock(m_lower);
    const QSignalBlocker highBlock(m_upper);
    m_autoscale->setChecked(scale.autoscale);
    m_lower->setValue(scale.lower);
    m_upper->setValue(scale.upper);
    m_lower->setEnabled(!scale.autoscale);
    m_upper->setEnabled(!scale.autoscale);
}

void AnalogTrend::scaleEdited()
{
    Scale &scale = m_scales[size_t(std::max(0, m_scaleUnit->currentIndex()))];
    scale.autoscale = m_autoscale->isChecked();
    m_lower->setEnabled(!scale.autoscale);
    m_upper->setEnabled(!scale.autoscale);
    // Manual limits are stored only when To is above From. For example, 5 and 5 keeps the previous
    // limits while the boxes still show the new values.
    if (!scale.autoscale && m_upper->value() > m_lower->value()) {
        scale.lower = m_lower->value();
        scale.upper = m_upper->value();
    }
    draw();
}

// Pairs that were not drawn last time give 0.
int AnalogTrend::pointsDrawn(int channel, quint8 unit) const
{
    const auto found = m_points.find(graphKey(channel, unit));
    return found == m_points.end() ? 0 : found->second;
}

AnalogTrend::AxisShown AnalogTrend::axisShown(quint8 unit) const
{
    // A unit whose band is not laid out gives the default: not visible, with a 0..0 range.
    if (std::find(m_arranged.begin(), m_arranged.end(), int(unit)) == m_arranged.end())
        return {};
    const QCPRange range = m_bands.at(unit).rect->axis(QCPAxis::atLeft)->range();
    return {true, range.lower, range.upper};
}

void AnalogTrend::exportCsv()
{
    const qint64 now = present();
    auto [from, to] = m_bar->range(now);
    if (m_bar->exportsEverything()) {
        // The limits are halved so that to - from still fits in a qint64.
        from = std::numeric_limits<qint64>::min() / 2;
        to = std::numeric_limits<qint64>::max() / 2;
    }
    // The file is named after the present, to the second.
    const QString name = QStringLiteral("analog-trend-%1.csv")
                             .arg(QDateTime::fromMSecsSinceEpoch(now).toString(QStringLiteral("yyyyMMdd-hhmmss")));
    TrendExport::save(m_prompt, m_folder, name, [&] { return TrendCsv::analog(m_store, m_names, from, to); });
}
