#include "stop_signals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

#ifdef Q_OS_UNIX
namespace {

int pipeEnds[2] = {-1, -1};

// What ends the program as SIGTERM does: also a hang-up (its terminal or session gone) and a
// quit, so that none of them is a death without the last word.
constexpr int kStops[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// What the program has no use for, and would die of by default.
constexpr int kIgnored[] = {SIGUSR1, SIGUSR2, SIGALRM};

sigset_t stopSet()
{
    sigset_t stops;
    sigemptyset(&stops);
    for (int s : kStops)
        sigaddset(&stops, s);
    return stops;
}

extern "C" void onStopSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace
#endif

int StopSignals::catchNow()
{
#ifdef Q_OS_UNIX
    if (pipeEnds[0] >= 0)
        return pipeEnds[0];
    if (::pipe(pipeEnds) != 0)
        return -1;
    for (int end : pipeEnds) {
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : kStops)
        ::sigaction(s, &action, nullptr);
    for (int s : kIgnored)
        ::signal(s, SIG_IGN);
    const sigset_t stops = stopSet();
    ::sigprocmask(SIG_UNBLOCK, &stops, nullptr);
    return pipeEnds[0];
#else
    return -1;
#endif
}

void StopSignals::hold()
{
#ifdef Q_OS_UNIX
    const sigset_t stops = stopSet();
    ::sigprocmask(SIG_BLOCK, &stops, nullptr);
#endif
}

bool StopSignals::pending()
{
#ifdef Q_OS_UNIX
    pollfd end = {pipeEnds[0], POLLIN, 0};
    return pipeEnds[0] >= 0 && ::poll(&end, 1, 0) > 0;
#else
    return false;
#endif
}

StopSignals::StopSignals(QObject *parent) : QObject(parent)
{
    const int end = catchNow();
    if (end < 0)
        return;
    notifier_ = new QSocketNotifier(end, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::drain);
}

StopSignals::~StopSignals()
{
#ifdef Q_OS_UNIX
    if (!notifier_)
        return;
    // The program is ending on its own: a late signal must not change how.
    for (int s : kStops)
        ::signal(s, SIG_IGN);
    delete notifier_;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
#endif
}

void StopSignals::drain()
{
#ifdef Q_OS_UNIX
    char bytes[16];
    while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) {
    }
#endif
    emit stopRequested();
}
