// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "terminal/terminallines.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QColor>
#include <QElapsedTimer>
#include <QList>

#include <functional>
#include <memory>
#include <unordered_map>

class QTextLayout;

// One of the terminal's three panes: a view of a ring of lines (TerminalLines) that lays
// out and paints only the lines it shows, as terminal emulators do. Text is added at the
// end, each piece in its own colour; what is added waits until the next flush, so a stream
// of small pieces costs one change per flush. A flush at the end of the history moves what
// stays on the screen as pixels and paints only the lines that changed. The history is
// capped: the oldest lines go first, and a single line that never ends is cut from its
// start. Text can be selected with the mouse (drag, shift-click, double-click for a word)
// and copied from the context menu or the copy key.
class TerminalPane : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr int MaxLines = 5000;
    static constexpr int MaxCharacters = 1'000'000;
    // The longest line the pane holds: a stream without line breaks (a hex or decimal
    // display, a device that ends its lines with CR only) goes on in a new line past it,
    // as the wrapped view shows it anyway.
    static constexpr int MaxLineLength = 2048;

    explicit TerminalPane(const QString &name, QWidget *parent = nullptr);
    ~TerminalPane() override;

    void add(const QString &text, const QColor &colour);
    // The text starts a line of its own and the line ends after it.
    void addLine(const QString &text, const QColor &colour);
    // Adds what waits, as one change; keeps the view at the end if it was there.
    void flush();
    // Empties the pane, what waits included.
    void empty();
    bool hasPending() const { return !m_pending.isEmpty(); }
    // Every character added since the pane was made, trimmed ones included.
    qint64 insertedCharacters() const { return m_inserted; }

    // What the pane holds (what waits for a flush not included), lines joined by LF.
    QString toPlainText() const { return m_lines.toPlainText(); }
    qsizetype lineCount() const { return m_lines.count(); }
    // Characters with one per line break, the last line's counted too.
    qsizetype characterCount() const { return m_lines.characterCount(); }
    // The colour of the character at position in toPlainText().
    QColor colourAt(qsizetype position) const;

    QString selectedText() const;
    void selectAll();
    void copy() const;
    // A read-only pane shows no caret.
    void setReadOnly(bool readOnly);
    // The caret's width in pixels; 0 hides it.
    void setCursorWidth(int width);

    // The pane's typed keys go here first; true takes the key.
    std::function<bool(QKeyEvent *)> keyPressed;
    std::function<bool(QKeyEvent *)> keyReleased;
    // Text was added and waits for a flush.
    std::function<void()> pendingAdded;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    struct Piece
    {
        QString text;
        QColor colour;
    };
    // A line laid out at the view's width, and its height in pixels.
    struct Laid
    {
        std::unique_ptr<QTextLayout> layout;
        int height = 0;
    };
    // A place in the text: a line by its number, a column in it.
    struct Place
    {
        quint64 line = 0;
        qsizetype column = 0;
        auto operator<=>(const Place &) const = default;
    };

    void append(const QString &text, const QColor &colour);
    // The line's layout at the view's width, made when first needed.
    Laid &laidOut(qsizetype index);
    QTextLayout &layoutOf(qsizetype index) { return *laidOut(index).layout; }
    int heightOf(qsizetype index);
    void forgetLayout(quint64 number);
    void forgetLayoutsOutOfView();
    int textWidth() const;
    // The top line when the last lines fill the view.
    qsizetype lastTop();
    void updateScrollBar();
    // After a resize or a font change: every line is laid out again when next shown.
    void layOutAgain();
    qsizetype indexOf(quint64 number) const;
    // Top of line index in the view's pixels; index at or after the top line.
    int yOf(qsizetype index);
    Place placeAt(QPoint point);
    void selectTo(Place place);
    std::pair<Place, Place> selection() const;
    bool hasSelection() const { return m_anchor != m_position; }
    QRect caretRect();
    void restartBlinking();

    TerminalLines m_lines{MaxLineLength};
    QList<Piece> m_pending;
    bool m_endsWithLineBreak = true;
    qint64 m_inserted = 0;

    qsizetype m_top = 0;   // the line at the top of the view (the scroll bar's value)
    bool m_settingScrollBar = false;
    bool m_barNeeded = false;
    std::unordered_map<quint64, Laid> m_layouts;   // by line number

    Place m_anchor;
    Place m_position;
    bool m_selecting = false;

    bool m_readOnly = false;
    int m_caretWidth = 1;
    bool m_caretOn = true;
    QBasicTimer m_blink;
    QElapsedTimer m_blinkingSince;
};
