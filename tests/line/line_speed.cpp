#include "line_speed.h"

// termios2 carries the rate as a number; this file must not see <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

int lineSpeed(int fd)
{
    struct termios2 settings
    {
    };
    if (::ioctl(fd, TCGETS2, &settings) != 0)
        return -1;
    return int(settings.c_ospeed);
}

WakeSettings wakeSettings(int fd)
{
    struct termios settings
    {
    };
    if (::ioctl(fd, TCGETS, &settings) != 0)
        return {};
    return {settings.c_cc[VMIN], settings.c_cc[VTIME]};
}
