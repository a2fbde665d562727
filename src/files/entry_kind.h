#pragma once

#include <QString>

// What a name in the file system is.
enum class EntryKind {
    Missing, // nothing there (for a followed link: it leads nowhere)
    File,    // a regular file
    Folder,
    Fifo,
    CharDevice, // a serial device is one of these
    BlockDevice,
    Socket,
    Link, // the link itself, not followed
    Other,
};

// What `path` leads to, links followed.
EntryKind entryKindAt(const QString &path);
// What the entry `path` itself is: a link is a Link.
EntryKind entryKindOf(const QString &path);

// The kind in words: "文件", "文件夹", "管道", "字符设备", "链接", "不存在" ...
QString entryKindName(EntryKind kind);

// Why something that is not a regular file is not written as one: "不是普通文件（是管道）";
// for Missing (a link that leads nowhere, which would make a file elsewhere)
// "链接指向的文件不存在".
QString notRegularFileText(EntryKind kind);
