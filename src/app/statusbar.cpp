// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/statusbar.h"

#include <QMouseEvent>
#include <QPushButton>

// Builds the status bar's fields as sunken labels at fixed pixel positions. A StatusField turns a
// left-button press into its clicked signal. The StatusBar places five fields left to right, with
// a hidden progress frame over the last one and the trace button at the right end. Each field ends
// before the next begins: SB1 at 10 plus 66 ends at 76, before SB2 at 80.
StatusField::StatusField(const QString &name, const QString &text, int left, int width, QWidget *parent)
    : QLabel(text, parent)
{
    setObjectName(name);
    setGeometry(left, 5, width, 26);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setIndent(4);
    setTextInteractionFlags(Qt::NoTextInteraction);
}

void StatusField::mousePressEvent(QMouseEvent *event)
{
    // Only the left button emits clicked; every press, whichever button, still goes on to QLabel's
    // own handling.
    if (event->button() == Qt::LeftButton)
        Q_EMIT clicked();
    QLabel::mousePressEvent(event);
}

StatusBar::StatusBar(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("StatusPanel"));
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    SB1 = new StatusField(QStringLiteral("SB1"), QStringLiteral("COM1"), 10, 66, this);
    SB2 = new StatusField(QStringLiteral("SB2"), QStringLiteral("9600"), 80, 65, this);
    SB3 = new StatusField(QStringLiteral("SB3"), QStringLiteral("N-8-1"), 148, 37, this);
    Connected = new StatusField(QStringLiteral("Connected"), QStringLiteral("Port Closed"), 190, 281, this);
    SB5 = new StatusField(QStringLiteral("SB5"), QString(), 474, 355, this);
    // Only the three line-setting fields get the hand cursor and hint; Connected and SB5 stay
    // plain.
    for (StatusField *menuField : {SB1, SB2, SB3}) {
        menuField->setCursor(Qt::PointingHandCursor);
        menuField->setToolTip(tr("Click to choose"));
    }
    ProgressPanel = new QFrame(this);
    ProgressPanel->setObjectName(QStringLiteral("ProgressPanel"));
    // The same rectangle as SB5, so when the frame is shown it covers the activity field.
    ProgressPanel->setGeometry(474, 5, 355, 26);
    ProgressPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ProgressPanel->hide();
    // The line trace, from every workspace.
    TraceButton = new QPushButton(QStringLiteral("TRACE"), this);
    TraceButton->setObjectName(QStringLiteral("TraceButton"));
    TraceButton->setGeometry(833, 5, 64, 26);
    TraceButton->setToolTip(tr("Open the line trace (Ctrl+Shift+T)"));
}
