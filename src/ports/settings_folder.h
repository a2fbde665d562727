#pragma once

#include <QString>

// The folder that holds comm.set and the COMn links.
struct SettingsFolder
{
    enum class Kind {
        Named,     // given on the command line
        Portable,  // the program's own folder, as a program unpacked anywhere uses it
        Installed, // the user's own settings folder, for a program installed for everyone
    };
    Kind kind = Kind::Portable;
    QString path;
};

// What the choice looks at.
struct SettingsFolderFacts
{
    QString namedDir;                   // --settings-dir; empty when not given
    QString programDir;                 // the folder of the executable
    bool programDirHasSettings = false; // comm.set or a COMn entry is there
    bool programDirWritable = false;
    bool programDirIsInstallDir = false; // the build's install folder, or a prefix's bin folder
    QString userDir;                     // the per-user settings folder
};

// A named folder wins. The program's folder is used when settings are already there, or when it
// is writable and not the folder the program was installed to (root running an installed
// program must not write into /usr/bin). Otherwise the per-user folder, made on the first save.
SettingsFolder chooseSettingsFolder(const SettingsFolderFacts &facts);

// The facts for these folders as the file system has them.
SettingsFolderFacts settingsFolderFacts(const QString &namedDir, const QString &programDir,
                                        const QString &installBinDir, const QString &userDir);

// co2panel's folder in the user's configuration folder (~/.config/co2panel), shared by every
// program of the project.
QString userSettingsDir();

// The whole choice for a program in `programDir` that installs to `installBinDir`.
SettingsFolder settingsFolderFor(const QString &namedDir, const QString &programDir,
                                 const QString &installBinDir);

// Why a folder named on the command line cannot be the settings folder: it is not there, or is
// not a folder. Empty when it can. A mistyped name must not quietly stand for no settings.
QString namedSettingsFolderProblem(const QString &dir);

// True when `dir` holds comm.set or a COM1..COM255 entry (a link, even a dangling one).
bool holdsPortSettings(const QString &dir);
