// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

// A firmware folder listed away from the user-interface thread: the directory read and the
// stat of every file take long enough on a big folder to stall the window.
namespace FirmwareFolder {

// One row of the file grid as it is shown.
struct GridRow
{
    QString name;
    QString date;   // empty when the file has no stamp
};

// A folder's firmware files as the panel shows them: the names in the folder listing's order
// (the hidden file list) and the grid's rows, newest first with their date texts.
struct Listing
{
    QString folder;
    QStringList names;
    QList<GridRow> rows;
};

// Where listing jobs hand their results. Each new listing supersedes the older ones: an older
// job stops at its next check and its result is dropped, also when it has been posted already.
// The receiving side closes the mailbox before it goes, so a job still running delivers to
// nothing and nobody has to wait for it.
class ListingMailbox : public std::enable_shared_from_this<ListingMailbox>
{
public:
    using Deliver = std::function<void(Listing)>;

    // deliver runs on receiver's thread, only for the newest listing.
    ListingMailbox(QObject *receiver, Deliver deliver);

    // The number of a new listing, which supersedes every older one.
    quint64 supersede();
    // Nothing is delivered any more; every running job is superseded.
    void close();

    bool superseded(quint64 job) const { return job != m_latest.load(); }
    // Posts the listing to the receiver, unless the job has been superseded or the mailbox closed.
    void deliver(quint64 job, Listing listing);

private:
    std::atomic<quint64> m_latest{0};
    std::mutex m_lock;
    QObject *m_receiver = nullptr;   // guarded by m_lock; none once closed
    Deliver m_deliver;               // called on the receiver's thread only
};

// The job, on a worker thread: lists folder and delivers it as job to box; it touches no
// widget and gives up, delivering nothing, once superseded.
void runListing(const std::shared_ptr<ListingMailbox> &box, quint64 job, const QString &folder);

} // namespace FirmwareFolder
