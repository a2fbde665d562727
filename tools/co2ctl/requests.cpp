/*
 * Turns the parsed options into the request frame that a command sends. requestFor() picks a
 * builder by command, and the builders pass the needed fields on to the protocol's own builders.
 */
#include "requests.h"

#include "protocol/modbus.h"
#include "protocol/request_frames.h"

RequestFrame measurementRequest(const Options &o)
{
    return readRequest(o.address, o.function, o.start, std::uint16_t(o.registers));
}

RequestFrame calibrationReadRequest(const Options &o)
{
    // The protocol's overload with three arguments, not a call to itself.
    return calibrationReadRequest(o.address, o.function, o.start);
}

RequestFrame calibrationWriteRequest(const Options &o)
{
    return writeRegisterRequest(o.address, modbus::CalibrationRegister, o.calibrationValue);
}

RequestFrame addressChangeRequest(const Options &o)
{
    return addressChangeRequest(o.address, o.newAddress);
}

RequestFrame requestFor(const Options &o)
{
    switch (o.command) {
    case Command::CalibrationGet: return calibrationReadRequest(o);
    case Command::CalibrationSet: return calibrationWriteRequest(o);
    case Command::AddressGet: return addressReadRequest();
    case Command::AddressSet: return addressChangeRequest(o);
    // Leaves the switch for the measurement query below, as any command without a frame of its own
    // does.
    case Command::Read:
    case Command::Listen:
    case Command::Scan: break;
    }
    return measurementRequest(o);
}
