#pragma once

#include <QString>
#include <QStringList>

// serve's options from an INI file: "key = value" per line, the keys named as the long options
// without their dashes ("mqtt-host = broker.lan"); flags take true/false, yes/no, on/off or 1/0.
// Lines starting with # or ; are comments, [section] lines are passed over, a value may be put
// in double quotes.
struct ConfigArguments
{
    QStringList arguments; // "--key=value" and "--flag", in the file's order
    QString error;         // one line: the file, the line number and what is wrong
};

// The options written in `text`; `name` names the file in messages.
ConfigArguments configArguments(const QString &text, const QString &name);

// Reads and parses the file. It must be a readable regular file that other users cannot write
// (it says which password file is read and which port is opened).
ConfigArguments readConfigFile(const QString &path);
