/*
 * Turns a typed number into the register value to send: a range check, the row's own rule, the
 * offset for negatives, then rounding and a second range check on the result.
 */
#include "protocol/parameter_value.h"

#include <cmath>

namespace {

// Row 3 sends a code in place of the typed number when the selector box holds one of these.
struct RowThreeCode
{
    double selector;
    float code;
};
constexpr RowThreeCode kRowThreeCodes[] = {{1, 12}, {2, 13}, {4, 14}, {8, 15}};

} // namespace

bool inParameterRange(float typed)
{
    return !(typed > 65535.0f || typed < -65535.0f);
}

std::optional<std::uint16_t> parameterWireValue(int row, float typed,
                                                std::optional<double> rowThreeSelector)
{
    if (!inParameterRange(typed))
        return std::nullopt;
    float value = typed;
    if (row == 0) {
        value = value * 10000.0f;
    } else if (row == 3) {
        if (!rowThreeSelector)
            return std::nullopt;
        for (const RowThreeCode &c : kRowThreeCodes) {
            if (*rowThreeSelector == c.selector) {
                value = c.code;
                break;
            }
        }
    }
    // On row 0, -1 becomes -10000 and is sent as 55536, while -7 becomes -70000, is still negative
    // after the offset and is refused below.
    if (value < 0)
        value = value + 65536.0f;
    const float whole = std::nearbyint(value);
    // The negated form also turns away NaN, for which both comparisons are false.
    if (!(whole >= 0.0f && whole <= 65535.0f))
        return std::nullopt;
    return std::uint16_t(whole);
}
