// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminalpane.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// A scroll bar that is painted again only when it would look different: with thousands of
// lines the slider stays where it is while every flush changes the range.
class PaneScrollBar : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;

protected:
    void sliderChange(SliderChange change) override
    {
        if (change == SliderRangeChange || change == SliderValueChange) {
            QStyleOptionSlider option;
            initStyleOption(&option);
            const Look look{style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
                            value() == minimum(), value() == maximum()};
            if (look == m_look)
                return;
            m_look = look;
        } else {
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
    Look m_look;
};

} // namespace

TerminalPane::TerminalPane(const QString &name, QWidget *parent)
    : QPlainTextEdit(parent)
{
    setObjectName(name);
    setVerticalScrollBar(new PaneScrollBar(Qt::Vertical, this));
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_end = QTextCursor(document());
}

void TerminalPane::append(const QString &text, const QColor &colour)
{
    const bool wasEmpty = m_pending.isEmpty();
    // Neighbours of one colour go in as one insertion: the text and its colours are the
    // same, and a fast stream costs one insertion per colour change rather than per batch.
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
    m_endsWithLineBreak = text.endsWith(QLatin1Char('\n'));
}

void TerminalPane::addLine(const QString &text, const QColor &colour)
{
    QString line = text;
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
    QTextDocument *doc = document();
    QScrollBar *bar = verticalScrollBar();
    QWidget *view = viewport();
    // At the end of the history, the view follows the text: everything above the last line
    // only moves up, so it moves as pixels and only the rest is painted again. The widget
    // would paint all of the view whenever the number of lines changes, so it is kept from
    // painting (and from moving pixels itself) while the text changes.
    const bool partial = bar->value() >= bar->maximum() - 1 && view->isVisible() && view->updatesEnabled();
    // Follows the trimming, not the insertion at its place: the start of the old last line.
    QTextCursor lastLine(doc->lastBlock());
    lastLine.setKeepPositionOnInsert(true);
    const qreal before = blockBoundingGeometry(lastLine.block()).translated(contentOffset()).top();
    if (partial)
        view->setAttribute(Qt::WA_UpdatesDisabled, true);

    if (m_end.position() != doc->characterCount() - 1)
        m_end.movePosition(QTextCursor::End);
    m_end.beginEditBlock();
    QTextCharFormat format;
    for (const Piece &piece : std::as_const(m_pending)) {
        format.setForeground(piece.colour);
        m_inserted += piece.text.size();
        m_end.insertText(withLineBreaks(piece.text), format);
    }
    m_end.endEditBlock();
    m_pending.clear();
    const bool cut = trimToCap();   // the oldest lines going does not move the view
    if (!partial)
        return;
    // Lines are laid out when first needed; laid out while painting, they would ask for
    // paints of their own after this one. Only the lines the view will show are: a fast
    // stream adds many that scroll past unseen.
    if (auto *layout = qobject_cast<QPlainTextDocumentLayout *>(doc->documentLayout())) {
        qreal height = 0;
        for (QTextBlock b = doc->lastBlock(); b.isValid() && height <= view->height(); b = b.previous()) {
            layout->ensureBlockLayout(b);
            height += layout->blockBoundingRect(b).height();
            if (b == lastLine.block())
                break;
        }
    }
    bar->setValue(bar->maximum());
    view->setAttribute(Qt::WA_UpdatesDisabled, false);

    // A last line that went with the oldest ones leaves the cursor at the start.
    const qreal after = blockBoundingGeometry(lastLine.block()).translated(contentOffset()).top();
    if (cut || after <= 0 || lastLine.position() == 0) {
        view->update();
        return;
    }
    const int moved = qRound(after - before);
    if (moved != 0)
        view->scroll(0, moved);
    view->update(QRect(0, int(after) - 1, view->width(), view->height()));
}

QString TerminalPane::withLineBreaks(const QString &text)
{
    // Most text breaks its lines often enough: it goes in as it is.
    int length = m_lineLength;
    bool breaks = false;
    for (QChar c : text) {
        length = c == QLatin1Char('\n') ? 0 : length + 1;
        if (length > MaxLineLength) {
            breaks = true;
            break;
        }
    }
    if (!breaks) {
        m_lineLength = length;
        return text;
    }
    QString out;
    out.reserve(text.size() + text.size() / MaxLineLength + 1);
    for (QChar c : text) {
        if (c == QLatin1Char('\n')) {
            m_lineLength = 0;
        } else {
            if (m_lineLength >= MaxLineLength) {
                out += QLatin1Char('\n');
                m_lineLength = 0;
            }
            ++m_lineLength;
        }
        out += c;
    }
    return out;
}

void TerminalPane::empty()
{
    m_pending.clear();
    m_lineLength = 0;
    clear();
    m_end.movePosition(QTextCursor::End);
    m_endsWithLineBreak = true;
}

// The oldest lines beyond MaxLines go; a stream without line breaks (hex or decimal
// display) would grow one line for ever, so the oldest quarter of the characters goes when
// there are too many. Positions are set directly: stepping a cursor over the lines to
// remove would lay each of them out first.
bool TerminalPane::trimToCap()
{
    QTextDocument *doc = document();
    if (const int excess = doc->blockCount() - MaxLines; excess > 0) {
        QTextCursor cursor(doc);
        cursor.setPosition(doc->findBlockByNumber(excess).position(), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    if (doc->characterCount() <= MaxCharacters)
        return false;
    QTextCursor cursor(doc);
    cursor.setPosition(doc->characterCount() - MaxCharacters * 3 / 4, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    return true;
}

void TerminalPane::keyPressEvent(QKeyEvent *event)
{
    if (keyPressed && keyPressed(event))
        return;
    QPlainTextEdit::keyPressEvent(event);
}

void TerminalPane::keyReleaseEvent(QKeyEvent *event)
{
    if (keyReleased && keyReleased(event))
        return;
    QPlainTextEdit::keyReleaseEvent(event);
}
