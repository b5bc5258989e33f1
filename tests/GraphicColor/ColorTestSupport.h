#pragma once
// Helpers for the colour manager tests: declaring layouts and calling TranslateRow with
// planes or one interleaved row.
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "GraphicColor/ColorManager.h"

namespace kestrova::test {

static_assert(std::endian::native == std::endian::little, "the tests spell 16-bit samples low byte first");

inline void Declare(TColorManager& m, ColorScheme source, unsigned sourceBits, ColorScheme target,
                    unsigned targetBits) {
    m.SetSourceScheme(source);
    m.SetSourceSampleBits(static_cast<uint8_t>(sourceBits));
    m.SetTargetScheme(target);
    m.SetTargetSampleBits(static_cast<uint8_t>(targetBits));
}

inline void Translate(TColorManager& m, std::initializer_list<const uint8_t*> planes, uint8_t* target,
                      uint32_t count, uint8_t mask = 0xFF) {
    std::vector<const uint8_t*> pointers(planes);
    m.TranslateRow(std::span<const uint8_t* const>(pointers), target, count, mask);
}

// The message of the EColorConversionError that `call` raises, or "" when it raises none.
template <class Call>
std::string ConversionError(Call&& call) {
    try {
        call();
    } catch (const EColorConversionError& e) {
        return e.Message;
    }
    return "";
}

// 16-bit samples in the machine's order, as the converters read and write them.
inline std::vector<uint8_t> Words(std::initializer_list<uint16_t> words) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        bytes.push_back(static_cast<uint8_t>(w));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    return bytes;
}

inline uint16_t WordAt(const std::vector<uint8_t>& bytes, size_t index) {
    return static_cast<uint16_t>(bytes[2 * index] | (bytes[2 * index + 1] << 8));
}

}  // namespace kestrova::test
