// SPDX-License-Identifier: GPL-3.0-or-later
#include "updater/threadedprogramminglink.h"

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

ThreadedProgrammingLink::~ThreadedProgrammingLink() = default;

bool ThreadedProgrammingLink::openPort(int comNumber, int rate)
{
    return m_port->OpenPort(comNumber, rate);
}

void ThreadedProgrammingLink::closePort()
{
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
