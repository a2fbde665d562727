#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The one rule for "holds a number", used by every box of the window: an optionally signed
// decimal number with an optional fraction and exponent, blanks around it allowed. Empty text,
// nan, inf, hexadecimal, grouped digits and numbers beyond a double's range (too large, or so
// small they cannot be told from 0, such as 1e-400) are not numbers.
std::optional<double> parseNumber(const QString &text);

// Same rule, read as a single-precision number: a text is a number here exactly when
// parseNumber takes it; numbers too large for a float are refused, too small ones read as 0.
std::optional<float> parseSingle(const QString &text);

// The greatest whole number not above the value.
double wholePart(double value);

// The nearest whole number, an exact half going to the even neighbour.
double roundHalfEven(double value);

// A whole number that fits a frame byte (0..255), or nothing.
std::optional<std::uint8_t> toByte(double whole);

// Whole part / rounded value of a text that holds a number and fits a byte; nothing otherwise.
std::optional<std::uint8_t> wholePartByte(const QString &text);
std::optional<std::uint8_t> roundedByte(const QString &text);
