// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/clioptions.h"

#include <QRegularExpression>

// Walks the words once: a word is plain unless it starts with "--" and no "--" has been seen yet.
// For example, ["--baud", "9600", "seq.txt"] gives values {baud: 9600} and plain [seq.txt]. Errors
// stop at the first bad word, and nothing parsed so far is returned.
std::optional<ParsedArguments> parseArguments(const QStringList &args, const QList<OptionSpec> &specs, QString &error)
{
    ParsedArguments parsed;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &word = args.at(i);
        if (optionsEnded || !word.startsWith(QLatin1String("--"))) {
            // A single-dash word such as "-v" is refused rather than taken as a file. "-" alone
            // stays plain, and after "--" even "-v" is plain.
            if (!optionsEnded && word.startsWith(QLatin1Char('-')) && word != QLatin1String("-")) {
                error = QStringLiteral("unknown option %1").arg(word);
                return std::nullopt;
            }
            parsed.plain << word;
            continue;
        }
        if (word == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        QString name = word.mid(2);
        std::optional<QString> inlineValue;
        // Splits at the first '=', so "--comment==" gives name "comment" and value "=", and
        // "--escape=" gives an empty value.
        if (const qsizetype eq = name.indexOf(QLatin1Char('=')); eq >= 0) {
            inlineValue = name.mid(eq + 1);
            name = name.left(eq);
        }
        const auto spec = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec &s) { return s.name == name; });
        if (spec == specs.end()) {
            error = QStringLiteral("unknown option --%1").arg(name);
            return std::nullopt;
        }
        if (!spec->takesValue) {
            if (inlineValue) {
                error = QStringLiteral("--%1 takes no value").arg(name);
                return std::nullopt;
            }
            parsed.flags << name;
            continue;
        }
        if (inlineValue) {
            parsed.values.insert(name, *inlineValue);
        } else if (i + 1 < args.size()) {
            // The next word is taken whatever it looks like: "--junit --passes" sets junit to
            // "--passes".
            parsed.values.insert(name, args.at(++i));
        } else {
            error = QStringLiteral("--%1 needs a value").arg(name);
            return std::nullopt;
        }
    }
    return parsed;
}

std::optional<int> parseAddress(const QString &text)
{
    // The pattern allows only one or two hex digits, so the toInt below cannot fail and stays
    // within 0..255. For example, "1F" gives 31.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{1,2}$"));
    if (!hex.match(text).hasMatch())
        return std::nullopt;
    return text.toInt(nullptr, 16);
}

std::optional<std::pair<int, int>> parseAddressRange(const QString &text)
{
    // "10-1F" gives (16, 31) and "05" gives (5, 5). An empty part fails parseAddress, so "", "-1F"
    // and "10-" are refused, as is "1F-10", whose first is above its last.
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() > 2)
        return std::nullopt;
    const std::optional<int> first = parseAddress(parts.at(0));
    const std::optional<int> last = parts.size() == 2 ? parseAddress(parts.at(1)) : first;
    if (!first || !last || *first > *last)
        return std::nullopt;
    return std::pair{*first, *last};
}

std::optional<int> parseWhole(const QString &text, int low, int high)
{
    // Nine digits at most keeps the value under 1e9, so toInt cannot overflow. No sign is
    // accepted, so negative text never reaches the range check.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,9}$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    const int n = text.toInt();
    if (n < low || n > high)
        return std::nullopt;
    return n;
}

QString escapedForTerminal(const QByteArray &bytes)
{
    QString out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        switch (b) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            // Bytes 0x7F and up, and controls other than CR, LF and tab, become two upper-case hex
            // digits: 0x05 gives "\x05" and 0xFF gives "\xFF".
            if (b >= 0x20 && b < 0x7F)
                out += QLatin1Char(c);
            else
                out += QStringLiteral("\\x") + QString::number(b, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        }
    }
    return out;
}
