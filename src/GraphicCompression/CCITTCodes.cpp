/*
 * Builds one binary code tree per colour from the T.4 code-word strings and flattens each tree
 * into a table with one entry per 13-bit pattern. AddCode walks a code word's bits from the root
 * and appends the states it lacks. AddCodes spaces the values of a list evenly. CodeTreeOf and
 * LookupOf keep their results in function-local statics. LookupOf reads its trees through
 * CodeTreeOf, so each tree exists before its table is walked.
 */
#include "CCITTCodes.h"

#include <span>
#include <string_view>

namespace kestrova::ccitt {

namespace {

// Code words as written in T.4, the first bit on the left; index = run length (terminating)
// or run length / 64 - 1 (make-up).
const char* const WhiteTerminating[] = {
    "00110101", "000111", "0111", "1000", "1011", "1100", "1110", "1111", "10011", "10100", "00111", "01000",
    "001000", "000011", "110100", "110101", "101010", "101011", "0100111", "0001100", "0001000", "0010111",
    "0000011", "0000100", "0101000", "0101011", "0010011", "0100100", "0011000", "00000010", "00000011",
    "00011010", "00011011", "00010010", "00010011", "00010100", "00010101", "00010110", "00010111",
    "00101000", "00101001", "00101010", "00101011", "00101100", "00101101", "00000100", "00000101",
    "00001010", "00001011", "01010010", "01010011", "01010100", "01010101", "00100100", "00100101",
    "01011000", "01011001", "01011010", "01011011", "01001010", "01001011", "00110010", "00110011",
    "00110100",
};
// Indexed as WhiteTerminating: AddCodes gives entry i the run i.
const char* const BlackTerminating[] = {
    "0000110111", "010", "11", "10", "011", "0011", "0010", "00011", "000101", "000100", "0000100", "0000101",
    "0000111", "00000100", "00000111", "000011000", "0000010111", "0000011000", "0000001000", "00001100111",
    "00001101000", "00001101100", "00000110111", "00000101000", "00000010111", "00000011000", "000011001010",
    "000011001011", "000011001100", "000011001101", "000001101000", "000001101001", "000001101010",
    "000001101011", "000011010010", "000011010011", "000011010100", "000011010101", "000011010110",
    "000011010111", "000001101100", "000001101101", "000011011010", "000011011011", "000001010100",
    "000001010101", "000001010110", "000001010111", "000001100100", "000001100101", "000001010010",
    "000001010011", "000000100100", "000000110111", "000000111000", "000000100111", "000000101000",
    "000001011000", "000001011001", "000000101011", "000000101100", "000001011010", "000001100110",
    "000001100111",
};
// With first 64 and step 64, entry i becomes run 64 × (i + 1): entry 0 is 64 and entry 26 is 1728.
const char* const WhiteMakeUp[] = {
    "11011", "10010", "010111", "0110111", "00110110", "00110111", "01100100", "01100101", "01101000",
    "01100111", "011001100", "011001101", "011010010", "011010011", "011010100", "011010101", "011010110",
    "011010111", "011011000", "011011001", "011011010", "011011011", "010011000", "010011001", "010011010",
    "011000", "010011011",
};
const char* const BlackMakeUp[] = {
    "0000001111", "000011001000", "000011001001", "000001011011", "000000110011", "000000110100",
    "000000110101", "0000001101100", "0000001101101", "0000001001010", "0000001001011", "0000001001100",
    "0000001001101", "0000001110010", "0000001110011", "0000001110100", "0000001110101", "0000001110110",
    "0000001110111", "0000001010010", "0000001010011", "0000001010100", "0000001010101", "0000001011010",
    "0000001011011", "0000001100100", "0000001100101",
};
// These go into both trees from 1792 on, so entry 12 is 1792 + 12 × 64 = 2560.
const char* const ExtendedMakeUp[] = {
    "00000001000", "00000001100", "00000001101", "000000010010", "000000010011", "000000010100",
    "000000010101", "000000010110", "000000010111", "000000011100", "000000011101", "000000011110",
    "000000011111",
};
constexpr std::string_view EndOfLineCode = "000000000001";
// A step of 0 gives all four InvalidCode.
const char* const InvalidPrefixes[] = {"000000001", "0000000001", "00000000001", "000000000000"};

// Walks from the root along the code's bits, creating the states that are missing, and gives
// the last one the code's value.
void AddCode(TStateArray& tree, std::string_view bits, int32_t value) {
    // Index 0 is the root, and a child of 0 means none; that works because the root is never a
    // child.
    size_t state = 0;
    for (const char bit : bits) {
        int32_t child = bit == '1' ? tree[state].Child1 : tree[state].Child0;
        if (child == 0) {
            child = static_cast<int32_t>(tree.size());
            (bit == '1' ? tree[state].Child1 : tree[state].Child0) = child;
            tree.push_back(CodeState{});
        }
        state = static_cast<size_t>(child);
    }
    // A code word added twice keeps the later value.
    tree[state].RunValue = value;
}

void AddCodes(TStateArray& tree, std::span<const char* const> codes, int32_t first, int32_t step) {
    // Values go first, first + step and so on: the make-up codes get 64, 128, 192 and onward.
    int32_t value = first;
    for (const char* code : codes) {
        AddCode(tree, code, value);
        value += step;
    }
}

RunLookup BuildLookup(const TStateArray& tree) {
    RunLookup lookup{};
    for (uint32_t pattern = 0; pattern < lookup.size(); ++pattern) {
        size_t state = 0;
        uint8_t length = 0;
        for (; length < LookupBits; ++length) {
            const bool bit = (pattern >> (LookupBits - 1 - length)) & 1;
            const int32_t next = bit ? tree[state].Child1 : tree[state].Child0;
            // The walk stops at the first missing child, and the pattern's remaining bits are
            // ignored. So every pattern that starts with the same code shares its entry: a 4-bit
            // code fills 2^9 = 512 entries.
            if (next == 0) break;
            state = static_cast<size_t>(next);
        }
        // A state that still has a child is not a leaf: the 13 bits ran out or took an unused
        // branch, and the entry gets InsideCode.
        const bool leaf = tree[state].Child0 == 0 && tree[state].Child1 == 0;
        // A pattern that ends inside a code (never with the T.4 codes) is longer than any input.
        lookup[pattern] = RunCode::Of(tree[state].RunValue, leaf ? length : RunCode::InsideCode);
    }
    return lookup;
}

}  // namespace

TStateArray BuildCodeTree(RunColor color) {
    const bool white = color == RunColor::White;
    TStateArray tree(1);
    // The first arm is made a span so that both arms of the conditional have one type.
    AddCodes(tree, white ? std::span<const char* const>(WhiteTerminating) : BlackTerminating, 0, 1);
    AddCodes(tree, white ? std::span<const char* const>(WhiteMakeUp) : BlackMakeUp, 64, 64);
    AddCodes(tree, ExtendedMakeUp, 1792, 64);
    AddCode(tree, EndOfLineCode, EndOfLine);
    AddCodes(tree, InvalidPrefixes, InvalidCode, 0);
    return tree;
}

const TStateArray& CodeTreeOf(RunColor color) {
    // Each is built once, on the first call for either colour, even with concurrent first callers,
    // and it lives to the end of the program.
    static const TStateArray white = BuildCodeTree(RunColor::White);
    static const TStateArray black = BuildCodeTree(RunColor::Black);
    return color == RunColor::White ? white : black;
}

const RunLookup& LookupOf(RunColor color) {
    static const RunLookup white = BuildLookup(CodeTreeOf(RunColor::White));
    static const RunLookup black = BuildLookup(CodeTreeOf(RunColor::Black));
    return color == RunColor::White ? white : black;
}

}  // namespace kestrova::ccitt
