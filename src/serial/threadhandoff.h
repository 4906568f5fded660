// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <chrono>
#include <functional>

class QThread;

// How the device layer's threads reach the thread that owns a port, and how that thread
// lets them go. Shared by the line thread of the main port and the workers of the
// threaded port.

// Runs fn on receiver's thread, queued behind what is already there. Qt's event queue hands
// the call over under Qt's own lock, which a thread checker cannot see when Qt was not built
// for one; a lock of ours is held around the post and taken on arrival before fn runs, so
// the hand-off is an order the checker sees as well. Uncontended, it costs next to nothing.
// The caller keeps receiver alive until the post has been made.
void handOff(QObject *receiver, std::function<void()> fn);

// Runs work on Qt's global thread pool, handed over as handOff hands a call over: Qt's pool
// queues it under Qt's lock, so a lock of ours is held while it is queued and taken on the
// pool thread before work runs.
void startOnPool(std::function<void()> work);

// Waits up to bound for thread to end. False, after saying so on the error log, when it did
// not: the caller then leaves the thread and whatever it uses alive (destroying a running
// QThread aborts; closing a descriptor under it could hand the number to another file).
bool joinWithin(QThread &thread, std::chrono::milliseconds bound, const char *what);
