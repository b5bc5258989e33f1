#pragma once
// The ITU-T T.4 one-dimensional run-length code words, their code trees and the lookup
// tables derived from those trees, shared by the CCITT decoders.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace kestrova {

// One state of a code tree: the next state for a 0 bit and for a 1 bit (0: none, since the
// root is never a child) and the value of the code that ends here.
struct CodeState {
    int32_t Child0 = 0;
    int32_t Child1 = 0;
    int32_t RunValue = 0;
};

using TStateArray = std::vector<CodeState>;

}  // namespace kestrova

namespace kestrova::ccitt {

// `RunValue` of the end-of-line code and of the prefixes no code word starts with.
constexpr int32_t EndOfLine = -1;
constexpr int32_t InvalidCode = -2;

enum class RunColor { White, Black };

// The code tree of one colour: the 64 terminating codes (runs 0 to 63), the 27 make-up codes
// of the colour (64 to 1728), the 13 extended make-up codes of both colours (1792 to 2560),
// the EOL code, and the four prefixes that begin no code word (InvalidCode).
TStateArray BuildCodeTree(RunColor color);
// The tree of the colour, built once.
const TStateArray& CodeTreeOf(RunColor color);

// The longest code word, in bits.
constexpr unsigned LookupBits = 13;

// One code found by looking at the next LookupBits bits: its value and its length. Every
// 13-bit pattern starts with a complete code, since both trees are full and no code word is
// longer than 13 bits. Packed in 16 bits, so that both tables fit the first-level cache: the
// length in the low 4 bits (15 for a pattern that ends inside a code, which the T.4 codes
// never give), above it a terminating run as itself (0 to 63), a make-up run as 63 + run / 64,
// the EOL code as 4095 and the invalid prefixes as 4094.
struct RunCode {
    uint16_t Bits = 0;

    static constexpr unsigned InsideCode = 15;

    static constexpr RunCode Of(int32_t value, unsigned length) {
        unsigned field = value == EndOfLine ? 4095u : value == InvalidCode ? 4094u : static_cast<unsigned>(value);
        if (field >= 64 && field < 4094) field = 63 + field / 64;
        return RunCode{static_cast<uint16_t>(field << 4 | std::min(length, InsideCode))};
    }
    constexpr unsigned Length() const { return Bits & 15u; }
    constexpr bool IsTerminating() const { return Bits < 64u << 4; }
    // The run of a terminating or make-up code, or EndOfLine / InvalidCode.
    constexpr int32_t Value() const {
        const unsigned field = Bits >> 4;
        if (field < 64) return static_cast<int32_t>(field);
        if (field >= 4094) return field == 4095 ? EndOfLine : InvalidCode;
        return static_cast<int32_t>(field - 63) * 64;
    }
};

using RunLookup = std::array<RunCode, 1u << LookupBits>;

// Built once from the code tree of the colour.
const RunLookup& LookupOf(RunColor color);

}  // namespace kestrova::ccitt
