#pragma once

#include "support/program_dir.h"
#include "support/sim_process.h"

#include <QStringList>

#include <memory>

// A program folder of its own with comm.set "1,9600", co2sim on its COM1 and the real window
// started and shown there.
struct PanelOnSim
{
    // False when the simulator did not come up or the window did not open its port.
    bool start(const QStringList &simArgs)
    {
        if (!dir.writeCommSet("1,9600\r\n") || !sim.start(dir.path(), 1, simArgs))
            return false;
        running = std::make_unique<RunningWindow>(dir.path());
        messages = running->messages;
        running->window->show();
        return running->portOpen();
    }
    MainWindow &window() { return *running->window; }
    Controls &ui() { return running->ui(); }

    ProgramDir dir;
    SimProcess sim;
    std::unique_ptr<RunningWindow> running;
    MessageRecorder *messages = nullptr; // owned by the window
};
