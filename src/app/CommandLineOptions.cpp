/*
 * Turns the program's arguments into an action, an error text or a set of overrides for the
 * connection setting. One table of options feeds the parser, the error messages and the help text.
 * Parsing first drops the arguments meant for Qt, then rejects malformed calls, then looks for
 * help and version, and reads the connection values last. The values take effect only when applyTo
 * lays them over a setting.
 */
#include "app/CommandLineOptions.h"

#include "data/KundoraError.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>

namespace {

QString translated(const char *text)
{
    return QCoreApplication::translate("CommandLineOptions", text);
}

// The two texts are kept untranslated and go through translated() at each use, so the static table
// does not fix the language at its first call.
struct OptionText
{
    QStringList names;
    const char *valueName; // null for a switch
    const char *description;
};

// The order is part of the contract: parse addresses the options by position, 0 for help up to 4
// for the database file. A new entry belongs at the end, or those indexes have to change with it.
const QList<OptionText> &optionTexts()
{
    static const QList<OptionText> texts {
        { { QStringLiteral("h"), QStringLiteral("help") }, nullptr,
            QT_TRANSLATE_NOOP("CommandLineOptions", "Zeigt diese Hilfe an.") },
        { { QStringLiteral("v"), QStringLiteral("version") }, nullptr,
            QT_TRANSLATE_NOOP("CommandLineOptions", "Zeigt die Versionsnummer an.") },
        { { QStringLiteral("server") }, QT_TRANSLATE_NOOP("CommandLineOptions", "Rechner"),
            QT_TRANSLATE_NOOP("CommandLineOptions",
                "Datenbankserver (PostgreSQL) für diesen Programmlauf; leer: die SQLite-Datei.") },
        { { QStringLiteral("port") }, QT_TRANSLATE_NOOP("CommandLineOptions", "Port"),
            QT_TRANSLATE_NOOP("CommandLineOptions", "Port des Datenbankservers.") },
        { { QStringLiteral("database-file") }, QT_TRANSLATE_NOOP("CommandLineOptions", "Datei"),
            QT_TRANSLATE_NOOP("CommandLineOptions", "SQLite-Datei für diesen Programmlauf.") },
    };
    return texts;
}

// Gives "-h, --help" for a switch with two names and, untranslated, "--port <Port>" for an option
// with a value.
QString flagList(const OptionText &option)
{
    QStringList flags;
    for (const QString &name : option.names)
        flags.append((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
    QString text = flags.join(QStringLiteral(", "));
    if (option.valueName)
        text += QStringLiteral(" <%1>").arg(translated(option.valueName));
    return text;
}

} // namespace

// Keeps Qt's own options from being reported as unknown. From "kundora -style fusion --port 5433"
// the result is "kundora --port 5433": "style" is found in withValue, so "fusion" is skipped along
// with it.
QStringList CommandLineOptions::withoutQtOptions(const QStringList &arguments)
{
    // As QGuiApplication and QApplication read them: one or two dashes, a value as the next
    // argument, for a few also after "=".
    static const QStringList withValue { QStringLiteral("platform"),
        QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
        QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"), QStringLiteral("geometry"),
        QStringLiteral("qwindowicon"), QStringLiteral("icon"), QStringLiteral("qwindowtitle"),
        QStringLiteral("title"), QStringLiteral("session"), QStringLiteral("display"),
        QStringLiteral("name"), QStringLiteral("visual"), QStringLiteral("style"),
        QStringLiteral("stylesheet"), QStringLiteral("qmljsdebugger") };
    static const QStringList withEquals { QStringLiteral("style"), QStringLiteral("stylesheet"),
        QStringLiteral("qmljsdebugger") };
    static const QStringList switches { QStringLiteral("reverse"), QStringLiteral("widgetcount"),
        QStringLiteral("testability"), QStringLiteral("nograb"), QStringLiteral("dograb") };

    QStringList result;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        QStringView name(argument);
        // The first argument is the program's name and stays whatever it looks like, since the
        // parser expects it there.
        if (i == 0 || !name.startsWith(u'-')) {
            result.append(argument);
            continue;
        }
        name = name.sliced(name.startsWith(u"--") ? 2 : 1);
        if (withValue.contains(name)) {
            // When the option is the last argument, the index merely runs past the end and the
            // loop stops.
            ++i; // its value, if there is one
            continue;
        }
        // Handles the joined form: "--style=fusion" is dropped because "style" is in withEquals,
        // while "--platform=xcb" stays and is left to the parser.
        const qsizetype equals = name.indexOf(u'=');
        if (switches.contains(name) || (equals > 0 && withEquals.contains(name.first(equals))))
            continue;
        result.append(argument);
    }
    return result;
}

// Never exits or prints by itself; a problem comes back as Action::Fail with a message. Where an
// option with a value is given twice, the last one counts, as QCommandLineParser::value returns
// it.
CommandLineOptions CommandLineOptions::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    QList<QCommandLineOption> options;
    for (const OptionText &text : optionTexts()) {
        QCommandLineOption option(text.names);
        if (text.valueName)
            option.setValueName(translated(text.valueName));
        // Filled in table order, which the at() calls below rely on.
        options.append(option);
        parser.addOption(option);
    }
    // "-?" is the other usual way of asking for help.
    parser.addOption(QCommandLineOption(QStringList { QStringLiteral("?") }));

    CommandLineOptions result;
    const auto fail = [&result](const QString &message) {
        result.m_action = Action::Fail;
        result.m_error = message;
        return result;
    };
    const QStringList ours = withoutQtOptions(arguments);
    if (!parser.parse(ours)) {
        // Qt's own texts are English unless its translations are installed.
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty()) {
            const QString &name = unknown.constFirst();
            return fail(translated("Unbekannte Option „%1%2“.")
                            .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"),
                                KundoraError::echo(name)));
        }
        // The parser only reports that something is wrong, so the likely cause is searched for
        // again: an option that needs a value as the last argument ("--port"), or a switch with
        // one attached ("--help=1"). Anything else gets the general message.
        for (const OptionText &text : optionTexts()) {
            const QString flag = QStringLiteral("--") + text.names.constLast();
            // The size test keeps the program's name from being taken for an option.
            if (text.valueName && ours.size() > 1 && ours.constLast() == flag)
                return fail(translated("Die Option %1 braucht einen Wert.").arg(flag));
            if (!text.valueName) {
                for (const QString &name : text.names) {
                    const QString prefix = QStringLiteral("--") + name + u'=';
                    if (std::any_of(
                            ours.cbegin() + 1, ours.cend(), [&prefix](const QString &argument) {
                                return argument.startsWith(prefix);
                            }))
                        return fail(translated("Die Option --%1 erlaubt keinen Wert.").arg(name));
                }
            }
        }
        return fail(translated("Fehlerhafter Aufruf: %1").arg(parser.errorText()));
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(translated("Unerwartetes Argument: „%1“.")
                        .arg(KundoraError::echo(parser.positionalArguments().constFirst())));
    // Help comes before version, and both before the values are checked, so "--help --port 0"
    // shows the help. An unknown option or a stray argument has already failed by then.
    if (parser.isSet(options.at(0)) || parser.isSet(QStringLiteral("?"))) {
        result.m_action = Action::ShowHelp;
        return result;
    }
    if (parser.isSet(options.at(1))) {
        result.m_action = Action::ShowVersion;
        return result;
    }
    // An empty value counts as given: "--server=" replaces a stored host with an empty one, which
    // the help text describes as choosing the SQLite file.
    if (parser.isSet(options.at(2)))
        result.m_server = parser.value(options.at(2)).trimmed();
    if (parser.isSet(options.at(3))) {
        const QString text = parser.value(options.at(3));
        bool ok = false;
        const int port = text.trimmed().toInt(&ok);
        // Text that is not wholly a number fails as well as one out of range: "5433x", "0" and
        // "65536" are refused, " 5433 " passes thanks to the trimming.
        if (!ok || port < 1 || port > 65535)
            return fail(translated("Ungültige Portnummer „%1“: erlaubt sind 1 bis 65535.")
                            .arg(KundoraError::echo(text)));
        result.m_port = port;
    }
    if (parser.isSet(options.at(4))) {
        const QString file = parser.value(options.at(4));
        // Trimming serves the test alone; the name is kept as typed, because spaces can belong to
        // a file name.
        if (file.trimmed().isEmpty())
            return fail(translated("Die Option --database-file braucht einen Dateinamen."));
        result.m_databaseFile = file;
    }
    return result;
}

// Works on its own copy, so the caller's setting stays unchanged. Options that were not given
// leave their fields as they were.
ConnectionSetting CommandLineOptions::applyTo(ConnectionSetting setting) const
{
    if (m_server)
        setting.host = *m_server;
    if (m_port)
        setting.port = *m_port;
    if (m_databaseFile)
        setting.sqliteFile = *m_databaseFile;
    return setting;
}

QString CommandLineOptions::helpText()
{
    QString text = translated("Aufruf: kundora [Optionen]\n"
                              "Kundora verwaltet Kunden, Artikel und Bestellungen.\n\n"
                              "Optionen:\n");
    // The first pass finds the widest flag list, the second pads to it so the descriptions line
    // up. Untranslated, "--database-file <Datei>" sets the width at 23, and "-h, --help" gets 13
    // spaces added.
    qsizetype width = 0;
    for (const OptionText &option : optionTexts())
        width = std::max(width, flagList(option).size());
    for (const OptionText &option : optionTexts())
        text += QStringLiteral("  %1  %2\n")
                    .arg(flagList(option).leftJustified(width), translated(option.description));
    return text;
}

// KUNDORA_VERSION has to be defined as a quoted string literal at build time, since QStringLiteral
// accepts nothing else.
QString CommandLineOptions::versionText()
{
    return QStringLiteral("Kundora %1\n").arg(QStringLiteral(KUNDORA_VERSION));
}
