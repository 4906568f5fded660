// SPDX-License-Identifier: GPL-3.0-or-later
#include "trends/trendexport.h"

#include "workspace/filereplace.h"
#include "workspace/operatorprompt.h"

#include <QFileInfo>

namespace TrendExport {

// The path written, or empty when the chooser was cancelled, the overwrite was refused or the
// write failed.
QString save(OperatorPrompt &prompt, QString &folder, const QString &fileName,
             const std::function<QByteArray()> &content)
{
    OperatorPrompt::FileChoice choice;
    choice.title = QString::fromLatin1(ChooserTitle);
    choice.folder = folder;
    choice.fileName = fileName;
    choice.filter = QStringLiteral("CSV files (*.csv *.CSV);;All files (*)");
    QString path = prompt.chooseSaveFile(choice);
    if (path.isEmpty())
        return {};
    // The suffix is added before the overwrite question, so the question is about the file that
    // will really be written.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    if (!FileReplace::confirmOverwrite(prompt, path))
        return {};
    // The folder is updated before the write, so even after a failed write the next chooser opens
    // in the folder just chosen.
    folder = QFileInfo(path).absolutePath();
    // content() runs only here, after a path was chosen and any replacement agreed to.
    const FileReplace::Result written = FileReplace::writeWithBackup(path, content());
    if (!written.ok) {
        prompt.showMessage(QString::fromLatin1(ChooserTitle), written.error);
        return {};
    }
    return path;
}

} // namespace TrendExport
