#pragma once

#include <QByteArray>
#include <QString>

// Whole lines to an open descriptor: a file, a pipe, a terminal. A write counts only when all of
// it went. In a regular file, what went of a write that did not all go is cut off again, so the
// file always ends with a whole line. A pipe or terminal that takes nothing holds a write until
// the stop descriptor, when there is one, has something to read: then the write gives up.
class LineWriter
{
  public:
    explicit LineWriter(int fd = -1) { setDescriptor(fd); }

    void setDescriptor(int fd);
    int descriptor() const { return fd_; }
    bool isRegularFile() const { return regular_; }
    void setStopDescriptor(int fd) { stopFd_ = fd; }

    // A regular file whose last line has no line end (a half line someone else left) gets one, so
    // that the next line is not glued to it. False when that write fails.
    bool endHalfLine();
    // Writes `lines`, each ending in '\n', in one write where the output takes it at once.
    bool write(const QByteArray &lines);
    // Why the last write failed, in words.
    QString error() const { return error_; }

  private:
    bool writeToFile(const QByteArray &lines);
    bool writeToStream(const QByteArray &lines);
    bool waitUntilWritable();

    int fd_ = -1;
    int stopFd_ = -1;
    bool regular_ = false;
    bool appending_ = false; // opened to append: every write goes to the end
    QString error_;
};

// A reader that went away (SIGPIPE) or a file-size limit (SIGXFSZ) would end the program; with
// both ignored the write that meets them fails, and is said, as any other.
void takeWriteFailuresAsErrors();

// A standard stream closed by whoever started the program would be taken by the next file it
// opens (a serial port, a log), and its own output would go there. Each closed one is held by
// /dev/null, read only, so that writing to it fails as it should.
void holdClosedStandardStreams();
