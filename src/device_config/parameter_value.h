#pragma once

#include <cstdint>
#include <optional>

// The register value a parameter write sends for the typed number, in single precision as the
// sensor's tools always have: row 0 scaled by 10000, row 3's code for 1/2/4/8 (from the number
// in the box of the row read last, if any), negatives offset by 65536, rounded half to even.
// Nothing when the number is outside -65535..65535 or the result does not fit 0..65535.
std::optional<std::uint16_t> parameterWireValue(int row, float typed,
                                                std::optional<double> rowThreeSelector);

// Whether the typed number lies in the range the write accepts at all.
bool inParameterRange(float typed);
