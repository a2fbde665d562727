#pragma once

// What co2ctl's exit status tells a script.
namespace exitcode {
constexpr int Success = 0;
constexpr int BadUsage = 1;
constexpr int PortError = 2;       // the port cannot be opened, or went away
constexpr int NoReply = 3;         // nothing within the time-out, after the retries
constexpr int BadReply = 4;        // a spoiled reply, or one that does not answer the request
constexpr int ModbusException = 5; // the sensor answered with an exception
constexpr int OutputFailed = 6;    // standard output did not take a line whole
// serve: the MQTT broker cannot be reached (or refuses the login) when the service starts, or
// the metrics address cannot be listened on
constexpr int ServiceUnavailable = 7;
} // namespace exitcode
