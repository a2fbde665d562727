/*
 * Runs one child process at a time on a pseudo-terminal and measures its wall time, CPU time and
 * wake-ups. The constructor opens both ends, and run starts the child with its output on the slave
 * end, then polls the master end and the child's exit together. The output callback can ask for an
 * early SIGINT, and the deadline brings SIGKILL. wait4 then reaps the child and supplies its
 * status and usage. The terminal is shared by successive runs, so they must not overlap.
 */
#include "child_run.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

qint64 nanoseconds(const timeval &time)
{
    // Widened before multiplying; 1 s and 500 µs give 1000500000.
    return qint64(time.tv_sec) * 1000000000 + qint64(time.tv_usec) * 1000;
}

} // namespace

ChildTerminal::ChildTerminal()
{
    // Close-on-exec keeps the child from inheriting this end; the copies made by dup2 on 1 and 2
    // stay open in it.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        return;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Held open here between runs, so that the master side never sees a hang-up.
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

ChildTerminal::~ChildTerminal()
{
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
}

ChildRun ChildTerminal::run(const QByteArrayList &argv, int deadlineMs,
                            const std::function<bool(const QByteArray &)> &onOutput)
{
    ChildRun run;
    if (!isOpen() || argv.isEmpty())
        return run;
    // These point into argv's own arrays, which must stay unchanged until the spawn.
    std::vector<char *> args;
    for (const QByteArray &arg : argv)
        args.push_back(const_cast<char *>(arg.constData()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, slave_, 1);
    ::posix_spawn_file_actions_adddup2(&actions, slave_, 2);
    pid_t pid = 0;
    QElapsedTimer clock;
    clock.start();
    // Looks a bare name such as "true" up in PATH, and returns the error number itself.
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    run.started = true;

    // Readable once the child has exited: its end, to the poll, without a SIGCHLD handler.
    const int exitFd = int(::syscall(SYS_pidfd_open, pid, 0));
    const QDeadlineTimer deadline(deadlineMs);
    bool interrupted = false;
    bool killed = false;
    bool ended = false;
    while (exitFd >= 0 && !ended) {
        pollfd fds[2] = {{master_, POLLIN, 0}, {exitFd, POLLIN, 0}};
        // After SIGKILL the end is certain to come, so the wait has no limit.
        const int wait = killed ? -1 : int(std::max<qint64>(deadline.remainingTime(), 0));
        if (::poll(fds, 2, wait) < 0 && errno != EINTR)
            break;
        // readAvailable stands before the interrupted test, so output is still drained after
        // SIGINT and a full terminal cannot block the child.
        if ((fds[0].revents & POLLIN) != 0 && readAvailable(run, onOutput) && !interrupted) {
            ::kill(pid, SIGINT);
            interrupted = true;
        }
        ended = (fds[1].revents & POLLIN) != 0;
        if (!ended && deadline.hasExpired() && !killed) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
    }
    // Its end could not be watched: it is not left to fill the terminal while wait4 waits.
    if (!ended && !killed) {
        ::kill(pid, SIGKILL);
        killed = true;
    }
    // Taken before the child is reaped, so the clean-up is not timed.
    run.wallNs = clock.nsecsElapsed();
    if (exitFd >= 0)
        ::close(exitFd);

    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.cpuNs = nanoseconds(usage.ru_utime) + nanoseconds(usage.ru_stime);
    run.wakeUps = usage.ru_nvcsw;
    // A child that handles SIGINT and exits with 0 still counts; a killed one does not.
    run.exitedWithZero = !killed && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    readAvailable(run, {}); // what it wrote just before it ended
    return run;
}

// Reads until the non-blocking master has nothing left. Chunks may end in mid-line, and one yes
// from the callback holds for the whole call.
bool ChildTerminal::readAvailable(ChildRun &run,
                                  const std::function<bool(const QByteArray &)> &onOutput)
{
    bool enough = false;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(master_, buffer, sizeof buffer)) > 0) {
        const QByteArray chunk(buffer, n);
        run.output += chunk;
        if (onOutput && onOutput(chunk))
            enough = true;
    }
    return enough;
}
