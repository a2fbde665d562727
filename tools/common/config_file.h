#pragma once

#include "given_options.h"

#include <QString>

// A configuration file: "key = value" per line, the keys named as the long options without their
// dashes ("mqtt-host = broker.lan"); flags take true/false, yes/no, on/off or 1/0. Lines starting
// with # or ; are comments, a value may be put in double quotes; a key may be given once, and
// no line may hold a NUL. A [section] line names the
// section of the lines after it; each option keeps its section, its file and its line, and
// today's keys mean the same in every section.
struct ConfigFileOptions
{
    QList<GivenOption> options; // in the file's order; a flag set to false is left out
    QString error;              // one line: the file, the line number and what is wrong
};

// The options written in `text`, as `kinds` knows them; `name` names the file in messages. Their
// values are checked as the command line's are, by the program's option table.
ConfigFileOptions configFileOptions(const QString &text, const QString &name,
                                    const OptionKinds &kinds);

// Reads and takes apart the file. It must be a readable regular file of the user the program
// runs as (or of root) that no one else may write (it says which password file is read and
// where the password is sent).
ConfigFileOptions readConfigFile(const QString &path, const OptionKinds &kinds);
