// SPDX-License-Identifier: GPL-3.0-or-later
// The firmware folder's listing job: what it hands over, and that only the newest listing
// is handed over.

#include "testfiles.h"
#include "updater/firmwarelisting.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

class TestFirmwareListing : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A listing lands on the receiver's thread only while it is the newest: one superseded
    // before it ran, or after it was posted, or a mailbox closed delivers nothing. A pipe named
    // like firmware is left out, and opening it would hold the job for ever.
    void listingLandsOnlyWhenNewest()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath("new.hex"), ":00000001FF\n");
        writeFile(dir.filePath("old.hex"), ":00000001FF\n");
        for (const auto &[name, day] : {std::pair{"new.hex", 3}, std::pair{"old.hex", 1}}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(QDateTime(QDate(2006, 5, day), QTime(9, 5)), QFileDevice::FileModificationTime));
        }
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe.hex")).constData(), 0600), 0);

        QObject receiver;
        QList<FirmwareFolder::Listing> landed;
        auto box = std::make_shared<FirmwareFolder::ListingMailbox>(
            &receiver, [&](FirmwareFolder::Listing listing) { landed.append(std::move(listing)); });
        const quint64 first = box->supersede();
        const quint64 second = box->supersede();
        FirmwareFolder::runListing(box, first, dir.path());
        QCoreApplication::processEvents();
        QVERIFY(landed.isEmpty());

        FirmwareFolder::runListing(box, second, dir.path());
        QVERIFY(landed.isEmpty());   // posted, not called
        QCoreApplication::processEvents();
        QCOMPARE(landed.size(), 1);
        const FirmwareFolder::Listing &listing = landed.constFirst();
        QCOMPARE(listing.folder, dir.path());
        QCOMPARE(listing.names, (QStringList{"new.hex", "old.hex"}));
        QCOMPARE(listing.rows.size(), 2);
        QCOMPARE(listing.rows.at(0).name, QStringLiteral("new.hex"));
        QCOMPARE(listing.rows.at(0).date, QStringLiteral("05/03/2006 09:05 AM"));
        QCOMPARE(listing.rows.at(1).date, QStringLiteral("05/01/2006 09:05 AM"));

        FirmwareFolder::runListing(box, box->supersede(), dir.path());
        box->supersede();
        QCoreApplication::processEvents();
        QCOMPARE(landed.size(), 1);

        const quint64 last = box->supersede();
        box->close();
        FirmwareFolder::runListing(box, last, dir.path());
        QCoreApplication::processEvents();
        QCOMPARE(landed.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestFirmwareListing)
#include "tst_firmwarelisting.moc"
