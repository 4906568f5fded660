// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class OperatorPrompt;

// Saving a trend as CSV, as the console saves the operator's other files: a save chooser
// ("Save Trend"), the question before an existing file is replaced (its backup kept
// beside it), and the file written whole or not at all.
namespace TrendExport {

inline constexpr const char *ChooserTitle = "Save Trend";

// folder: where the chooser starts, and afterwards the folder of the file saved.
// content is made only once a file was chosen and may be replaced. Returns the path
// written; empty when the operator cancelled, said No, or the write failed (then he was
// told why).
QString save(OperatorPrompt &prompt, QString &folder, const QString &fileName,
             const std::function<QByteArray()> &content);

} // namespace TrendExport
