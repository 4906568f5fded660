// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/userfile.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace UserFile {

namespace {

QString notRegular(const QString &path)
{
    return QStringLiteral("%1 is not a regular file (a folder, a named pipe or a device), so it is not opened")
        .arg(path);
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

#ifdef Q_OS_UNIX
// Opens with O_NONBLOCK, so that a named pipe put in the file's place cannot make the open
// wait for its other end, and takes the descriptor only when it is a regular file. For a
// regular file O_NONBLOCK changes nothing; it is cleared all the same.
// The descriptor of a regular file opened with flags and O_NONBLOCK, its status in info;
// -1 with the reason in error for anything else.
int openRegular(const QString &path, int flags, struct stat &info, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    do {
        fd = ::open(name.constData(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // A pipe opened for writing with no reader fails with ENXIO: not a regular file.
        setError(error, errno == ENXIO ? notRegular(path) : QStringLiteral("%1: %2").arg(path, qt_error_string(errno)));
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        setError(error, notRegular(path));
        return -1;
    }
    return fd;
}

bool openDescriptor(QFile &file, const QString &path, int flags, QIODevice::OpenMode mode, QString *error)
{
    struct stat info {};
    const int fd = openRegular(path, flags, info, error);
    if (fd < 0)
        return false;
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0)
        (void)::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        setError(error, QStringLiteral("%1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}
#endif

} // namespace

bool isRegular(const QString &path)
{
    return QFileInfo(path).isFile();
}

bool openForReading(QFile &file, const QString &path, QString *error)
{
    // Looked at before anything is opened: opening a device can act on it (a serial port
    // raises its control lines).
    const QFileInfo info(path);
    if (!info.exists()) {
        setError(error, QStringLiteral("%1 does not exist").arg(path));
        return false;
    }
    if (!info.isFile()) {
        setError(error, notRegular(path));
        return false;
    }
#ifdef Q_OS_UNIX
    return openDescriptor(file, path, O_RDONLY, QIODevice::ReadOnly, error);
#else
    file.setFileName(path);
    if (file.open(QIODevice::ReadOnly))
        return true;
    setError(error, QStringLiteral("%1: %2").arg(path, file.errorString()));
    return false;
#endif
}

Stamp readableLastModified(const QString &path)
{
    Stamp stamp;
#ifdef Q_OS_UNIX
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return stamp;
    stamp.regular = true;
    const int fd = openRegular(path, O_RDONLY, info, nullptr);
    if (fd < 0)
        return stamp;
    ::close(fd);
    // In UTC: comparing local times converts each one through the time zone again.
    stamp.lastModified =
        QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000, Qt::UTC);
#else
    const QFileInfo info(path);
    stamp.regular = info.isFile();
    if (QFile file; stamp.regular && openForReading(file, path))
        stamp.lastModified = info.lastModified().toUTC();
#endif
    return stamp;
}

std::optional<QByteArray> readAll(const QString &path, QString *error)
{
    QFile file;
    if (!openForReading(file, path, error))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setError(error, QStringLiteral("%1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    return bytes;
}

bool openForWriting(QFile &file, const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        setError(error, notRegular(path));
        return false;
    }
#ifdef Q_OS_UNIX
    // The descriptor is emptied by its own open, so the file is opened on it without Truncate.
    return openDescriptor(file, path, O_WRONLY | O_CREAT | O_TRUNC, QIODevice::WriteOnly, error);
#else
    file.setFileName(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return true;
    setError(error, QStringLiteral("%1: %2").arg(path, file.errorString()));
    return false;
#endif
}

} // namespace UserFile
