/*
 * Reads numbers from text as a double, a float or a frame byte. Each text first passes
 * trimmedNumberText, which strips blanks and checks the shape, so from_chars never sees nan or
 * inf. The byte functions then round the double and check its range last.
 */
#include "protocol/numeric_text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Checks the shape [+-]digits[.digits][(e|E)[+-]digits] with at least one digit in the mantissa.
bool hasNumberShape(std::string_view s)
{
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    // Digits on both sides of the point count together, so "5." and ".5" pass while "." does not.
    size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        size_t expDigits = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i, ++expDigits;
        // An exponent without digits, as in "1e+", spoils the whole text.
        if (expDigits == 0)
            return false;
    }
    return i == s.size();
}

std::optional<std::string> trimmedNumberText(const QString &text)
{
    const std::string utf8 = text.toStdString();
    std::string_view s(utf8);
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    if (!hasNumberShape(s))
        return std::nullopt;
    // from_chars takes no leading '+'.
    if (s.front() == '+')
        s.remove_prefix(1);
    // A copy is returned because s points into utf8, which ends with this function.
    return std::string(s);
}

template <typename T> std::optional<T> parseAs(const QString &text)
{
    const auto s = trimmedNumberText(text);
    if (!s)
        return std::nullopt;
    T value{};
    const auto [end, ec] = std::from_chars(s->data(), s->data() + s->size(), value);
    if (ec != std::errc() || end != s->data() + s->size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> parseNumber(const QString &text)
{
    return parseAs<double>(text);
}

std::optional<float> parseSingle(const QString &text)
{
    // Whether the text is a number is decided by the one rule above; only then is it read in
    // single precision. A number too small for a float (1e-50) is then 0, one too large is refused.
    const auto number = parseNumber(text);
    // The limit is tested in double precision, so 1e39 is refused here and what fails below is not
    // too large.
    if (!number || std::fabs(*number) > double(std::numeric_limits<float>::max()))
        return std::nullopt;
    if (const auto single = parseAs<float>(text))
        return single;
    // Reached when from_chars reports a number too small for a float as out of range.
    return float(*number);
}

double wholePart(double value)
{
    return std::floor(value);
}

double roundHalfEven(double value)
{
    // nearbyint follows the current rounding mode; under the default one 2.5 gives 2 and 3.5 gives
    // 4.
    return std::nearbyint(value);
}

std::optional<std::uint8_t> toByte(double whole)
{
    // Written as a negation so that NaN, which fails both comparisons, is refused before the cast.
    if (!(whole >= 0.0 && whole <= 255.0))
        return std::nullopt;
    return static_cast<std::uint8_t>(whole);
}

std::optional<std::uint8_t> wholePartByte(const QString &text)
{
    const auto number = parseNumber(text);
    // The range is tested after rounding down: "255.5" gives 255, but "-0.5" becomes -1 and is
    // refused.
    return number ? toByte(wholePart(*number)) : std::nullopt;
}

std::optional<std::uint8_t> roundedByte(const QString &text)
{
    const auto number = parseNumber(text);
    // Here "255.5" rounds to 256 and is refused, while "-0.5" rounds to zero and passes.
    return number ? toByte(roundHalfEven(*number)) : std::nullopt;
}
