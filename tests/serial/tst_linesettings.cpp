// SPDX-License-Identifier: GPL-3.0-or-later
#include "serial/fakeserialdriver.h"
#include "serial/linesettings.h"
#include "serial/tcom.h"
#include "serialprint.h"

#include <QTest>

// These register the enums and the struct with Qt's meta-type system, which QTest::addColumn and
// QFETCH need to carry them in data rows; a failed QCOMPARE on them prints through the toString
// overloads of serialprint.h.
Q_DECLARE_METATYPE(FlowChoice)
Q_DECLARE_METATYPE(FlowMode)
Q_DECLARE_METATYPE(LineConfig)
Q_DECLARE_METATYPE(OpenError)

namespace {

// The codes as a compact text, so a table row reads "parity-data-stop".
QString codes(const LineSettings &s)
{
    // Joins the three codes with dashes; settings with parity 2, data bits 0 and stop bits 1 read
    // "2-0-1", the form the parseComSpec table expects.
    return QStringLiteral("%1-%2-%3").arg(s.parityCode).arg(s.dataBitsCode).arg(s.stopBitsCode);
}

// Builds a request as the open dialog would hand it over: the three texts as typed, plus settings
// whose parity, data and stop codes ParseComSpec has taken from the format text, with every other
// setting at its default.
LineOpenRequest request(const QString &port, const QString &baud, const QString &format)
{
    LineOpenRequest r;
    r.portText = port;
    r.baudText = baud;
    r.specText = format;
    ParseComSpec(format, r.settings);
    return r;
}

} // namespace

// Checks the text-to-code tables, the menus, and opening the main port through TCom on a
// FakeSerialDriver, whose lines record their configuration and a list of events such as open,
// configure and DTR off.
class LineSettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void menus();
    void rateTable_data();
    void rateTable();
    void portNumber_data();
    void portNumber();
    void parseComSpec_data();
    void parseComSpec();
    void openTexts_data();
    void openTexts();
    void openAppliesFormatAndRate();
    void everyRateOfTheDriverOpens_data();
    void everyRateOfTheDriverOpens();
    void aTextThatNamesNoRateIsRefused_data();
    void aTextThatNamesNoRateIsRefused();
    void powerLines_data();
    void powerLines();
    void failedOpenLeavesThePortClosed_data();
    void failedOpenLeavesThePortClosed();
    void portTextWithoutNumberClosesAnOpenPort();
    void failureHints_data();
    void failureHints();
    void quietReopenFromTheCodes();
};

void LineSettingsTest::menus()
{
    // The baud menu offers 600, yet the rate table below has no code for it, so choosing 600 from
    // the menu is refused when the port opens.
    QCOMPARE(baudMenuItems(), (QStringList{"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600",
                                           "115200", "230400", "460800", "921600"}));
    // Twelve formats: parity N, E or O with 7 or 8 data bits and 1 or 2 stop bits; mark and space
    // parity are not offered.
    QCOMPARE(comSpecMenuItems(), (QStringList{"N-8-1", "N-8-2", "E-8-1", "E-8-2", "O-8-1", "O-8-2", "N-7-1", "N-7-2",
                                              "E-7-1", "E-7-2", "O-7-1", "O-7-2"}));
}

void LineSettingsTest::rateTable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");   // -1: not in the table

    // Only an exact decimal text finds a code: blanks on either side, a leading zero, a plus sign
    // and the empty text all give -1. Rates outside the menu, such as 14400 at code 5, 28800 at 7
    // and 1843200 at 14, fill the gaps the menu leaves in the numbering.
    const std::pair<const char *, int> rows[] = {
        {"300", 0},     {"1200", 1},    {"2400", 2},     {"4800", 3},    {"9600", 4},    {"19200", 6},
        {"38400", 8},   {"57600", 9},   {"115200", 10},  {"230400", 11}, {"460800", 12}, {"921600", 13},
        {"14400", 5},   {"28800", 7},   {"1843200", 14}, {"600", -1},    {"12345", -1},  {"9600 ", -1},
        {" 9600", -1},  {"09600", -1},  {"+9600", -1},   {"", -1},
    };
    // Naming each row by its quoted text keeps "9600 ", " 9600" and the empty row apart in the
    // output.
    for (const auto &[text, code] : rows)
        QTest::addRow("\"%s\"", text) << QString::fromLatin1(text) << code;
}

void LineSettingsTest::rateTable()
{
    QFETCH(QString, text);
    QFETCH(int, code);
    // An absent result becomes -1, so one int column covers both found and missing codes.
    QCOMPARE(baudCodeForText(text).value_or(-1), code);
}

void LineSettingsTest::portNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");   // -1: none

    QTest::newRow("COM1") << "COM1" << 1;
    QTest::newRow("COM12") << "COM12" << 12;
    QTest::newRow("COM255") << "COM255" << 255;
    // Leading zeros are read as decimal, so COM007 is port 7; a sign, a blank, trailing text, a
    // hexadecimal prefix or an eleven-digit number all give no number.
    QTest::newRow("leading zero") << "COM007" << 7;
    // A lower-case prefix is accepted as well.
    QTest::newRow("only the position counts") << "com3" << 3;
    QTest::newRow("COM alone") << "COM" << -1;
    QTest::newRow("Scanning") << "Scanning" << -1;
    QTest::newRow("sign") << "COM+1" << -1;
    QTest::newRow("blank") << "COM 1" << -1;
    QTest::newRow("trailing text") << "COM1 NA" << -1;
    QTest::newRow("hexadecimal") << "COM0x1" << -1;
    QTest::newRow("too long") << "COM99999999999" << -1;
    QTest::newRow("empty") << "" << -1;
}

void LineSettingsTest::portNumber()
{
    QFETCH(QString, text);
    QFETCH(int, number);
    QCOMPARE(portNumberFromText(text).value_or(-1), number);
}

void LineSettingsTest::parseComSpec_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("codes");   // parity-data-stop, starting from 2-0-1 (O-7-2)

    // Parity codes are N 0, E 1 and O 2; data bits 7 is 0 and 8 is 1; stop bits 1 is 0 and 2 is 1,
    // so N-8-1 gives 0-1-0.
    QTest::newRow("N-8-1") << "N-8-1" << "0-1-0";
    QTest::newRow("E-7-2") << "E-7-2" << "1-0-1";
    QTest::newRow("O-8-1") << "O-8-1" << "2-1-0";
    QTest::newRow("N-8 keeps the stop bits") << "N-8" << "0-1-1";
    // A lower-case n is not read as a parity, so parity stays at 2 while 8 and 1 are still
    // applied, giving 2-1-0.
    QTest::newRow("lower case changes nothing") << "n-8-1" << "2-1-0";
    QTest::newRow("unknown characters change nothing") << "X-9-3" << "2-0-1";
    // Each recognised character sets its code whatever stands between them, so E/8/1 reads as
    // E-8-1.
    QTest::newRow("other separators are ignored") << "E/8/1" << "1-1-0";
    QTest::newRow("empty") << "" << "2-0-1";
    // M is not taken for a parity, so the parity code keeps its starting 2 while 8 and 1 apply.
    QTest::newRow("mark parity is not offered") << "M-8-1" << "2-1-0";
}

void LineSettingsTest::parseComSpec()
{
    QFETCH(QString, text);
    QFETCH(QString, codes);
    LineSettings s;
    // Starting from codes away from the defaults makes every part that the text leaves untouched
    // show in the result.
    s.parityCode = 2;
    s.dataBitsCode = 0;
    s.stopBitsCode = 1;
    ParseComSpec(text, s);
    QCOMPARE(::codes(s), codes);
}

void LineSettingsTest::openTexts_data()
{
    QTest::addColumn<bool>("flowEnabled");
    QTest::addColumn<FlowChoice>("flow");
    QTest::addColumn<bool>("power");
    QTest::addColumn<bool>("dtr");
    QTest::addColumn<bool>("rts");
    QTest::addColumn<QString>("status");
    QTest::addColumn<FlowMode>("mode");

    // Power lines appear in braces after the format only when power is enabled and at least one
    // line is set; the flow word is XON, DTR, CTS or NO FLOW.
    QTest::newRow("both power lines, no flow")
        << false << FlowChoice::None << true << true << true << "Port Open - COM3,19200,N-8-1{DTR,RTS},NO FLOW" << FlowMode::None;
    QTest::newRow("xon/xoff, no power")
        << true << FlowChoice::XonXoff << false << false << false << "Port Open - COM3,19200,N-8-1,XON" << FlowMode::XonXoff;
    QTest::newRow("dtr/dsr") << true << FlowChoice::DtrDsr << false << false << false << "Port Open - COM3,19200,N-8-1,DTR"
                             << FlowMode::DtrDsr;
    QTest::newRow("cts/rts, DTR only") << true << FlowChoice::CtsRts << true << true << false
                                       << "Port Open - COM3,19200,N-8-1{DTR},CTS" << FlowMode::CtsRts;
    QTest::newRow("flow NONE chosen") << true << FlowChoice::None << false << false << false
                                      << "Port Open - COM3,19200,N-8-1,NO FLOW" << FlowMode::None;
    // With flow disabled, the chosen CtsRts is ignored: the line is configured with FlowMode::None
    // and the text reads NO FLOW.
    QTest::newRow("flow disabled while cts/rts is chosen")
        << false << FlowChoice::CtsRts << false << false << false << "Port Open - COM3,19200,N-8-1,NO FLOW" << FlowMode::None;
    QTest::newRow("RTS only") << false << FlowChoice::None << true << false << true << "Port Open - COM3,19200,N-8-1{RTS},NO FLOW"
                              << FlowMode::None;
    // Power enabled with neither line set adds no braces at all.
    QTest::newRow("power, neither line") << false << FlowChoice::None << true << false << false
                                         << "Port Open - COM3,19200,N-8-1,NO FLOW" << FlowMode::None;
}

void LineSettingsTest::openTexts()
{
    QFETCH(bool, flowEnabled);
    QFETCH(FlowChoice, flow);
    QFETCH(bool, power);
    QFETCH(bool, dtr);
    QFETCH(bool, rts);
    QFETCH(QString, status);
    QFETCH(FlowMode, mode);

    FakeSerialDriver driver;
    // Only port 3 exists on the fake driver, so COM3 from the request is the port that opens.
    auto line = driver.addPort(3);
    TCom com(driver);
    LineOpenRequest r = request("COM3", "19200", "N-8-1");
    r.flowEnabled = flowEnabled;
    r.flow = flow;
    r.powerEnabled = power;
    r.dtr = dtr;
    r.rts = rts;
    const LineOpenResult result = openMainPort(com, r);
    QVERIFY(result.opened);
    QCOMPARE(portOpenText(r, result), status);
    QCOMPARE(line->config().flow, mode);
    // The flow code that the open stored in its result settings is the one TCom now reports.
    QCOMPARE(com.getFlowCtl(), result.settings.flowCode);
}

void LineSettingsTest::openAppliesFormatAndRate()
{
    FakeSerialDriver driver;
    auto line = driver.addPort(1);
    TCom com(driver);
    const LineOpenRequest r = request("COM1", "9600", "E-7-2");
    const LineOpenResult result = openMainPort(com, r);
    QVERIFY(result.opened);
    QVERIFY(com.comStatus());
    // E-7-2 reaches the driver as 7 data bits, even parity and 2 stop bits, and the text 9600 maps
    // to code 4 through the rate table.
    QCOMPARE(line->config(), (LineConfig{9600, 7, Parity::Even, 2, FlowMode::None}));
    QCOMPARE(portOpenText(r, result), QStringLiteral("Port Open - COM1,9600,E-7-2,NO FLOW"));
    QCOMPARE(result.settings.port, 1);
    QCOMPARE(result.settings.baudCode, 4);
}

void LineSettingsTest::everyRateOfTheDriverOpens_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("rate");
    // Not only the menu's rates: the sequencer's "BR=" and a hand-edited file may name others.
    QTest::newRow("14400") << "14400" << 5 << 14400;
    QTest::newRow("28800") << "28800" << 7 << 28800;
    QTest::newRow("1843200") << "1843200" << 14 << 1843200;
    QTest::newRow("300") << "300" << 0 << 300;
}

void LineSettingsTest::everyRateOfTheDriverOpens()
{
    QFETCH(QString, text);
    QFETCH(int, code);
    QFETCH(int, rate);
    FakeSerialDriver driver;
    auto line = driver.addPort(2);
    TCom com(driver);
    LineOpenRequest r = request("COM2", text, "N-8-1");
    // The earlier code 9 must be replaced by the code the text names; for example, 1843200 becomes
    // code 14 and reaches the driver as 1843200 baud.
    r.settings.baudCode = 9;   // 57600 from an earlier choice
    const LineOpenResult result = openMainPort(com, r);
    QVERIFY(result.opened);
    QCOMPARE(result.settings.baudCode, code);
    QCOMPARE(line->config().baudRate, rate);
    QCOMPARE(portOpenText(r, result), QStringLiteral("Port Open - COM2,%1,N-8-1,NO FLOW").arg(text));
}

void LineSettingsTest::aTextThatNamesNoRateIsRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("600, offered by the menu") << "600";
    QTest::newRow("12345") << "12345";
    QTest::newRow("leading zero") << "09600";
    QTest::newRow("empty") << "";
}

void LineSettingsTest::aTextThatNamesNoRateIsRefused()
{
    QFETCH(QString, text);
    FakeSerialDriver driver;
    auto line = driver.addPort(2);
    TCom com(driver);
    QVERIFY(openMainPort(com, request("COM2", "9600", "N-8-1")).opened);
    LineOpenRequest r = request("COM2", text, "N-8-1");
    r.settings.baudCode = 9;
    const LineOpenResult result = openMainPort(com, r);
    QVERIFY(!result.opened);
    QVERIFY(!com.comStatus());
    QVERIFY(!line->isOpen());   // an open port is closed, not left at the old rate
    // The refused text leaves the earlier code 9 in the result settings, and the detail is exactly
    // the rate-refusal hint for that text.
    QCOMPARE(result.settings.baudCode, 9);
    QCOMPARE(result.error, OpenError::SettingsRefused);
    QCOMPARE(result.errorDetail, rateRefusalHint(text));
    QVERIFY2(result.errorDetail.startsWith(text + QStringLiteral(" baud is not a rate")), qPrintable(result.errorDetail));
    // After any failed open, the status text is just Port Closed.
    QCOMPARE(portOpenText(r, result), QStringLiteral("Port Closed"));
}

void LineSettingsTest::powerLines_data()
{
    QTest::addColumn<bool>("power");
    QTest::addColumn<bool>("dtr");
    QTest::addColumn<bool>("rts");
    QTest::addColumn<QStringList>("after");   // events once the port is configured

    QTest::newRow("both") << true << true << true << QStringList{"DTR on", "RTS on"};
    QTest::newRow("RTS only") << true << false << true << QStringList{"DTR off", "RTS on"};
    QTest::newRow("DTR only") << true << true << false << QStringList{"DTR on", "RTS off"};
    QTest::newRow("neither") << true << false << false << QStringList{"DTR off", "RTS off"};
    QTest::newRow("no power control") << false << true << true << QStringList{};
}

void LineSettingsTest::powerLines()
{
    QFETCH(bool, power);
    QFETCH(bool, dtr);
    QFETCH(bool, rts);
    QFETCH(QStringList, after);

    FakeSerialDriver driver;
    auto line = driver.addPort(4);
    TCom com(driver);
    LineOpenRequest r = request("COM4", "9600", "N-8-1");
    r.powerEnabled = power;
    r.dtr = dtr;
    r.rts = rts;
    QVERIFY(openMainPort(com, r).opened);
    // Each successful open records open and configure, then drops both DTR and RTS; only with
    // power control enabled are the lines then set as requested, with one off or on event each,
    // DTR first.
    const QStringList opening{"open", "configure", "DTR off", "RTS off"};
    QCOMPARE(line->events(), opening + after);
}

void LineSettingsTest::failedOpenLeavesThePortClosed_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<OpenError>("portError");
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<OpenError>("reported");

    // COM9 was never added to the driver and Scanning holds no number, so both are reported as
    // NoSuchDevice without any error set on the line; the other rows make port 5's open or
    // configure fail.
    QTest::newRow("absent") << "COM9" << OpenError::None << false << OpenError::NoSuchDevice;
    QTest::newRow("busy") << "COM5" << OpenError::Busy << false << OpenError::Busy;
    QTest::newRow("permission") << "COM5" << OpenError::PermissionDenied << false << OpenError::PermissionDenied;
    QTest::newRow("settings refused") << "COM5" << OpenError::None << true << OpenError::SettingsRefused;
    QTest::newRow("no number") << "Scanning" << OpenError::None << false << OpenError::NoSuchDevice;
}

void LineSettingsTest::failedOpenLeavesThePortClosed()
{
    QFETCH(QString, port);
    QFETCH(OpenError, portError);
    QFETCH(bool, refuse);
    QFETCH(OpenError, reported);

    FakeSerialDriver driver;
    auto line = driver.addPort(5);
    line->setOpenError(portError);
    line->setRefuseConfigure(refuse);
    TCom com(driver);
    LineOpenRequest r = request(port, "9600", "E-7-1");
    // Power with DTR is requested so the test can show that a failed open never raises DTR and
    // leaves the power text empty.
    r.powerEnabled = true;
    r.dtr = true;
    const LineOpenResult result = openMainPort(com, r);
    QVERIFY(!result.opened);
    QVERIFY(!com.comStatus());
    QVERIFY(!line->isOpen());
    QCOMPARE(result.error, reported);
    QVERIFY(!result.errorDetail.isEmpty());
    QCOMPARE(portOpenText(r, result), QStringLiteral("Port Closed"));
    QVERIFY(result.powerText.isEmpty());
    QVERIFY(!line->events().contains(QStringLiteral("DTR on")));
}

void LineSettingsTest::portTextWithoutNumberClosesAnOpenPort()
{
    FakeSerialDriver driver;
    auto line = driver.addPort(1);
    TCom com(driver);
    QVERIFY(openMainPort(com, request("COM1", "9600", "N-8-1")).opened);
    // Scanning names no port, so the open fails and closes COM1 instead of leaving it open.
    const LineOpenResult result = openMainPort(com, request("Scanning", "9600", "N-8-1"));
    QVERIFY(!result.opened);
    QVERIFY(!line->isOpen());
    QCOMPARE(result.settings.port, 1);   // the number in use stays as it was
}

void LineSettingsTest::failureHints_data()
{
    QTest::addColumn<OpenError>("error");
    QTest::addColumn<QString>("expected");   // a phrase the hint must carry

    QTest::newRow("absent") << OpenError::NoSuchDevice << "COM4: no such device";
    QTest::newRow("busy") << OpenError::Busy << "COM4 is held by another program";
    // The permission hint carries the group command and the advice to log in again.
    QTest::newRow("permission") << OpenError::PermissionDenied << "sudo usermod -aG dialout $USER), then log in again";
    QTest::newRow("refused") << OpenError::SettingsRefused << "COM4 refused the line settings";
    QTest::newRow("other") << OpenError::Other << "COM4 could not be opened";
}

void LineSettingsTest::failureHints()
{
    QFETCH(OpenError, error);
    QFETCH(QString, expected);
    // Every kind of failure gets a hint that names the port and carries the detail in parentheses,
    // while OpenError::None with no detail gives an empty hint.
    const QString hint = openFailureHint(QStringLiteral("COM4"), error, QStringLiteral("/dev/ttyUSB0: why"));
    QVERIFY2(hint.contains(expected), qPrintable(hint));
    QVERIFY2(hint.contains(QLatin1String("(/dev/ttyUSB0: why)")), qPrintable(hint));
    QVERIFY(openFailureHint(QStringLiteral("COM4"), OpenError::None, QString()).isEmpty());
}

void LineSettingsTest::quietReopenFromTheCodes()
{
    FakeSerialDriver driver;
    auto line = driver.addPort(2);
    TCom com(driver);
    LineSettings s;
    s.port = 2;
    s.baudCode = 6;
    s.flowCode = 2;
    s.dataBitsCode = 0;
    s.stopBitsCode = 1;
    s.parityCode = 1;
    // The codes stand for 19200 baud, CTS/RTS flow, 7 data bits, 2 stop bits and even parity; the
    // open returns 0, leaves DTR off and turns RTS on.
    QCOMPARE(openPortFromSettings(com, s), 0);
    QCOMPARE(line->config(), (LineConfig{19200, 7, Parity::Even, 2, FlowMode::CtsRts}));
    QCOMPARE(line->events(), (QStringList{"open", "configure", "DTR off", "RTS on"}));

    // Once the driver refuses the configuration, the same codes return -3 instead of 0.
    line->setRefuseConfigure(true);
    QCOMPARE(openPortFromSettings(com, s), -3);
    QVERIFY(com.comStatus());   // left for the caller to close
}

// Runs the tests under a core application, without a GUI.
QTEST_GUILESS_MAIN(LineSettingsTest)
#include "tst_linesettings.moc"
