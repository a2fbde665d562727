#pragma once

// What the exit status of co2ctl and co2serve tells a script.
namespace exitcode {
constexpr int Success = 0;
constexpr int BadUsage = 1;
constexpr int PortError = 2;       // the port cannot be opened, or went away
constexpr int NoReply = 3;         // nothing within the time-out, after the retries
constexpr int BadReply = 4;        // a spoiled reply, or one that does not answer the request
constexpr int ModbusException = 5; // the sensor answered with an exception
constexpr int OutputFailed = 6;    // standard output did not take a line whole
// co2serve: the MQTT broker cannot be reached (or refuses the login) when the service starts, or
// the metrics address cannot be listened on
constexpr int ServiceUnavailable = 7;
// co2ctl serve: co2serve is not beside co2ctl nor installed, or cannot be run; as a shell says
// of a command it cannot find
constexpr int ServiceProgramMissing = 127;
} // namespace exitcode
