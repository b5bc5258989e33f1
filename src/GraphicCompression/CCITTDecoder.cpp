/*
 * Holds the state the CCITT decoders share. StartStrip must run first in each Unpack: it copies
 * the strip's bytes into Input (reversed if asked for, zero-padded) and zeroes the target, which
 * leaves every pixel white. After that, subclasses read codes through BitPosition and BitCount and
 * place runs through RowStart, RowRemaining and InWhiteRun. They work either run by run
 * (DecodeRun, PutRun) or a row at a time (DecodeRowRuns). They move between rows with EndRow,
 * AlignInput or SeekLineStart.
 */
#include "CCITTDecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "CCITTBits.h"
#include "CCITTCodes.h"
#include "RunLength.h"

namespace kestrova {

using ccitt::BitCursor;
using ccitt::CodeBitsAt;
using ccitt::RunAt;
using ccitt::SetBits;

namespace {

// Bytes of zeros after the packed bytes, so that a look at the next 13 bits never needs a
// bounds check of its own.
constexpr size_t InputPadding = 8;

// Maps each byte to its bits in reverse order, e.g. 0x06 (00000110) to 0x60 (01100000).
constexpr std::array<uint8_t, 256> ReversedBytes = [] {
    std::array<uint8_t, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        unsigned reversed = 0;
        for (unsigned bit = 0; bit < 8; ++bit) reversed |= ((value >> bit) & 1u) << (7 - bit);
        table[value] = static_cast<uint8_t>(reversed);
    }
    return table;
}();

}  // namespace

// The trees are copied into the members, while the lookups are held by pointer to the static
// tables.
TCCITTDecoder::TCCITTDecoder(uint32_t Options, bool SwapBits, bool WordAligned, uint32_t Width)
    : OptionBits(Options),
      ReverseBits(SwapBits),
      WhiteTree(ccitt::CodeTreeOf(ccitt::RunColor::White)),
      BlackTree(ccitt::CodeTreeOf(ccitt::RunColor::Black)),
      RowWidth(Width),
      WordAlignRows(WordAligned),
      WhiteLookup(&ccitt::LookupOf(ccitt::RunColor::White)),
      BlackLookup(&ccitt::LookupOf(ccitt::RunColor::Black)) {}

void TCCITTDecoder::Pack(const uint8_t*, uint8_t*, size_t, uint32_t, uint32_t& StoredBytes) { StoredBytes = 0; }

void TCCITTDecoder::StartStrip(const uint8_t* Source, size_t SourceAvailable, uint8_t* Dest, size_t DestAvailable,
                               int32_t PackedSize, int32_t UnpackedSize) {
    const size_t packed = rle::Bounded(PackedSize, SourceAvailable);
    Input.clear();
    Input.reserve(packed + InputPadding);
    Input.insert(Input.end(), Source, Source + packed);
    if (ReverseBits) {
        for (uint8_t& byte : Input) byte = ReversedBytes[byte];
    }
    // The padding goes in after the reversal, and BitCount counts only the real bytes, so
    // InputRemains never treats padding as input.
    Input.insert(Input.end(), InputPadding, 0);
    BitCount = packed * 8;
    BitPosition = 0;

    OutputSize = rle::Bounded(UnpackedSize, DestAvailable);
    Output = Dest;
    if (OutputSize > 0) std::memset(Output, 0, OutputSize);
    // Rounds up: a width of 10 gives 2 bytes per row.
    RowBytes = (static_cast<size_t>(RowWidth) + 7) / 8;
    RowStart = 0;
    RowRemaining = RowWidth;
    InWhiteRun = true;
}

uint32_t TCCITTDecoder::PeekCodeBits() const { return CodeBitsAt(Input.data(), BitPosition); }

bool TCCITTDecoder::NextBit() {
    if (!InputRemains()) return false;
    // Bit 0 of a byte is its 0x80 bit.
    const bool bit = (Input[BitPosition >> 3] >> (7 - (BitPosition & 7))) & 1;
    ++BitPosition;
    return bit;
}

void TCCITTDecoder::SeekLineStart() {
    unsigned zeros = 0;
    while (zeros < 11 && InputRemains()) zeros = NextBit() ? 0 : zeros + 1;
    while (InputRemains() && !NextBit()) {
    }
}

int32_t TCCITTDecoder::DecodeRun() {
    BitCursor cursor{Input.data(), BitPosition};
    const int32_t run = RunAt(InWhiteRun ? *WhiteLookup : *BlackLookup, cursor, BitCount);
    BitPosition = cursor.Position;
    return run;
}

bool TCCITTDecoder::PutRun(uint32_t Length) {
    const uint32_t count = std::min(Length, RowRemaining);
    if (!InWhiteRun && count > 0) {
        // Example: RowStart 2, width 10 and RowRemaining 4 give bit 16 + 6 = 22.
        const size_t begin = RowStart * 8 + (RowWidth - RowRemaining);
        // Clipping to the target keeps a last, cut-off row from writing past it.
        SetBits(Output, std::min(begin, OutputSize * 8), std::min(begin + count, OutputSize * 8));
    }
    RowRemaining -= count;
    return RowRemaining == 0;
}

// DecodeRun and PutRun in one loop over locals: the members stay out of memory while the
// row's bytes are written.
int32_t TCCITTDecoder::DecodeRowRuns() {
    const ccitt::RunLookup& whiteLookup = *WhiteLookup;
    const ccitt::RunLookup& blackLookup = *BlackLookup;
    const size_t bitCount = BitCount;
    uint8_t* const output = Output;
    // Target bits: the row ends at `rowEnd`, and the target perhaps before, at `limit`.
    const size_t rowEnd = RowStart * 8 + RowWidth;
    const size_t limit = std::min(rowEnd, OutputSize * 8);
    BitCursor cursor{Input.data(), BitPosition};
    size_t at = rowEnd - RowRemaining;
    bool white = true;
    int32_t ending = 0;
    while (cursor.Position < bitCount) {
        const int32_t run = RunAt(white ? whiteLookup : blackLookup, cursor, bitCount);
        // A negative run (EndOfLine or InvalidCode) stops the row without flipping the colour.
        if (run < 0) {
            ending = run;
            break;
        }
        // A run longer than the row is cut at rowEnd: at 5 with run 20 and rowEnd 10, end is 10.
        const size_t end = std::min(at + static_cast<uint32_t>(run), rowEnd);
        if (!white && at < limit) SetBits(output, at, std::min(end, limit));
        at = end;
        if (at == rowEnd) break;
        white = !white;
    }
    BitPosition = cursor.Position;
    RowRemaining = static_cast<uint32_t>(rowEnd - at);
    InWhiteRun = white;
    return ending;
}

bool TCCITTDecoder::EndRow() {
    InWhiteRun = false;
    // A row with no pixel placed keeps its place, so EOL codes one after another add no empty
    // rows.
    if (RowRemaining < RowWidth) {
        RowStart += RowBytes;
        RowRemaining = RowWidth;
    }
    return HasRowRoom();
}

void TCCITTDecoder::AlignInput() {
    // Rounds up to a whole byte: bit 13 becomes bit 16.
    BitPosition = (BitPosition + 7) & ~size_t{7};
    // Byte 3 becomes byte 4, which is bit 32.
    if (WordAlignRows && ((BitPosition >> 3) & 1)) BitPosition += 8;
}

}  // namespace kestrova
