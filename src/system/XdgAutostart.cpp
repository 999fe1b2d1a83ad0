// XDG autostart desktop entries: the folder, writing an entry, and reading back the program it starts.
#include "system/XdgAutostart.h"

#include "BuildConfig.h"

#include <QDir>
#include <QStringList>
#include <optional>

namespace memvela {

namespace {

// The string escapes of a desktop entry value; they apply before the Exec quoting rules.
QString escapeValue(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString unescapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        switch (value[i + 1].unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        default:
            out += c;
            continue; // unknown escape: keep the backslash, read the next char as usual
        }
        ++i;
    }
    return out;
}

// Splits an (unescaped) Exec value into arguments; nullopt when a quote is left open.
std::optional<QStringList> splitExec(const QString& exec)
{
    QStringList args;
    QString current;
    bool inArg = false;
    bool inQuote = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (inQuote) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size() &&
                QStringLiteral("\"`$\\").contains(exec[i + 1])) {
                current += exec[++i];
            } else if (c == QLatin1Char('"')) {
                inQuote = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inArg)
                args += current;
            current.clear();
            inArg = false;
        } else {
            inArg = true;
            if (c == QLatin1Char('"'))
                inQuote = true;
            else
                current += c;
        }
    }
    if (inQuote)
        return std::nullopt;
    if (inArg)
        args += current;
    // Field codes are expanded after unquoting; of them only the literal percent concerns a path.
    for (QString& arg : args)
        arg.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return args;
}

} // namespace

QString AutostartDir()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

QString QuoteExecProgram(const QString& program)
{
    // Always quoted: then no reserved character outside quotes needs thought. Inside quotes the four
    // characters " ` $ \ take a backslash, and a literal percent is doubled so no field code is seen.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : program) {
        if (QStringLiteral("\"`$\\").contains(c))
            quoted += QLatin1Char('\\');
        quoted += c;
        if (c == QLatin1Char('%'))
            quoted += c;
    }
    quoted += QLatin1Char('"');
    // GLib looks the first argument up as written, before "%%" becomes "%", and then refuses the whole
    // entry; behind env the program is an ordinary argument.
    if (program.contains(QLatin1Char('%')))
        quoted.prepend(QStringLiteral("env "));
    return escapeValue(quoted);
}

QByteArray AutostartEntryText(const QString& name, const QString& program)
{
    // The icon by its theme name, so that the session shows the installed one; the comment says why the
    // entry is there to someone who finds it in the session's start-up list.
    const QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=") + escapeValue(name) +
                         QStringLiteral("\nComment=Count the days to birthdays, anniversaries and festivals"
                                        "\nComment[zh_CN]=记住生日、纪念日和节日，按公历或农历数算天数"
                                        "\nIcon=") +
                         QString::fromLatin1(kDesktopFileId) + QStringLiteral("\nExec=") +
                         QuoteExecProgram(program) + QLatin1Char('\n');
    return text.toUtf8();
}

QString ProgramFromAutostartEntry(const QByteArray& content)
{
    const QStringList lines = QString::fromUtf8(content).split(QLatin1Char('\n'));
    bool inMainGroup = false;
    std::optional<QString> exec;
    bool hidden = false;
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        if (trimmed.startsWith(QLatin1Char('['))) {
            inMainGroup = trimmed == QStringLiteral("[Desktop Entry]");
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inMainGroup || eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1);
        while (!value.isEmpty() && value.front().isSpace())
            value.remove(0, 1);
        if (key == QStringLiteral("Exec") && !exec)
            exec = unescapeValue(value);
        else if (key == QStringLiteral("Hidden"))
            hidden = value.trimmed() == QStringLiteral("true");
    }
    if (hidden || !exec)
        return {};
    const std::optional<QStringList> args = splitExec(*exec);
    if (args && args->size() == 1)
        return args->front();
    if (args && args->size() == 2 && args->front() == QStringLiteral("env"))
        return args->back();
    if (args && args->isEmpty())
        return {};
    return exec->trimmed();
}

} // namespace memvela
