// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

// JUnit XML for a bench's test report: one test suite, one test case per check.
struct JunitCase
{
    QString name;        // the check: "RELAY 3 ON", "step 4 [4]", "line 17"
    QString className;   // what it belongs to: the sequence file, the firmware file
    bool passed = true;
    QString failure;     // why it failed, for a failed case
    QString output;      // the step and what it sent and got, as system-out
    double seconds = 0;
};

// Writes the report to path (atomically); false, with error set, when it cannot.
bool writeJunit(const QString &path, const QString &suiteName, const QList<JunitCase> &cases, double seconds,
                QString &error);
