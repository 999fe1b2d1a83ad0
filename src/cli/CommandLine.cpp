// The command line: --help, --version, --data FILE, the exchange options, and Qt's own window-system
// options passed through. Its texts are English, or Chinese under a Chinese locale.
#include "cli/CommandLine.h"

#include "BuildConfig.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QTranslator>

#include <algorithm>
#include <climits>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>

#include <shellapi.h>
#endif

namespace memvela {

namespace {

// QApplication reads these itself, and the session manager restarts programs with -session; refusing
// them would make such a start fail.
const char* const kQtValueOptions[] = {
    "platform",   "platformpluginpath", "platformtheme", "plugin",       "session", "display",     "style",
    "stylesheet", "qwindowgeometry",    "geometry",      "qwindowtitle", "title",   "qwindowicon", "icon",
    "name"};
const char* const kQtFlagOptions[] = {"reverse", "widgetcount"};

// Messages name the program as people type it, not by the path it was started with.
const QString kProgram = QStringLiteral("memvela");

constexpr char kContext[] = "memvela::CommandLine";

// The parse runs before any application object exists, when QCoreApplication::installTranslator cannot
// work yet: the texts go through a translator of their own.
// The translation is read at the first text asked for: a command line that parses needs none.
class Texts {
public:
    explicit Texts(const QLocale& locale) : m_chinese(locale.language() == QLocale::Chinese) {}

    QString operator()(const char* source) const
    {
        if (m_chinese && !m_tried) {
            m_tried = true;
            m_loaded = m_translator.load(QStringLiteral(":/i18n/memvela_zh_CN.qm"));
        }
        const QString text = m_loaded ? m_translator.translate(kContext, source) : QString();
        return text.isEmpty() ? QString::fromUtf8(source) : text;
    }
    QString operator()(const QString& source) const { return (*this)(source.toUtf8().constData()); }

private:
    const bool m_chinese;
    mutable QTranslator m_translator;
    mutable bool m_tried = false;
    mutable bool m_loaded = false;
};

// East Asian wide characters take two columns of a terminal; so do the quotation marks of Chinese
// text in a Chinese console, which draws them full width.
bool IsWide(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x2018 || u == 0x2019 || u == 0x201C || u == 0x201D || (u >= 0x1100 && u <= 0x115F) ||
           (u >= 0x2E80 && u <= 0xA4CF && u != 0x303F) || (u >= 0xAC00 && u <= 0xD7A3) ||
           (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
           (u >= 0xFFE0 && u <= 0xFFE6);
}

int Columns(QStringView text)
{
    int columns = 0;
    for (const QChar c : text)
        columns += IsWide(c) ? 2 : 1;
    return columns;
}

// Lines of at most `width` columns. Lines break at spaces, after the punctuation that closes a phrase
// and before the one that opens it: Chinese marks no words, and a break between any two characters
// splits some (多少/天). A phrase wider than a line breaks between characters after all, never before
// the punctuation that may not begin a line.
QStringList Wrap(const QString& text, int width)
{
    static const QString noLineStart = QStringLiteral("，。、；：！？）」』》”’,.;:!?)");
    static const QString phraseEnd = QStringLiteral("，。、；：！？）」』》”’");
    static const QString phraseStart = QStringLiteral("（「『《“‘");
    struct Piece {
        QString text;
        bool spaceBefore;
    };
    std::vector<Piece> pieces;
    bool space = false;
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] == u' ') {
            space = true;
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < text.size() && text[end] != u' ' && !phraseEnd.contains(text[end - 1]) &&
               !phraseStart.contains(text[end]))
            ++end;
        while (end < text.size() && noLineStart.contains(text[end]))
            ++end;
        pieces.push_back({text.mid(i, end - i), space});
        space = false;
        i = end;
    }
    // Between characters, for a phrase no line holds.
    const auto characters = [&](const QString& phrase, bool spaceBefore) {
        std::vector<Piece> parts;
        for (qsizetype i = 0; i < phrase.size();) {
            qsizetype end = i + 1;
            if (!IsWide(phrase[i])) {
                while (end < phrase.size() && !IsWide(phrase[end]))
                    ++end;
            }
            while (end < phrase.size() && noLineStart.contains(phrase[end]))
                ++end;
            parts.push_back({phrase.mid(i, end - i), i == 0 && spaceBefore});
            i = end;
        }
        return parts;
    };
    std::vector<Piece> placed;
    for (Piece& piece : pieces) {
        if (Columns(piece.text) <= width) {
            placed.push_back(std::move(piece));
            continue;
        }
        for (Piece& part : characters(piece.text, piece.spaceBefore))
            placed.push_back(std::move(part));
    }
    QStringList lines;
    QString line;
    int used = 0;
    for (const Piece& piece : placed) {
        const bool gap = piece.spaceBefore && !line.isEmpty();
        const int columns = Columns(piece.text);
        if (!line.isEmpty() && used + (gap ? 1 : 0) + columns > width) {
            lines << line;
            line.clear();
            used = 0;
        } else if (gap) {
            line += u' ';
            ++used;
        }
        line += piece.text;
        used += columns;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

QString HelpText(const Texts& text, const QString& description, const QList<QCommandLineOption>& options,
                 int columns)
{
    // A line as wide as the terminal would take it to the next line on its own, and a console then
    // shows an empty one after it.
    const int width = std::clamp(columns, kNarrowestHelp, kHelpColumns) - 1;
    QStringList names;
    for (const QCommandLineOption& option : options) {
        QStringList forms;
        for (const QString& name : option.names())
            forms << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        QString text = forms.join(QStringLiteral(", "));
        if (!option.valueName().isEmpty())
            text += QStringLiteral(" <") + option.valueName() + QLatin1Char('>');
        names << text;
    }
    int nameWidth = 0;
    for (const QString& name : names)
        nameWidth = std::max(nameWidth, Columns(name));
    // Beside their options the descriptions would break every few characters in a narrow console:
    // there each goes under its option.
    const bool beside = width - (2 + nameWidth + 2) >= 30;
    const int indent = beside ? 2 + nameWidth + 2 : 6;

    QString help =
        text(QT_TRANSLATE_NOOP("memvela::CommandLine", "Usage: memvela [options]")) + QLatin1Char('\n');
    for (const QString& line : Wrap(text(description), width))
        help += line + QLatin1Char('\n');
    help +=
        QLatin1Char('\n') + text(QT_TRANSLATE_NOOP("memvela::CommandLine", "Options:")) + QLatin1Char('\n');
    for (qsizetype i = 0; i < options.size(); ++i) {
        const QStringList lines = Wrap(text(options[i].description()), width - indent);
        QString first = QStringLiteral("  ") + names[i];
        if (beside)
            first += QString(indent - Columns(first), u' ');
        else
            help += first + QLatin1Char('\n');
        for (qsizetype l = 0; l < lines.size(); ++l)
            help += (l == 0 && beside ? first : QString(indent, u' ')) + lines[l] + QLatin1Char('\n');
    }
    return help;
}

// Edits (insert, delete, replace a character, swap two neighbours) between two names.
int EditDistance(QStringView a, QStringView b)
{
    std::vector<std::vector<int>> d(size_t(a.size() + 1), std::vector<int>(size_t(b.size() + 1)));
    for (qsizetype i = 0; i <= a.size(); ++i)
        d[size_t(i)][0] = int(i);
    for (qsizetype j = 0; j <= b.size(); ++j)
        d[0][size_t(j)] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const size_t I = size_t(i), J = size_t(j);
            d[I][J] = std::min({d[I - 1][J] + 1, d[I][J - 1] + 1, d[I - 1][J - 1] + (a[i - 1] != b[j - 1])});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[I][J] = std::min(d[I][J], d[I - 2][J - 2] + 1);
        }
    }
    return d[size_t(a.size())][size_t(b.size())];
}

// The one offered long option nearest to a mistyped name, when it is near enough to be the one meant
// (at most two edits, and fewer than half the name); empty when none or two are as near.
QString NearestOption(const QString& typed, const QList<QCommandLineOption>& options)
{
    if (typed.size() < 2 || typed.size() > 40)
        return QString();
    QString best;
    int bestDistance = INT_MAX;
    bool tie = false;
    for (const QCommandLineOption& option : options) {
        for (const QString& name : option.names()) {
            if (name.size() < 2)
                continue;
            const int distance = EditDistance(typed, name);
            if (distance < bestDistance) {
                best = name;
                bestDistance = distance;
                tie = false;
            } else if (distance == bestDistance) {
                tie = true;
            }
        }
    }
    if (tie || bestDistance > 2 || 2 * bestDistance >= std::max(typed.size(), best.size()))
        return QString();
    return QStringLiteral("--") + best;
}

// Qt's own parse errors, in the user's language; their English wording is Qt's, kept here to know them.
QString ParseErrorText(const Texts& text, const QCommandLineParser& parser, const QStringList& arguments,
                       const QList<QCommandLineOption>& offered)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        // As the user typed it, dashes and all, without any value.
        QString typed = unknown.first();
        for (const QString& argument : arguments.mid(1)) {
            QString name = argument.section(QLatin1Char('='), 0, 0);
            if (name.startsWith(u'-') &&
                QStringView(name).mid(name.startsWith(QLatin1String("--")) ? 2 : 1) == unknown.first()) {
                typed = name;
                break;
            }
        }
        QString message = text(QT_TRANSLATE_NOOP("memvela::CommandLine", "Unknown option '%1'.")).arg(typed);
        const QString nearest = NearestOption(unknown.first(), offered);
        if (!nearest.isEmpty())
            message += text(QT_TRANSLATE_NOOP("memvela::CommandLine", " Did you mean '%1'?")).arg(nearest);
        return message;
    }
    const QString error = parser.errorText();
    const qsizetype open = error.indexOf(u'\'');
    const qsizetype close = error.lastIndexOf(u'\'');
    if (open >= 0 && close > open) {
        const QString name = error.mid(open + 1, close - open - 1);
        for (const char* wording :
             {QT_TRANSLATE_NOOP("memvela::CommandLine", "Missing value after '%1'."),
              QT_TRANSLATE_NOOP("memvela::CommandLine", "Unexpected value after '%1'.")}) {
            if (error == QString::fromUtf8(wording).arg(name))
                return text(wording).arg(name);
        }
    }
    return error;
}

} // namespace

ParsedCommandLine ParseCommandLine(const QStringList& arguments)
{
    return ParseCommandLine(arguments, QLocale::system());
}

ParsedCommandLine ParseCommandLine(const QStringList& arguments, const QLocale& locale, int columns)
{
    const Texts text(locale);
    QCommandLineParser parser;
    // Single-dash words are options of their own (-platform xcb), as Qt's own parser reads them.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QString description = QString::fromUtf8(QT_TRANSLATE_NOOP(
        "memvela::CommandLine",
        "Memvela keeps birthdays, memorial days, festivals and count-up days, in the Gregorian "
        "or the Chinese lunar calendar, and counts the days to each."));

    const QCommandLineOption help(
        {QStringLiteral("h"), QStringLiteral("help")},
        QString::fromUtf8(QT_TRANSLATE_NOOP("memvela::CommandLine", "Show this help and exit.")));
    const QCommandLineOption version(
        {QStringLiteral("v"), QStringLiteral("version")},
        QString::fromUtf8(QT_TRANSLATE_NOOP("memvela::CommandLine", "Show the version and exit.")));
    const QCommandLineOption data(
        QStringLiteral("data"),
        QString::fromUtf8(QT_TRANSLATE_NOOP(
            "memvela::CommandLine", "Keep the entries in FILE instead of the usual place (数据.txt beside "
                                    "the program when it exists there, otherwise in the per-user data "
                                    "folder).")),
        QStringLiteral("FILE"));
    QList<QCommandLineOption> shown{help, version, data};
    shown += ExchangeOptions();
    parser.addOptions(shown);
    for (const char* name : kQtValueOptions) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : kQtFlagOptions) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }

    ParsedCommandLine result;
    const auto fail = [&](const QString& message) {
        result.action = ParsedCommandLine::Action::Fail;
        QString line = message;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        result.text = kProgram + QStringLiteral(": ") + line + QLatin1Char('\n') +
                      text(QT_TRANSLATE_NOOP("memvela::CommandLine", "Run 'memvela --help' for usage.")) +
                      QLatin1Char('\n');
        result.exitCode = kUsageExitCode;
        return result;
    };

    if (!parser.parse(arguments))
        return fail(ParseErrorText(text, parser, arguments, shown));
    if (!parser.positionalArguments().isEmpty())
        return fail(text(QT_TRANSLATE_NOOP("memvela::CommandLine", "Unexpected argument '%1'."))
                        .arg(parser.positionalArguments().first()));

    if (parser.isSet(help)) {
        result.action = ParsedCommandLine::Action::Print;
        result.text = HelpText(text, description, shown, columns);
        return result;
    }
    if (parser.isSet(version)) {
        result.action = ParsedCommandLine::Action::Print;
        result.text = QStringLiteral("Memvela ") + QString::fromLatin1(kProgramVersion) + QLatin1Char('\n');
        return result;
    }

    if (parser.isSet(data)) {
        result.options.dataFile = parser.value(data);
        if (result.options.dataFile.isEmpty())
            return fail(text(QT_TRANSLATE_NOOP("memvela::CommandLine", "The value of '--data' is empty.")));
    }
    QString exchangeError;
    const auto exchange = ReadExchangeOptions(parser, &exchangeError);
    if (!exchange)
        return fail(text(exchangeError));
    result.options.exchange = *exchange;
    return result;
}

QStringList ArgumentList(int argc, char** argv)
{
    QStringList arguments;
#ifdef Q_OS_WIN
    // argv holds the ANSI code page's rendering, which loses every character outside it (a file named
    // in Chinese on a Western system); the wide command line keeps them, when it is the one argv came from.
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        if (count == argc)
            for (int i = 0; i < count; ++i)
                arguments << QString::fromWCharArray(wide[i]);
        LocalFree(wide);
        if (count == argc)
            return arguments;
    }
#endif
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace memvela
