// SPDX-License-Identifier: GPL-3.0-or-later
#include "updater/firmwarelisting.h"

#include "serial/threadhandoff.h"

#include "updater/firmwarefolder.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>

namespace FirmwareFolder {

ListingMailbox::ListingMailbox(QObject *receiver, Deliver deliver)
    : m_receiver(receiver), m_deliver(std::move(deliver))
{
}

quint64 ListingMailbox::supersede()
{
    return ++m_latest;
}

void ListingMailbox::close()
{
    supersede();
    const std::lock_guard guard(m_lock);
    m_receiver = nullptr;
}

void ListingMailbox::deliver(quint64 job, Listing listing)
{
    // Held while posting, so the receiver cannot go between the test and the post; a posted
    // call dies with its receiver.
    const std::lock_guard guard(m_lock);
    if (!m_receiver || superseded(job))
        return;
    // handOff orders the post and its arrival for a thread checker too, as Qt's own lock
    // around its event queue cannot be seen by one.
    handOff(m_receiver, [self = shared_from_this(), job, listing = std::move(listing)]() mutable {
        // A newer listing may have begun since the post.
        if (!self->superseded(job))
            self->m_deliver(std::move(listing));
    });
}

namespace {

// Files stamped between two looks at whether the job is still wanted.
constexpr qsizetype StampChunk = 256;

} // namespace

void runListing(const std::shared_ptr<ListingMailbox> &box, quint64 job, const QString &folder)
{
    Listing listing;
    listing.folder = folder;
    listing.names = hexFileNames(folder);   // regular files only: a pipe is never opened
    QList<Row> stamped;
    stamped.reserve(listing.names.size());
    for (qsizetype at = 0; at < listing.names.size(); at += StampChunk) {
        if (box->superseded(job))
            return;
        stamped.append(stampedRows(folder, listing.names.mid(at, StampChunk)));
    }
    const QList<Row> rows = newestFirst(stamped);
    // Rows of one age stand together; their date text is made once.
    listing.rows.reserve(rows.size());
    QString date;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        if (i == 0 || row.stamp != rows.at(i - 1).stamp)
            date = stampText(row.stamp);
        listing.rows.append({row.name, date});
    }
    box->deliver(job, std::move(listing));
}

} // namespace FirmwareFolder
