#pragma once

#include <cstdint>
#include <optional>

// The register value a parameter write sends for the typed number. All arithmetic is in single
// precision: row 0 is scaled by 10000; row 3 sends 12..15 when the number in the box of the row
// read last (the selector) is 1, 2, 4 or 8; negatives are offset by 65536; the result is rounded
// half to even. Nothing when the typed number is outside -65535..65535, when row 3 has no
// selector, or when the result does not fit 0..65535.
std::optional<std::uint16_t> parameterWireValue(int row, float typed,
                                                std::optional<double> rowThreeSelector);

// Whether the typed number lies in the range the write accepts at all.
bool inParameterRange(float typed);
