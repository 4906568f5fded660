// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The command line of iovantor-cli: a subcommand, then options ("--name value",
// "--name=value" or a flag "--name") and plain arguments, in any order. "-" alone is a
// plain argument (standard input); "--" ends the options.

// The exit statuses a bench script tests.
enum ExitStatus : int {
    ExitPassed = 0,        // everything passed
    ExitFailed = 1,        // a check failed, or the download was not fully acknowledged
    ExitUsage = 2,         // a usage or file error; the message names the option or the line
    ExitPortTrouble = 3,   // the port could not be opened or went away
};

struct OptionSpec
{
    QString name;          // without the dashes
    bool takesValue = true;
};

struct ParsedArguments
{
    QMap<QString, QString> values;   // options with a value: the last one given wins
    QStringList flags;
    QStringList plain;

    bool has(const QString &name) const { return values.contains(name) || flags.contains(name); }
    QString value(const QString &name, const QString &def = QString()) const { return values.value(name, def); }
};

// Parses args (the words after the subcommand). On an unknown option, a missing value, or a
// value given to a flag: nullopt, and error names the option.
std::optional<ParsedArguments> parseArguments(const QStringList &args, const QList<OptionSpec> &specs, QString &error);

// "00-FF", "05", "10-1F": two addresses, first not above last, each one or two hex digits.
std::optional<std::pair<int, int>> parseAddressRange(const QString &text);
// One or two hex digits: 0x00..0xFF.
std::optional<int> parseAddress(const QString &text);
// A whole number in [low, high] (decimal, nothing else).
std::optional<int> parseWhole(const QString &text, int low, int high);

// Bytes as a terminal can show them: printable ASCII as it is, a backslash doubled, a
// double quote escaped, CR, LF and tab as \r \n \t, every other byte as \xNN.
QString escapedForTerminal(const QByteArray &bytes);
