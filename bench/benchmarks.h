#pragma once

#include <QString>

// Each runs one benchmark and returns its section of the results, in Markdown.
QString benchRoundTrip(int count);
QString benchPolling(int seconds);
QString benchStartUp(const QString &self, int runs);
QString benchMemory(int polls);
QString benchTrafficWindows(int seconds);
QString benchTrafficMemory(const QString &self, int polls);
// co2ctl and mbpoll as whole processes on one simulator: `runs` single readings of each, then
// a polling run of `loopReads` readings of each.
QString benchBesideMbpoll(int runs, int loopReads);
// co2ctl and mbpoll reading once each, in turns, from one Modbus TCP server (co2sim).
QString benchBesideMbpollTcp(int runs);
// The service and a round trip over a serial server (ser2net in front of the simulator's
// pseudo-terminal) beside the same on the pseudo-terminal itself, in turns.
QString benchNetworkLine(int reads);
// The service on a line with dead sensors beside a line of the live ones alone; two lines in one
// process beside one alone; its memory over `reads` reads.
QString benchDeadSensors(int seconds);
QString benchTwoLines(int seconds);
QString benchServeMemory(int reads);
// A round trip through the service's gateway beside the line itself, `reads` a turn; the polls
// while a client reads through it as fast as it can for `seconds`.
QString benchGateway(int reads, int seconds);
// co2ctl serve polling ten paced sensors for `reads` reads, beside mbpoll on the same line.
QString benchServe(int reads);
// "单次" on the window against a paced simulator, click to value, beside the wire time.
QString benchPacedClick(int count);
// A scan of addresses 1-247 on a paced line with three sensors, in this process and as co2ctl.
QString benchBusScan();

// The child side of the start-up benchmark: opens the window as the program does and says
// "shown" once it is.
int startUpChild(int argc, char *argv[], const QString &dir);

// The child side of the traffic memory benchmark: polls with the record window in `state`
// ("closed", "record" or "trend") and prints the resident memory on the way.
int trafficMemoryChild(const QString &state, int polls);
