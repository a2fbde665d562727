#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A property a fuzz input broke: say which and stop, so that libFuzzer keeps the input.
inline void require(bool holds, const char *property)
{
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

// CRC-16/MODBUS written out again here, bit by bit, so that the decoder is checked against
// a second implementation rather than against itself.
inline std::uint16_t referenceCrc(const unsigned char *data, std::size_t length)
{
    unsigned r = 0xFFFF;
    for (std::size_t i = 0; i < length; ++i) {
        r ^= data[i];
        for (int k = 0; k < 8; ++k)
            r = (r & 1) ? (r >> 1) ^ 0xA001 : r >> 1;
    }
    return std::uint16_t(r);
}
