#pragma once

#include <cstdint>
#include <optional>

struct Panel;

// The Modbus fields that several requests take from the window. Each check shows that field's
// own message and gives nothing when the text is not a number or its value does not fit a byte.

// The whole part of the device address.
std::optional<std::uint8_t> checkedStation(Panel &p);

// The function code rounded to the nearest whole number, halves to even; refused when it is one
// that makes a device change something (5, 6, 15, 16, 22, 23), since only reads use this field.
std::optional<std::uint8_t> checkedFunction(Panel &p);

// The whole part of the start address plus `offset`.
std::optional<std::uint8_t> checkedStart(Panel &p, int offset = 0);
