// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitors/monitorwidgets.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QValidator>

namespace MonitorLook {

namespace {

// Turns letters to upper case before the edit takes them, so no lower-case text is ever
// seen by the edit's change handling.
class UpperCaseValidator : public QValidator
{
public:
    using QValidator::QValidator;

    // Upper-cases the text in place and always answers Acceptable, so no keystroke is ever
    // refused; only its case changes.
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

// Runs a callback for every key pressed in the widget it watches; owned by that widget.
class KeyWatcher : public QObject
{
public:
    KeyWatcher(QObject *watched, std::function<void()> onKey) : QObject(watched), m_onKey(std::move(onKey))
    {
        // The watched object is this filter's parent, so the filter is deleted with it and needs
        // no other owner.
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            m_onKey();
        // Returning false passes every event on, so the field still handles each key after the
        // callback has run.
        return false;
    }

private:
    std::function<void()> m_onKey;
};

} // namespace

QFont terminalFont(int pointSize)
{
    QFont font(QStringLiteral("Terminal"), pointSize);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

void setFieldColours(QLineEdit *field, const QColor &text, const QColor &background)
{
    // Starts from the field's own palette so only the Text and Base roles change and the rest of
    // its look stays.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Base, background);
    field->setPalette(palette);
}

void showWaiting(QLineEdit *field)
{
    setFieldColours(field, Qt::black, Qt::yellow);
}

void showFound(QLineEdit *field)
{
    setFieldColours(field, Qt::white, Navy);
}

void makeUpperCase(QLineEdit *field)
{
    // The validator is parented to the field, so it lives exactly as long as the field.
    field->setValidator(new UpperCaseValidator(field));
}

void watchKeys(QLineEdit *field, std::function<void()> onKey)
{
    // The pointer is not kept: the watcher's parent is the field, which owns it.
    new KeyWatcher(field, std::move(onKey));
}

} // namespace MonitorLook

BoardList::BoardList(const QString &name, QWidget *parent)
    : QListWidget(parent)
{
    setObjectName(name);
    setFont(MonitorLook::terminalFont());
    setSelectionMode(QAbstractItemView::SingleSelection);
    QPalette look = palette();
    look.setColor(QPalette::Base, MonitorLook::ListBackground);
    look.setColor(QPalette::Text, Qt::black);
    setPalette(look);
}

std::optional<QString> BoardList::selectedEntry() const
{
    const int row = currentRow();
    // A row can be current without being selected (after clearSelection), so both are checked;
    // either failing gives an empty optional.
    if (row < 0 || !item(row) || !item(row)->isSelected())
        return std::nullopt;
    return item(row)->text();
}

void BoardList::selectQuietly(int row)
{
    // Blocks the list's own signals for this scope, so neither the row change nor the clearing is
    // seen by listeners.
    const QSignalBlocker quiet(this);
    setCurrentRow(row);
    // setCurrentRow(-1) alone can leave an item selected, so the selection is cleared explicitly.
    if (row < 0)
        clearSelection();
}

void BoardList::mouseReleaseEvent(QMouseEvent *event)
{
    // The base handler runs first so the selection has already moved when operatorClicked is
    // emitted.
    QListWidget::mouseReleaseEvent(event);
    // Only left-button releases over an item count; a release over the empty part of the list
    // emits nothing.
    if (event->button() == Qt::LeftButton && itemAt(event->position().toPoint()))
        Q_EMIT operatorClicked();
}

void BoardList::keyPressEvent(QKeyEvent *event)
{
    // Keys that leave the current row as it was, such as Down on the last row or a typed letter
    // with no match, emit nothing.
    const int before = currentRow();
    QListWidget::keyPressEvent(event);
    if (currentRow() != before)
        Q_EMIT operatorClicked();
}

BitLamp::BitLamp(const QString &name, int tag, QWidget *parent)
    : QLabel(QStringLiteral("0"), parent), m_tag(tag)
{
    setObjectName(name);
    setFont(MonitorLook::terminalFont(12));
    setAlignment(Qt::AlignCenter);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setCursor(Qt::PointingHandCursor);
}

void BitLamp::paintEvent(QPaintEvent *event)
{
    // The lit colour is filled before the label draws, so the "1" is painted on top of it.
    if (text() == QLatin1String("1")) {
        QPainter painter(this);
        painter.fillRect(contentsRect(), MonitorLook::LampLit);
    }
    QLabel::paintEvent(event);
}

void BitLamp::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    // Emitted only when the release is still inside the lamp, so pressing and dragging off it
    // toggles nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked(m_tag);
}
