#pragma once

#include <QString>

// What went wrong with a file, in words for the operator ("磁盘已满", "没有权限", ...), from the
// system's error number. A number without words of its own is given with its number and the
// system's text, never as an unknown error.
QString fileErrorText(int errorNumber);
