// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cliprompt.h"

void CliPrompt::say(const QString &title, const QString &text, const QString &answer)
{
    // Blank lines and line breaks become single spaces, so each box is one output line. m_shown
    // keeps the line without the answer note added below.
    QString line = title + QStringLiteral(": ") + QString(text).replace(QLatin1String("\n\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
    m_shown << line;
    if (!answer.isEmpty())
        line += QStringLiteral(" [answered %1: iovantor-cli asks nothing]").arg(answer);
    if (m_say)
        m_say(line);
}

void CliPrompt::showMessage(const QString &title, const QString &text)
{
    say(title, text, QString());
}

// Answers at once without waiting: Cancel when the question offers it, else No. m_asked lets the
// command tell "the engine refused" from "the engine ran".
OperatorPrompt::Answer CliPrompt::ask(const QString &title, const QString &text, bool withCancel)
{
    m_asked = true;
    say(title, text, withCancel ? QStringLiteral("Cancel") : QStringLiteral("No"));
    return withCancel ? Answer::Cancel : Answer::No;
}

bool CliPrompt::confirm(const QString &title, const QString &text)
{
    m_asked = true;
    say(title, text, QStringLiteral("Cancel"));
    // Always declines, reported to the operator as Cancel.
    return false;
}

OperatorPrompt::Answer CliPrompt::askDefaultNo(const QString &title, const QString &text)
{
    m_asked = true;
    say(title, text, QStringLiteral("No"));
    return Answer::No;
}
