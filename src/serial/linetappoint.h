// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "serial/linetap.h"

#include <QString>

#include <memory>

// One line's way to its observer: the tap and the names it reports the line under. Empty
// (no tap) where nobody observes; every call is then nothing. Copied into the threads that
// touch the line, so each holds what it needs without asking anyone.
struct LineTapPoint
{
    std::shared_ptr<LineTap> tap;
    QString portName;
    QString location;

    void bytes(LineDirection direction, const char *data, qint64 size) const
    {
        if (tap && size > 0)
            tap->bytes(portName, location, direction, data, size);
    }
    void event(LineEvent event, const QString &detail = {}, qint32 rate = 0) const
    {
        if (tap)
            tap->event(portName, location, event, detail, rate);
    }
};
