#pragma once

#include "language/language.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <optional>

// What the program was asked to do on its command line.
struct CommandLine
{
    enum class Action {
        Run,         // open the window
        ShowHelp,    // print `text` (the usage) and end
        ShowVersion, // print `text` (name and version) and end
        ListPorts,   // print the port table and end
        Fail,        // print `text` (what is wrong) and end with an error
    };

    Action action = Action::Run;
    QString text;
    QString settingsDir;    // --settings-dir; empty when not given
    int replyTimeoutMs = 0; // --timeout; 0 when not given
    QString csvFile;        // --csv; empty when not given
    // --language; nothing when not given or not a language the program speaks. Known also when
    // the line is wrong otherwise, so that what is wrong can be said in it.
    std::optional<Language> language;

    // The texts of the command line, for translators: CommandLine::tr().
    Q_DECLARE_TR_FUNCTIONS(CommandLine)
};

// Parses the program's arguments (the first is the program itself). Adding an option means a
// field above, one QCommandLineOption in the parser and one line where its value is taken. The
// texts are in the language in use when it is called.
CommandLine parseCommandLine(const QStringList &arguments);

// "co2panel 1.2.3", the version set once in the build.
QString versionText();
