// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal/terminallog.h"

#include "settings/userfile.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

bool TerminalLog::start(const QString &path, QString *error)
{
    stop();
    // Only a regular file is created or emptied: a pipe would hold the open until a reader
    // comes and every later write once it is full, a device is no log.
    if (UserFile::openForWriting(m_file, path, error)) {
        m_path = path;
        return true;
    }
    m_path.clear();
    return false;
}

void TerminalLog::stop()
{
    if (m_file.isOpen())
        m_file.close();
}

void TerminalLog::write(const QByteArray &bytes)
{
    if (!m_file.isOpen())
        return;
    const char *from = bytes.constData();
    const char *const end = from + bytes.size();
    const char *lineFeed = static_cast<const char *>(std::memchr(from, '\n', size_t(bytes.size())));
    if (!lineFeed) {
        m_file.write(bytes);
        return;
    }
    // Each LF goes out as CR LF; the text between them is copied whole.
    QByteArray text(bytes.size() + bytes.count('\n'), Qt::Uninitialized);
    char *out = text.data();
    while (lineFeed) {
        out = std::copy(from, lineFeed, out);
        *out++ = '\r';
        *out++ = '\n';
        from = lineFeed + 1;
        lineFeed = static_cast<const char *>(std::memchr(from, '\n', size_t(end - from)));
    }
    std::copy(from, end, out);
    m_file.write(text);
}

void TerminalLog::flush()
{
    if (m_file.isOpen())
        m_file.flush();
}

QString TerminalLog::folderOf(const QString &drive, const QString &dir)
{
    QString folder = drive + dir;
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QFileInfo(folder).isDir() ? folder : QString();
}

TerminalLog::Location TerminalLog::locationOf(const QString &path)
{
    QString folder = QFileInfo(path).absolutePath();
    Location location;
    if (folder.size() >= 2 && folder.at(1) == QLatin1Char(':')) {
        location.drive = folder.left(2);
        folder = folder.mid(2);
    }
    if (!folder.startsWith(QLatin1Char('/')))
        folder.prepend(QLatin1Char('/'));
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    location.dir = QDir::toNativeSeparators(folder);
    return location;
}
