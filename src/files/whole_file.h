#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at `path` with `content`, all or nothing. The content goes to a new file
// beside it and takes the old one's place only once every write, the flush to the disk and the
// close have gone well. Where the folder takes no new file (no permission, no free inode) an
// existing file is written in place instead, and put back as it was when any of that fails.
//
// Only a regular file is replaced (a link to one replaces the file it leads to, the link stays);
// a folder, pipe, device, socket or a link that leads nowhere is left alone. A missing file is
// made; its folder must exist. False, with the reason in words in `error`, when the content is
// not all on the disk: the previous content then stays byte for byte.
bool replaceFile(const QString &path, const QByteArray &content, QString *error);
