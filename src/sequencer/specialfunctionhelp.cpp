// SPDX-License-Identifier: GPL-3.0-or-later
#include "sequencer/specialfunctionhelp.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// The help text is fixed HTML in a raw string, so the quotes and line breaks inside it need no
// escaping; html() converts it for the view.
const char *const Page = R"(<html><body>
<h2 align="center">Special Function<br>Commands</h2>
<p>Special functions change the line or the timing in the middle of a run. Within a step's
command, a special function begins with the user-definable start character and ends with the
stop character (by default "{" and "}"). Special functions work only while "Enable" is ticked
beside the start and stop characters.</p>
<table border="1" cellspacing="0" cellpadding="4" width="100%">
<tr><th align="left">Command</th><th align="left">Description</th></tr>
<tr><td>{BR=baud}</td><td>Set the baudrate on a sequence step</td></tr>
<tr><td>{TS=value}</td><td>Set the time scale slider to a value from 1-100, 1=.02X time scale,
50=1X time scale, 100=10X time scale</td></tr>
<tr><td>{CP=comX}</td><td>Set the current communications port.</td></tr>
<tr><td>{PASS=name}</td><td>Record a named check as passed (shown in the step's response and the status bar)</td></tr>
<tr><td>{FAIL=message}</td><td>Mark the run as failed with the message and end it at this step</td></tr>
</table>
<hr>
<p><b>Examples:</b></p>
<p><b>{BR=9600}</b> - sets baudrate to 9600 baud<br>
<b>{CP=COM4}</b> - set current comm-port to COM4<br>
<b>{TS=50}</b> - sets the time scale to 50=0.02*50 = 1X scale<br>
<b>[C(4,EQ,00FF,3,4)]</b> with <b>{PASS=RELAY 3 ON}</b> in step 3 and <b>{FAIL=NO ACK FROM RELAY 3}</b> in step 4 - a test with a verdict</p>
</body></html>)";

} // namespace

// Builds the whole dialog once: the browser is created with the dialog as parent, and the button
// and layout are added afterwards.
TForm2::TForm2(QWidget *parent)
    : QDialog(parent), m_page(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Special Function Help"));
    // Kept above other windows and not modal, so the operator can keep editing steps while the
    // help stays in view.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(false);
    resize(520, 460);

    m_page->setObjectName(QStringLiteral("HtmlView"));
    m_page->setHtml(html());

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    // OK is wired to hide(), not accept() or reject(), so it sets no result code and the dialog
    // object and its page stay as they are for the next showCentred().
    connect(Button1, &QPushButton::clicked, this, &QDialog::hide);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_page);
    // Stretch 0 with centre alignment keeps OK at its own width; the browser takes the rest of the
    // height.
    layout->addWidget(Button1, 0, Qt::AlignHCenter);
}

QString TForm2::html()
{
    // Converts on every call, so each caller gets its own QString built from the same UTF-8 text.
    return QString::fromUtf8(Page);
}

void TForm2::showCentred()
{
    // Centres only when the window is hidden, so an open window the operator has moved stays where
    // they put it.
    if (!isVisible()) {
        // The widget may have no screen yet; the primary screen is the fallback, and if neither
        // exists the window opens wherever the system places it.
        const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    // show() then raise() brings an already open window to the front as well.
    show();
    raise();
}
