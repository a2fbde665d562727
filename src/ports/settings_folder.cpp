/*
 * Decides which folder holds the settings. settingsFolderFor collects the facts through
 * settingsFolderFacts, which looks at the disk, and passes them to chooseSettingsFolder, which
 * works from those facts alone. A named folder comes first, then the program's own, then the
 * user's. The choice does not check that a named folder exists; namedSettingsFolderProblem answers
 * that separately.
 */
#include "settings_folder.h"

#include "files/entry_kind.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace {

const char *const appId = "io.github.co2panel.co2panel";

} // namespace

SettingsFolder chooseSettingsFolder(const SettingsFolderFacts &facts)
{
    if (!facts.namedDir.isEmpty())
        return {SettingsFolder::Kind::Named, facts.namedDir};
    // Settings already beside the program win even where that folder is read-only or the install
    // folder. Without them it must be writable and not the install folder.
    if (facts.programDirHasSettings || (facts.programDirWritable && !facts.programDirIsInstallDir))
        return {SettingsFolder::Kind::Portable, facts.programDir};
    return {SettingsFolder::Kind::Installed, facts.userDir};
}

QString namedSettingsFolderProblem(const QString &dir)
{
    const EntryKind kind = entryKindAt(dir);
    if (kind == EntryKind::Folder)
        return {};
    if (kind == EntryKind::Missing)
        return QCoreApplication::translate("SettingsFolder", "设置文件夹 %1 不存在").arg(dir);
    return QCoreApplication::translate("SettingsFolder", "设置文件夹 %1 不是文件夹（是%2）")
        .arg(dir, entryKindName(kind));
}

bool holdsPortSettings(const QString &dir)
{
    // COM1 to COM999 match; COM0, COM01 and COM1000 do not.
    static const QRegularExpression portName(QStringLiteral("^COM[1-9][0-9]{0,2}$"));
    const QDir folder(dir);
    if (QFileInfo(folder.filePath(QStringLiteral("comm.set"))).isFile())
        return true;
    // QDir::System also lists broken links, so a COMn whose device is unplugged still counts. The
    // wildcard is only a first cut, and the pattern decides.
    const QStringList names =
        folder.entryList({QStringLiteral("COM*")}, QDir::AllEntries | QDir::System);
    return std::any_of(names.begin(), names.end(),
                       [](const QString &name) { return portName.match(name).hasMatch(); });
}

SettingsFolderFacts settingsFolderFacts(const QString &namedDir, const QString &programDir,
                                        const QString &installBinDir, const QString &userDir)
{
    const QFileInfo program(programDir);
    const QString installed = QFileInfo(installBinDir).canonicalFilePath();
    SettingsFolderFacts facts;
    facts.namedDir = namedDir;
    facts.programDir = programDir;
    facts.programDirHasSettings = holdsPortSettings(programDir);
    facts.programDirWritable = program.isDir() && program.isWritable();
    // Installed under another prefix than the build's (cmake --install --prefix ~/.local): the
    // desktop entry lies in the prefix beside the bin folder.
    const bool prefixLayout = QFileInfo::exists(
        QDir(programDir).filePath(QStringLiteral("../share/applications/%1.desktop").arg(appId)));
    // canonicalFilePath() is empty for a path that does not exist; without the emptiness check,
    // two missing folders would compare as equal.
    facts.programDirIsInstallDir =
        (!installed.isEmpty() && program.canonicalFilePath() == installed) || prefixLayout;
    facts.userDir = userDir;
    return facts;
}

QString userSettingsDir()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("co2panel"));
}

SettingsFolder settingsFolderFor(const QString &namedDir, const QString &programDir,
                                 const QString &installBinDir)
{
    return chooseSettingsFolder(
        settingsFolderFacts(namedDir, programDir, installBinDir, userSettingsDir()));
}
