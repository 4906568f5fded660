// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "workspace/operatorprompt.h"

#include <QStringList>

#include <functional>

// The engines' boxes without a person: a message is written to standard error, a question
// is answered No (or Cancel) at once and said so, so nothing waits for a key. What was asked
// is kept, so the command can tell "the engine refused" from "the engine ran".
class CliPrompt : public OperatorPrompt
{
public:
    explicit CliPrompt(std::function<void(const QString &)> say) : m_say(std::move(say)) {}

    void showMessage(const QString &title, const QString &text) override;
    Answer ask(const QString &title, const QString &text, bool withCancel) override;
    bool confirm(const QString &title, const QString &text) override;
    Answer askDefaultNo(const QString &title, const QString &text) override;

    // Every box shown or question asked, as "title: text".
    const QStringList &shown() const { return m_shown; }
    bool askedAnything() const { return m_asked; }

private:
    void say(const QString &title, const QString &text, const QString &answer);

    std::function<void(const QString &)> m_say;
    QStringList m_shown;
    bool m_asked = false;
};
