// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminalpane.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionSlider>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>

namespace {

// Between the view's edges and the text.
constexpr int Margin = 4;
// The view's background is filled in strips no taller than this: the raster engine hands a
// fill of many scan lines to its thread pool, and waking those threads costs more than the
// fill.
constexpr int FillStrip = 48;
// The caret blinks for this long after the last key, click or focus, then stays on: an idle
// terminal wakes nobody.
constexpr qint64 BlinkingFor = 10'000;   // ms
// Layouts kept beyond the lines the view shows, on either side.
constexpr qsizetype LayoutsAround = 64;

// A scroll bar that is painted again only when it would look different: with thousands of
// lines the slider stays where it is while every flush changes the range (and the page, the
// lines the view holds). Painted, its groove is a fill of the bar's whole height, which the
// raster engine hands to its thread pool.
class PaneScrollBar : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;

    // Sets range, page and value as one change: the look is compared once, with all three.
    void set(int maximum, int page, int value)
    {
        // The four setters below would each reach sliderChange; while held they pass nothing on,
        // so the look is compared only once, with range, page and value all in place.
        m_holding = true;
        setRange(0, maximum);
        setSingleStep(1);
        setPageStep(page);
        setValue(value);
        m_holding = false;
        // One SliderValueChange handed to the base class stands for all four changes; it goes only
        // when the slider's rectangle or its being at either end differs from the last look.
        if (changedLook())
            QScrollBar::sliderChange(SliderValueChange);
    }

protected:
    void sliderChange(SliderChange change) override
    {
        // Held changes are dropped whole: m_look is not updated either, so the compare in set()
        // still sees the old look.
        if (m_holding)
            return;
        if (change == SliderRangeChange || change == SliderValueChange || change == SliderStepsChange) {
            // A new range or value that leaves the slider drawn where it was reaches the base
            // class not at all, so the bar is not repainted.
            if (!changedLook())
                return;
        } else {
            // Any other change (orientation, for one) goes through and clears the remembered look,
            // so the next range or value change always counts as a new look.
            m_look = {};
        }
        QScrollBar::sliderChange(change);
    }

private:
    struct Look
    {
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look &) const = default;
    };
    bool changedLook()
    {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const Look look{style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                        value() == minimum(), value() == maximum()};
        if (look == m_look)
            return false;
        m_look = look;
        return true;
    }

    Look m_look;
    bool m_holding = false;
};

// Any character but white space counts, so a double click takes the whole run between spaces: in
// "x a,b.c y" a click on b selects "a,b.c".
bool isWordCharacter(QChar c)
{
    return !c.isSpace();
}

} // namespace

TerminalPane::TerminalPane(const QString &name, QWidget *parent)
    : QAbstractScrollArea(parent)
{
    setObjectName(name);
    // updateScrollBar relies on this bar being a PaneScrollBar when it casts it to call set().
    setVerticalScrollBar(new PaneScrollBar(Qt::Vertical, this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area lays out its children again after every change of the range, and that
    // raises the bar, which repaints it: once a flush. The pane asks for that layout only
    // when the bar comes or goes (updateScrollBar).
    disconnect(verticalScrollBar(), &QAbstractSlider::rangeChanged, this, nullptr);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // Every pixel is painted by the pane itself, in strips (see FillStrip).
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // With the one empty line the last top is 0: this sets the range and the bar's need from the
    // start.
    updateScrollBar();
}

TerminalPane::~TerminalPane() = default;

void TerminalPane::append(const QString &text, const QColor &colour)
{
    // pendingAdded is called only for the first piece after a flush, so whoever listens learns
    // once that there is text to flush.
    const bool wasEmpty = m_pending.isEmpty();
    // Neighbours of one colour go in as one piece: the text and its colours are the same,
    // and a fast stream costs one piece per colour change rather than per batch.
    if (!wasEmpty && m_pending.last().colour == colour)
        m_pending.last().text += text;
    else
        m_pending.append({text, colour});
    if (wasEmpty && pendingAdded)
        pendingAdded();
}

void TerminalPane::add(const QString &text, const QColor &colour)
{
    if (text.isEmpty())
        return;
    append(text, colour);
    // Kept for addLine: an add that ends without LF leaves the next addLine to open a line of its
    // own.
    m_endsWithLineBreak = text.endsWith(QLatin1Char('\n'));
}

void TerminalPane::addLine(const QString &text, const QColor &colour)
{
    QString line = text;
    // After add("abc"), addLine("OK") queues "\nOK\n", so the line never runs on from "abc".
    if (!m_endsWithLineBreak)
        line.prepend(QLatin1Char('\n'));
    line += QLatin1Char('\n');
    append(line, colour);
    m_endsWithLineBreak = true;
}

void TerminalPane::flush()
{
    if (m_pending.isEmpty())
        return;
    QWidget *view = viewport();
    const bool painting = view->isVisible() && view->updatesEnabled();
    // Taken before the new text goes in: a top at the bar's maximum means the view shows the end
    // and should keep showing it.
    const bool following = m_top >= verticalScrollBar()->maximum();
    // As line numbers rather than indices: trim below may drop lines from the front and shift
    // every index.
    const quint64 oldTop = m_lines.firstNumber() + quint64(m_top);
    const quint64 oldLast = m_lines.lastNumber();
    // Where the old last line starts; a view that follows the text shows it.
    const int oldLastY = painting ? yOf(m_lines.count() - 1) : -1;

    for (const Piece &piece : std::as_const(m_pending)) {
        m_inserted += piece.text.size();
        m_lines.append(piece.text, piece.colour.rgba());
    }
    m_pending.clear();
    // The old last line is the only one the appended text can lengthen; its cached layout would
    // show the old text.
    forgetLayout(oldLast);   // it may have grown
    const bool cut = m_lines.trim(MaxLines, MaxCharacters);
    if (cut)
        forgetLayout(m_lines.firstNumber());   // its start went
    // The line that was at the top went with the cap: there is nothing left to keep in place, by
    // pixels or by number.
    const bool topWent = oldTop < m_lines.firstNumber();

    if (following) {
        m_top = lastTop();
        updateScrollBar();
        const quint64 newTop = m_lines.firstNumber() + quint64(m_top);
        if (painting) {
            // Scrolling pixels only works when the rows above the old last line stay as they were
            // and that line was on screen; otherwise the whole view is painted.
            if (cut || topWent || newTop > oldLast || oldLastY >= view->height()) {
                view->update();
            } else {
                // Everything above the old last line only moves up, by the lines that left
                // the top: it moves as pixels, and the rest is painted.
                int moved = 0;
                // Lines oldTop to newTop - 1 are all still in the ring (topWent is false here);
                // their heights sum to the pixels the picture moves up, e.g. rows of 16 and 32
                // give 48.
                for (quint64 number = oldTop; number < newTop; ++number)
                    moved += heightOf(indexOf(number));
                if (moved != 0)
                    view->scroll(0, -moved);
                const int y = std::max(0, oldLastY - moved);
                view->update(QRect(0, y, view->width(), view->height() - y));
            }
        }
    } else {
        // A view scrolled back keeps the same line at its top by number; if that line went, the
        // view starts at the new first line.
        m_top = topWent ? 0 : qsizetype(oldTop - m_lines.firstNumber());
        updateScrollBar();
        if (painting) {
            // The lines above the old last line look as they did, so only that line and what
            // follows it are painted, and nothing when it was below the view.
            if (cut || topWent)
                view->update();
            else if (oldLastY < view->height())
                view->update(QRect(0, oldLastY, view->width(), view->height() - oldLastY));
        }
    }
    forgetLayoutsOutOfView();
}

void TerminalPane::empty()
{
    m_pending.clear();
    m_lines.clear();
    // Layouts are keyed by line number, and the cleared ring goes on numbering from past the old
    // lines, so none of them could be reused.
    m_layouts.clear();
    m_anchor = m_position = {m_lines.firstNumber(), 0};
    m_endsWithLineBreak = true;
    m_top = 0;
    updateScrollBar();
    viewport()->update();
}

QColor TerminalPane::colourAt(qsizetype position) const
{
    return QColor::fromRgba(m_lines.colourAt(position));
}

// --- Layout

int TerminalPane::textWidth() const
{
    return std::max(1, viewport()->width() - 2 * Margin);
}

TerminalPane::Laid &TerminalPane::laidOut(qsizetype index)
{
    // Keyed by line number, a layout stays with its line while older lines drop off the front;
    // operator[] makes an empty entry that is filled below.
    Laid &laid = m_layouts[m_lines.firstNumber() + quint64(index)];
    if (laid.layout)
        return laid;
    const TerminalLines::Line &line = m_lines.at(index);
    laid.layout = std::make_unique<QTextLayout>(line.text, font(), viewport());
    QTextLayout &layout = *laid.layout;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // A line of one colour (most of them) is drawn with a pen of that colour: formats would
    // cut its text into more pieces to lay out and draw.
    if (line.runs.size() > 1) {
        QList<QTextLayout::FormatRange> formats;
        formats.reserve(qsizetype(line.runs.size()));
        for (size_t i = 0; i < line.runs.size(); ++i) {
            // A run ends where the next one starts, the last one at the end of the text.
            const qsizetype end = i + 1 < line.runs.size() ? line.runs[i + 1].start : line.text.size();
            QTextLayout::FormatRange range;
            range.start = int(line.runs[i].start);
            range.length = int(end - line.runs[i].start);
            range.format.setForeground(QColor::fromRgba(line.runs[i].colour));
            formats.append(range);
        }
        layout.setFormats(formats);
    }
    layout.setCacheEnabled(true);
    layout.beginLayout();
    qreal y = 0;
    // Each wrapped row gets the full text width and sits directly under the one before, so y ends
    // as the line's height.
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLineWidth(textWidth());
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    layout.endLayout();
    // Never zero, so every line takes at least a pixel and lastTop and yOf always advance.
    laid.height = std::max(1, qCeil(y));
    return laid;
}

int TerminalPane::heightOf(qsizetype index)
{
    return laidOut(index).height;
}

void TerminalPane::forgetLayout(quint64 number)
{
    m_layouts.erase(number);
}

// The lines the view shows and a few around them keep theirs; a fast stream would otherwise
// keep one for every line that went past.
void TerminalPane::forgetLayoutsOutOfView()
{
    // The cache is swept only once it holds 256 layouts, not on every flush or scroll.
    if (qsizetype(m_layouts.size()) < 4 * LayoutsAround)
        return;
    const quint64 first = m_lines.firstNumber() + quint64(std::max<qsizetype>(0, m_top - LayoutsAround));
    // The page step stands for the lines the view holds, so this keeps the shown lines and 64 on
    // either side, by number.
    const quint64 last = m_lines.firstNumber() + quint64(m_top + LayoutsAround + verticalScrollBar()->pageStep());
    for (auto it = m_layouts.begin(); it != m_layouts.end();) {
        if (it->first < first || it->first > last)
            it = m_layouts.erase(it);
        else
            ++it;
    }
}

qsizetype TerminalPane::lastTop()
{
    // Counting back from the last line, lines are added while they fit under the top margin; the
    // last line is always included, even when taller than the view.
    const int room = viewport()->height() - Margin;
    qsizetype index = m_lines.count() - 1;
    int used = heightOf(index);
    while (index > 0) {
        const int height = heightOf(index - 1);
        // E.g. room 100 and heights 40, 30, 40 from the end: 40, then 70, then 110 breaks, so the
        // top is the second-to-last line.
        if (used + height > room)
            break;
        used += height;
        --index;
    }
    return index;
}

void TerminalPane::updateScrollBar()
{
    QScrollBar *bar = verticalScrollBar();
    const qsizetype last = lastTop();
    // setValue below calls scrollContentsBy; this flag keeps that from copying the value back into
    // m_top and repainting.
    m_settingScrollBar = true;
    m_top = std::clamp<qsizetype>(m_top, 0, last);
    // The page is the count of lines from the last top to the end, never less than one.
    static_cast<PaneScrollBar *>(bar)->set(int(last), int(std::max<qsizetype>(1, m_lines.count() - last)), int(m_top));
    m_settingScrollBar = false;
    // The range signal that would lay the area out again is disconnected in the constructor; only
    // a bar that appears or goes asks for it here.
    if (const bool needed = last > 0; needed != m_barNeeded) {
        m_barNeeded = needed;
        QEvent request(QEvent::LayoutRequest);
        QCoreApplication::sendEvent(this, &request);
    }
}

qsizetype TerminalPane::indexOf(quint64 number) const
{
    return qsizetype(number - m_lines.firstNumber());
}

int TerminalPane::yOf(qsizetype index)
{
    int y = Margin;
    const int height = viewport()->height();
    // The walk stops once past the view's bottom, so any line below the view gives a y of at least
    // the height, which callers test for.
    for (qsizetype i = m_top; i < index && y < height; ++i)
        y += heightOf(i);
    return y;
}

void TerminalPane::scrollContentsBy(int, int)
{
    if (m_settingScrollBar)
        return;
    // The bar's value is the index of the top line.
    m_top = verticalScrollBar()->value();
    viewport()->update();
    forgetLayoutsOutOfView();
}

void TerminalPane::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    layOutAgain();
}

void TerminalPane::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        layOutAgain();
    else if (event->type() == QEvent::PaletteChange)
        viewport()->update();
}

void TerminalPane::layOutAgain()
{
    // A view that followed the end of the history still does at the new width or font.
    const bool following = m_top >= verticalScrollBar()->maximum();
    m_layouts.clear();
    if (following)
        m_top = lastTop();
    updateScrollBar();
    viewport()->update();
}

// --- Painting

void TerminalPane::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    const int width = viewport()->width();
    const int height = viewport()->height();
    const QColor base = palette().color(QPalette::Base);
    // The fill is clipped to the painted area and split into strips no taller than FillStrip.
    const auto fill = [&](int top, int bottom) {
        top = std::max(top, area.top());
        bottom = std::min(bottom, area.bottom() + 1);
        for (int y = top; y < bottom; y += FillStrip)
            painter.fillRect(QRect(0, y, width, std::min(FillStrip, bottom - y)), base);
    };
    const QColor text = palette().color(QPalette::Text);

    const auto [from, to] = selection();
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));

    fill(0, Margin);
    int y = Margin;
    for (qsizetype index = m_top; index < m_lines.count() && y < height; ++index) {
        QTextLayout &layout = layoutOf(index);
        const int lineHeight = heightOf(index);
        // Lines outside the painted area are not drawn, but their height still moves y.
        if (y + lineHeight > area.top() && y <= area.bottom()) {
            fill(y, y + lineHeight);
            QList<QTextLayout::FormatRange> selections;
            const quint64 number = m_lines.firstNumber() + quint64(index);
            if (from != to && from.line <= number && number <= to.line) {
                const qsizetype start = number == from.line ? from.column : 0;
                // A selection that goes on past the line's end shows its break as a space.
                const qsizetype end = number == to.line ? to.column : m_lines.at(index).text.size() + 1;
                if (end > start)
                    selections.append({int(start), int(end - start), selected});
            }
            const TerminalLines::Line &line = m_lines.at(index);
            // A line with a single run is drawn in that run's colour; one with formats, or an
            // empty line with no runs, takes the palette's text colour as the pen.
            painter.setPen(line.runs.size() == 1 ? QColor::fromRgba(line.runs.front().colour) : text);
            layout.draw(&painter, QPointF(Margin, y), selections, QRectF(area));
            // The caret only ever sits at the end of the last line.
            if (index == m_lines.count() - 1 && !m_readOnly && m_caretWidth > 0 && m_caretOn && hasFocus())
                layout.drawCursor(&painter, QPointF(Margin, y), int(m_lines.at(index).text.size()), m_caretWidth);
        }
        y += lineHeight;
    }
    fill(y, height);
}

QRect TerminalPane::caretRect()
{
    const qsizetype last = m_lines.count() - 1;
    const int y = yOf(last);
    // An empty rectangle when the last line is below the view: updating it paints nothing.
    if (y >= viewport()->height())
        return {};
    const QTextLayout &layout = layoutOf(last);
    const QTextLine row = layout.lineForTextPosition(int(m_lines.at(last).text.size()));
    if (!row.isValid())
        return {};
    const int x = Margin + qFloor(row.cursorToX(int(m_lines.at(last).text.size())));
    // One pixel beyond the caret's width on each side.
    return QRect(x - 1, y + qFloor(row.y()), m_caretWidth + 2, qCeil(row.height()));
}

void TerminalPane::restartBlinking()
{
    m_blinkingSince.start();
    m_caretOn = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (flash > 0 && !m_readOnly && hasFocus())
        m_blink.start(flash / 2, this);
    viewport()->update(caretRect());
}

void TerminalPane::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_blink.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    // After BlinkingFor the timer stops; a caret caught off is turned on one last time, one
    // already on needs no repaint.
    if (m_blinkingSince.elapsed() >= BlinkingFor) {
        m_blink.stop();
        if (m_caretOn)
            return;
        m_caretOn = true;
    } else {
        m_caretOn = !m_caretOn;
    }
    viewport()->update(caretRect());
}

void TerminalPane::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlinking();
}

void TerminalPane::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_blink.stop();
    viewport()->update(caretRect());
}

void TerminalPane::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    if (readOnly)
        m_blink.stop();
    viewport()->update();
}

void TerminalPane::setCursorWidth(int width)
{
    m_caretWidth = std::max(0, width);
    viewport()->update();
}

// --- Selection

TerminalPane::Place TerminalPane::placeAt(QPoint point)
{
    const quint64 first = m_lines.firstNumber();
    // Above the top margin while the view shows the first line, the place is that line's start.
    if (point.y() < Margin && m_top == 0)
        return {first, 0};
    int y = Margin;
    for (qsizetype index = m_top; index < m_lines.count(); ++index) {
        const int lineHeight = heightOf(index);
        // The last line also takes any point below all the text, which then lands at its end.
        if (point.y() < y + lineHeight || index == m_lines.count() - 1) {
            const QTextLayout &layout = layoutOf(index);
            const qsizetype length = m_lines.at(index).text.size();
            if (point.y() >= y + lineHeight)
                return {first + quint64(index), length};
            for (int r = 0; r < layout.lineCount(); ++r) {
                const QTextLine row = layout.lineAt(r);
                // The row under the point, or the line's last row, gives the column from x.
                if (point.y() < y + row.y() + row.height() || r == layout.lineCount() - 1)
                    return {first + quint64(index), row.xToCursor(point.x() - Margin)};
            }
            return {first + quint64(index), length};
        }
        y += lineHeight;
    }
    return {m_lines.lastNumber(), m_lines.at(m_lines.count() - 1).text.size()};
}

std::pair<TerminalPane::Place, TerminalPane::Place> TerminalPane::selection() const
{
    // Lines that went with the history's cap take their part of the selection with them.
    const Place first{m_lines.firstNumber(), 0};
    // A place in a line that has since dropped off becomes the start of the first line kept.
    Place from = std::max(std::min(m_anchor, m_position), first);
    Place to = std::max(std::max(m_anchor, m_position), first);
    const auto clampColumn = [this](Place &place) {
        if (place.line > m_lines.lastNumber())
            place = {m_lines.lastNumber(), m_lines.at(m_lines.count() - 1).text.size()};
        // A column past a line's end (a line cut at its start by the character cap) is moved to
        // that end.
        place.column = std::min(place.column, m_lines.at(indexOf(place.line)).text.size());
    };
    clampColumn(from);
    clampColumn(to);
    return {from, to};
}

void TerminalPane::selectTo(Place place)
{
    if (place == m_position)
        return;
    m_position = place;
    viewport()->update();
}

QString TerminalPane::selectedText() const
{
    const auto [from, to] = selection();
    QString text;
    // The from != to test makes an empty selection give empty text.
    for (quint64 number = from.line; number <= to.line && from != to; ++number) {
        const QString &line = m_lines.at(indexOf(number)).text;
        const qsizetype start = number == from.line ? from.column : 0;
        const qsizetype end = number == to.line ? to.column : line.size();
        text += QStringView(line).sliced(start, end - start);
        if (number != to.line)
            text += u'\n';
    }
    return text;
}

void TerminalPane::selectAll()
{
    m_anchor = {m_lines.firstNumber(), 0};
    m_position = {m_lines.lastNumber(), m_lines.at(m_lines.count() - 1).text.size()};
    viewport()->update();
}

void TerminalPane::copy() const
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void TerminalPane::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const Place place = placeAt(event->position().toPoint());
    // With Shift held the old anchor stays, so the click extends the selection.
    if (!(event->modifiers() & Qt::ShiftModifier))
        m_anchor = place;
    m_selecting = true;
    m_position = place;
    viewport()->update();
    restartBlinking();
}

void TerminalPane::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selecting || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    // Dragging past the top or the bottom scrolls a line at a time.
    const QPoint point = event->position().toPoint();
    QScrollBar *bar = verticalScrollBar();
    // Setting the bar's value scrolls through scrollContentsBy, which moves m_top before placeAt
    // is asked.
    if (point.y() < 0)
        bar->setValue(bar->value() - 1);
    else if (point.y() >= viewport()->height())
        bar->setValue(bar->value() + 1);
    selectTo(placeAt(point));
}

void TerminalPane::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_selecting) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    m_selecting = false;
    QClipboard *clipboard = QGuiApplication::clipboard();
    // On systems with a primary selection, the selected text is put there on release.
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void TerminalPane::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    const Place place = placeAt(event->position().toPoint());
    const QString &line = m_lines.at(indexOf(place.line)).text;
    qsizetype start = std::min(place.column, line.size());
    qsizetype end = start;
    while (start > 0 && isWordCharacter(line.at(start - 1)))
        --start;
    while (end < line.size() && isWordCharacter(line.at(end)))
        ++end;
    m_anchor = {place.line, start};
    m_position = {place.line, end};
    m_selecting = true;
    viewport()->update();
}

void TerminalPane::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copyAction = menu.addAction(tr("&Copy"));
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    connect(copyAction, &QAction::triggered, this, &TerminalPane::copy);
    menu.addSeparator();
    QAction *all = menu.addAction(tr("Select All"));
    all->setShortcut(QKeySequence::SelectAll);
    connect(all, &QAction::triggered, this, &TerminalPane::selectAll);
    menu.exec(event->globalPos());
}

// --- Keys

void TerminalPane::keyPressEvent(QKeyEvent *event)
{
    restartBlinking();
    // The keyPressed handler sees every key first; returning true leaves the pane out of it.
    if (keyPressed && keyPressed(event))
        return;
    QScrollBar *bar = verticalScrollBar();
    if (event->matches(QKeySequence::Copy))
        copy();
    else if (event->matches(QKeySequence::SelectAll))
        selectAll();
    else if (event->key() == Qt::Key_Up)
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (event->key() == Qt::Key_Down)
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    else if (event->matches(QKeySequence::MoveToPreviousPage))
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    else if (event->matches(QKeySequence::MoveToNextPage))
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    else if (event->matches(QKeySequence::MoveToStartOfDocument))
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
    else if (event->matches(QKeySequence::MoveToEndOfDocument))
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
    else
        event->ignore();
}

void TerminalPane::keyReleaseEvent(QKeyEvent *event)
{
    // As in keyPressEvent, the keyReleased handler decides first whether the base class sees the
    // release.
    if (keyReleased && keyReleased(event))
        return;
    QAbstractScrollArea::keyReleaseEvent(event);
}
