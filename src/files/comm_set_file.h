#pragma once

#include "protocol/comm_settings_file.h"

#include <QString>

#include <optional>

QString commSetPath(const QString &settingsDir);

// Nothing when the file is missing, not a plain file, unreadable or garbled.
std::optional<StoredPortSettings> readCommSet(const QString &settingsDir);

// False, with the reason in `error` when asked, when the whole line did not reach the disk or
// comm.set is there but not a plain file (which is then left alone). A missing settings folder
// is made first. The line replaces the file as replaceFile() does: a failed save leaves the
// previous content.
bool writeCommSet(const QString &settingsDir, const StoredPortSettings &settings,
                  QString *error = nullptr);
