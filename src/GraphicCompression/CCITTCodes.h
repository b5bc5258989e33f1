#pragma once
// The ITU-T T.4 one-dimensional run-length code words, their code trees and the lookup
// tables derived from those trees, shared by the CCITT decoders.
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
// longer than 13 bits.
struct RunCode {
    int16_t Value;
    uint8_t Length;
};

using RunLookup = std::array<RunCode, 1u << LookupBits>;

// Built once from the code tree of the colour.
const RunLookup& LookupOf(RunColor color);

}  // namespace kestrova::ccitt
