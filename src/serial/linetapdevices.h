// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serial/linetap.h"
#include "serial/serialdevice.h"
#include "serial/tsiodevice.h"

#include <memory>

// The devices of both ports, shown to a LineTap: every chunk read or written, each open,
// failed open, close and loss, and each change of rate, settings or control lines. The
// drivers and openers wrapped here work as before; the wrapping only reports.
//
// The threaded port's reader and writer use the device's descriptor directly; they
// report their chunks through the device's tapPoint().

// Every device the driver opens reports to tap; null tap gives the driver back unwrapped.
std::unique_ptr<SerialDriver> tapSerialDriver(std::unique_ptr<SerialDriver> driver, std::shared_ptr<LineTap> tap);
TSIODeviceOpener tapTSIODevices(TSIODeviceOpener opener, std::shared_ptr<LineTap> tap);

// "9600 8N1, no flow control"
QString describeLine(const LineConfig &config);
