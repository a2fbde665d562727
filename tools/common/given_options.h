#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Options as a user gives them, on the command line or in a configuration file, before their
// values are checked. What a program does with them is its option table's (option_table.h).

// How an option is written.
enum class OptionKind {
    Flag,    // --verbose; in a configuration file "verbose = true"
    Value,   // --port COM1 or --port=COM1; in a configuration file "port = COM1"
    Refused, // known only to be refused (a password on the command line): a value that follows
             // is taken with it, never left to be read as a word
};

// The options a program knows, by their names without the dashes.
using OptionKinds = QHash<QString, OptionKind>;

// Where an option was given: on the command line, or on a line of a configuration file.
struct Origin
{
    QString file; // empty: the command line
    int line = 0;
    QString section; // the file's [section] it stands in; empty before the first
};

// One option as given.
struct GivenOption
{
    QString name;  // without the dashes
    QString value; // empty for a flag
    Origin origin;
};

// A message about an option, with where it was given: as it is for the command line, after
// "配置文件 FILE 第 N 行: " for a configuration file.
QString atOrigin(const Origin &origin, const QString &message);

// A command line taken apart.
struct SplitCommandLine
{
    QStringList words;          // the arguments that are not options, in order
    QList<GivenOption> options; // in order
    QString error; // the first option unknown, without its value or with one it does not take
};

// Splits the arguments after the program's name. An option is "--name value" or "--name=value";
// an option where a value is due is not one ("--port --csv" lacks the port). "-h" is --help
// where the program knows --help, and every argument after "--" is a word. Goes on past an
// error, so that --language and --help are known whatever else is wrong.
SplitCommandLine splitCommandLine(const QStringList &arguments, const OptionKinds &kinds);

// The value of the last option of that name; nothing when none is given.
std::optional<QString> lastValue(const QList<GivenOption> &options, const QString &name);
bool isGiven(const QList<GivenOption> &options, const QString &name);
