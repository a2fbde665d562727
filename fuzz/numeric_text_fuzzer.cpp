// Any text in a box of the window: the one rule for "holds a number" and the conversions
// built on it (whole part, half-to-even rounding, frame bytes, the parameter's wire value).
//
// Input: one selector byte (which parameter row), then the text as UTF-8.

#include "fuzz_check.h"
#include "protocol/numeric_text.h"
#include "protocol/parameter_value.h"

#include <QString>

#include <cmath>

namespace {

void checkWholeAndRounded(const QString &text, double value)
{
    const double whole = wholePart(value);
    // (Past 2^53 a double has no fraction left, and the value is its own whole part.)
    require(whole == std::trunc(whole) && whole <= value && (whole == value || whole + 1 > value),
            "the whole part is the floor");
    const double rounded = roundHalfEven(value);
    require(std::fabs(rounded - value) <= 0.5, "rounding moves at most a half");
    if (std::fabs(rounded - value) == 0.5)
        require(std::fmod(rounded, 2.0) == 0.0, "an exact half goes to the even neighbour");

    const auto byte = wholePartByte(text);
    require(byte.has_value() == (whole >= 0 && whole <= 255), "a whole part fits a byte or not");
    if (byte)
        require(*byte == whole, "the byte is the whole part");
    const auto roundedByteValue = roundedByte(text);
    require(roundedByteValue.has_value() == (rounded >= 0 && rounded <= 255),
            "a rounded value fits a byte or not");
    if (roundedByteValue)
        require(*roundedByteValue == rounded, "the byte is the rounded value");
}

void checkRoundTrip(double value)
{
    // A number the program writes must read back as the same number.
    const auto again = parseNumber(QString::number(value, 'g', 17));
    require(again && *again == value, "a written number reads back");
    require(parseNumber(QStringLiteral(" %1 ").arg(value, 0, 'g', 17)) == again,
            "blanks around a number change nothing");
}

void checkParameter(int row, const QString &text)
{
    const auto typed = parseSingle(text);
    if (!typed)
        return;
    require(std::isfinite(*typed), "a single-precision number is finite");
    const auto wire = parameterWireValue(row, *typed, parseNumber(text));
    if (!inParameterRange(*typed))
        require(!wire, "a number out of range is never sent");
    const bool plainRow = row != 0 && row != 3;
    if (plainRow && *typed >= 0 && *typed <= 65535 && *typed == std::floor(*typed))
        require(wire && *wire == *typed, "a whole number in range goes out as itself");
    if (plainRow && *typed < 0 && *typed >= -65535 && *typed == std::floor(*typed))
        require(wire && *wire == 65536 + *typed, "a negative whole number goes out offset");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int row = data[0] % 6;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const auto value = parseNumber(text);
    if (!value) {
        require(!parseSingle(text), "a single-precision number is a number");
        require(!wholePartByte(text) && !roundedByte(text), "no number, no byte");
        return 0;
    }
    require(std::isfinite(*value), "a number is finite");
    checkWholeAndRounded(text, *value);
    checkRoundTrip(*value);
    checkParameter(row, text);
    return 0;
}
