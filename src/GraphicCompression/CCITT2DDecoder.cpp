#include "CCITT2DDecoder.h"

#include <algorithm>
#include <array>

#include "CCITTBits.h"

namespace kestrova {

namespace {

enum class ModeKind : uint8_t { Pass, Horizontal, Vertical, Extension, Zeros };

// A two-dimensional mode code: its kind, the offset of a vertical mode (a1 - b1) and its
// length in bits.
struct ModeCode {
    ModeKind Kind;
    int8_t Offset;
    uint8_t Length;
};

constexpr unsigned ModeBits = 7;

// The mode code at the start of every 7-bit pattern (T.4 table 4): V0 1, VR1 011, VL1 010,
// H 001, P 0001, VR2 000011, VL2 000010, VR3 0000011, VL3 0000010, extensions 0000001xxx;
// seven zeros begin an EOL code or nothing.
constexpr std::array<ModeCode, 1u << ModeBits> ModeTable = [] {
    std::array<ModeCode, 1u << ModeBits> table{};
    for (unsigned p = 0; p < table.size(); ++p) {
        if (p >> 6 == 1) table[p] = {ModeKind::Vertical, 0, 1};
        else if (p >> 4 == 3) table[p] = {ModeKind::Vertical, 1, 3};
        else if (p >> 4 == 2) table[p] = {ModeKind::Vertical, -1, 3};
        else if (p >> 4 == 1) table[p] = {ModeKind::Horizontal, 0, 3};
        else if (p >> 3 == 1) table[p] = {ModeKind::Pass, 0, 4};
        else if (p >> 1 == 3) table[p] = {ModeKind::Vertical, 2, 6};
        else if (p >> 1 == 2) table[p] = {ModeKind::Vertical, -2, 6};
        else if (p == 3) table[p] = {ModeKind::Vertical, 3, 7};
        else if (p == 2) table[p] = {ModeKind::Vertical, -3, 7};
        else if (p == 1) table[p] = {ModeKind::Extension, 0, 7};
        else table[p] = {ModeKind::Zeros, 0, 7};
    }
    return table;
}();

constexpr unsigned EndOfLineBits = 12;

}  // namespace

void TCCITT2DDecoder::StartRows() {
    const size_t changes = std::min<size_t>(size_t{RowWidth} + 1, BitCount);
    const size_t size = changes + 3;
    if (Reference.size() < size) {
        Reference.resize(size);
        Coding.resize(size);
    }
    std::fill_n(Reference.begin(), 3, RowWidth);
    MaxChanges = changes;
    CodingCount = 0;
    Reached = -1;
}

// a0 is where the coding stands (before the row's first pixel at the start), a1 and a2 the
// next changes of the row, b1 the first change of the reference row right of a0 to the colour
// a0 does not have, b2 the change after b1 (T.4 section 4.2.1.3).
TCCITT2DDecoder::TRowEnd TCCITT2DDecoder::DecodeRow2D() {
    const int64_t width = RowWidth;
    uint32_t* const coding = Coding.data();
    const size_t maxChanges = MaxChanges;
    size_t count = 0;
    const uint32_t* const reference = Reference.data();
    const size_t bitCount = BitCount;
    ccitt::BitCursor cursor{Input.data(), BitPosition};
    int64_t a0 = -1;
    bool white = true;
    // The first reference change right of a0; it only moves right, as a0 does.
    size_t k = 0;
    // Reference changes passed before the row's first coded change.
    size_t passed = 0;
    TRowEnd end = TRowEnd::Complete;
    while (a0 < width) {
        const uint32_t peek = cursor.PeekCode();
        const ModeCode mode = ModeTable[peek >> (ccitt::LookupBits - ModeBits)];
        // Also true at the end of the input, since every mode code is at least one bit long.
        if (cursor.Position + mode.Length > bitCount) {
            end = TRowEnd::EndOfInput;
            break;
        }
        if (mode.Kind == ModeKind::Zeros) {
            const bool endOfLine = peek >> (ccitt::LookupBits - EndOfLineBits) == 1;
            if (endOfLine && EndOfLineBits <= bitCount - cursor.Position) {
                cursor.Skip(EndOfLineBits);
                end = TRowEnd::EndOfLine;
            } else {
                end = endOfLine ? TRowEnd::EndOfInput : TRowEnd::CodeError;
            }
            break;
        }
        // Uncompressed mode and the other extensions are not read.
        if (mode.Kind == ModeKind::Extension) {
            end = TRowEnd::CodeError;
            break;
        }
        cursor.Skip(mode.Length);
        if (mode.Kind == ModeKind::Horizontal) {
            const int32_t first = ccitt::RunAt(white ? *WhiteLookup : *BlackLookup, cursor, bitCount);
            const int32_t second = first < 0 ? first : ccitt::RunAt(white ? *BlackLookup : *WhiteLookup, cursor, bitCount);
            if (second < 0) {
                end = second == EndOfLine ? TRowEnd::EndOfLine : TRowEnd::CodeError;
                break;
            }
            // Runs longer than the row stop at its end.
            const int64_t a1 = std::min(std::max<int64_t>(a0, 0) + first, width);
            const int64_t a2 = std::min(a1 + second, width);
            if (count + 2 > maxChanges) {
                end = TRowEnd::CodeError;
                break;
            }
            coding[count++] = static_cast<uint32_t>(a1);
            coding[count++] = static_cast<uint32_t>(a2);
            a0 = a2;
            continue;
        }
        size_t b1;
        if (count == 0) {
            // Until the row's first change is coded only passes moved a0, each from b1 to b2,
            // so b1 is the change after the last b2. That is the first black change right of
            // a0, unless the reference row has two changes at the place a pass ended (a run
            // of no pixels, which coders conforming to the format do not write): b1 is then
            // that place, as libtiff reads such rows.
            b1 = passed;
        } else {
            while (reference[k] <= a0) ++k;
            // Changes at even places turn to black: that is b1 for a white a0.
            b1 = k + (((k & 1) == 0) != white ? 1 : 0);
        }
        if (mode.Kind == ModeKind::Pass) {
            a0 = reference[b1 + 1];
            passed = b1 + 2;
            continue;
        }
        const int64_t a1 = int64_t{reference[b1]} + mode.Offset;
        if (a1 < std::max<int64_t>(a0, 0) || a1 > width || count == maxChanges) {
            end = TRowEnd::CodeError;
            break;
        }
        coding[count++] = static_cast<uint32_t>(a1);
        a0 = a1;
        white = !white;
    }
    BitPosition = cursor.Position;
    CodingCount = count;
    Reached = std::min(a0, width);
    return end;
}

TCCITT2DDecoder::TRowEnd TCCITT2DDecoder::DecodeRow1D() {
    const int64_t width = RowWidth;
    uint32_t* const coding = Coding.data();
    const size_t maxChanges = MaxChanges;
    size_t count = 0;
    const size_t bitCount = BitCount;
    ccitt::BitCursor cursor{Input.data(), BitPosition};
    int64_t a0 = 0;
    bool white = true;
    TRowEnd end = TRowEnd::Complete;
    while (a0 < width) {
        if (cursor.Position >= bitCount) {
            end = TRowEnd::EndOfInput;
            break;
        }
        const int32_t run = ccitt::RunAt(white ? *WhiteLookup : *BlackLookup, cursor, bitCount);
        if (run < 0) {
            end = run == EndOfLine ? TRowEnd::EndOfLine : TRowEnd::CodeError;
            break;
        }
        // At the end of the input an unfinished code counts as nothing.
        if (cursor.Position >= bitCount && run == 0) {
            end = TRowEnd::EndOfInput;
            break;
        }
        if (count == maxChanges) {
            end = TRowEnd::CodeError;
            break;
        }
        a0 = std::min(a0 + run, width);
        coding[count++] = static_cast<uint32_t>(a0);
        white = !white;
    }
    BitPosition = cursor.Position;
    CodingCount = count;
    Reached = a0;
    return end;
}

bool TCCITT2DDecoder::FinishRow() {
    const size_t count = CodingCount;
    if (Reached <= 0 && count == 0) return false;
    const uint32_t* const coding = Coding.data();
    const size_t rowBit = RowStart * 8;
    const size_t limit = std::min(rowBit + RowWidth, OutputSize * 8);
    const uint32_t reached = static_cast<uint32_t>(std::max<int64_t>(Reached, 0));
    for (size_t i = 0; i < count; i += 2) {
        const uint32_t begin = coding[i];
        const uint32_t end = i + 1 < count ? coding[i + 1] : reached;
        if (begin < end) ccitt::SetBits(Output, std::min(rowBit + begin, limit), std::min(rowBit + end, limit));
    }
    Reference.swap(Coding);
    std::fill_n(Reference.begin() + static_cast<std::ptrdiff_t>(count), 3, RowWidth);
    RowStart += RowBytes;
    return true;
}

}  // namespace kestrova
