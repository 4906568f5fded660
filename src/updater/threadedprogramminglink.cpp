// SPDX-License-Identifier: GPL-3.0-or-later
#include "updater/threadedprogramminglink.h"

#include <utility>

ThreadedProgrammingLink::ThreadedProgrammingLink(TSIODeviceOpener devices, TSIOCommPort::ErrorReporter reporter,
                                                 QObject *parent)
    : ProgrammingLink(parent), m_port(std::make_unique<TSIOCommPort>(std::move(devices)))
{
    m_port->setErrorReporter(std::move(reporter));
    // The bytes come with the port's signal: nothing is left in its receive text to take.
    m_port->setKeepsReceiveText(false);
    connect(m_port.get(), &TSIOCommPort::bytesReceived, this, &ProgrammingLink::received);
    // The reader has ended with the device: nothing more can come, and the updater decides
    // what the loss means for the command that runs.
    connect(m_port.get(), &TSIOCommPort::lineLost, this, &ProgrammingLink::lineLost);
}

ThreadedProgrammingLink::~ThreadedProgrammingLink()
{
    abandonOpen();
}

bool ThreadedProgrammingLink::openPort(int comNumber, int rate)
{
    abandonOpen();
    return m_port->OpenPort(comNumber, rate);
}

void ThreadedProgrammingLink::startOpen(int comNumber, int rate)
{
    abandonOpen();
    m_port->ClosePort();
    m_opening = TSIOOpenJob::start(m_port->opener(), comNumber, this,
                                   [this, comNumber, rate](TSIOCommPort::OpenedDevice opened) {
                                       m_opening.reset();
                                       Q_EMIT openFinished(m_port->adoptDevice(comNumber, rate, std::move(opened)));
                                   });
}

void ThreadedProgrammingLink::abandonOpen()
{
    if (m_opening)
        std::exchange(m_opening, {})->cancel();
}

void ThreadedProgrammingLink::closePort()
{
    abandonOpen();
    m_port->ClosePort();
}

bool ThreadedProgrammingLink::isOpen() const
{
    return m_port->isOpen();
}

void ThreadedProgrammingLink::sendBytes(const QByteArray &bytes)
{
    m_port->SendBytes(bytes);
}

QString ThreadedProgrammingLink::deviceLocation() const
{
    return m_port->location();
}
