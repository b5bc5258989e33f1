#include "CCITTDecoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "CCITTCodes.h"
#include "RunLength.h"

namespace kestrova {

namespace {

// Bytes of zeros after the packed bytes, so that a look at the next 13 bits never needs a
// bounds check of its own.
constexpr size_t InputPadding = 8;

constexpr std::array<uint8_t, 256> ReversedBytes = [] {
    std::array<uint8_t, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        unsigned reversed = 0;
        for (unsigned bit = 0; bit < 8; ++bit) reversed |= ((value >> bit) & 1u) << (7 - bit);
        table[value] = static_cast<uint8_t>(reversed);
    }
    return table;
}();

// Sets the bits [begin, end) of `bytes`, most significant bit first.
void SetBits(uint8_t* bytes, size_t begin, size_t end) {
    if (begin >= end) return;
    const size_t first = begin >> 3;
    const size_t last = (end - 1) >> 3;
    const uint8_t head = static_cast<uint8_t>(0xFFu >> (begin & 7));
    const uint8_t tail = static_cast<uint8_t>(0xFFu << (7 - ((end - 1) & 7)));
    if (first == last) {
        bytes[first] |= head & tail;
        return;
    }
    bytes[first] |= head;
    std::memset(bytes + first + 1, 0xFF, last - first - 1);
    bytes[last] |= tail;
}

}  // namespace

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
    Input.insert(Input.end(), InputPadding, 0);
    BitCount = packed * 8;
    BitPosition = 0;

    OutputSize = rle::Bounded(UnpackedSize, DestAvailable);
    Output = Dest;
    if (OutputSize > 0) std::memset(Output, 0, OutputSize);
    RowBytes = (static_cast<size_t>(RowWidth) + 7) / 8;
    RowStart = 0;
    RowRemaining = RowWidth;
    InWhiteRun = true;
}

uint32_t TCCITTDecoder::PeekCodeBits() const {
    const uint8_t* bytes = Input.data() + (BitPosition >> 3);
    const uint32_t window = (uint32_t{bytes[0]} << 16) | (uint32_t{bytes[1]} << 8) | bytes[2];
    return (window >> (24 - ccitt::LookupBits - (BitPosition & 7))) & ((1u << ccitt::LookupBits) - 1);
}

bool TCCITTDecoder::NextBit() {
    if (!InputRemains()) return false;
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
    const ccitt::RunLookup& lookup = InWhiteRun ? *WhiteLookup : *BlackLookup;
    int64_t sum = 0;
    while (InputRemains()) {
        const ccitt::RunCode code = lookup[PeekCodeBits()];
        if (code.Length > BitCount - BitPosition) {
            // The input ends inside a code: the bits read so far form no run.
            BitPosition = BitCount;
            break;
        }
        BitPosition += code.Length;
        // An EOL or invalid code ends the run even after make-up codes, whose pixels are lost
        // with the rest of the broken row.
        if (code.Value < 0) return code.Value;
        sum = std::min<int64_t>(sum + code.Value, INT32_MAX);
        if (code.Value < 64) break;
    }
    return static_cast<int32_t>(sum);
}

bool TCCITTDecoder::PutRun(uint32_t Length) {
    const uint32_t count = std::min(Length, RowRemaining);
    if (!InWhiteRun && count > 0) {
        const size_t begin = RowStart * 8 + (RowWidth - RowRemaining);
        SetBits(Output, std::min(begin, OutputSize * 8), std::min(begin + count, OutputSize * 8));
    }
    RowRemaining -= count;
    return RowRemaining == 0;
}

bool TCCITTDecoder::EndRow() {
    InWhiteRun = false;
    if (RowRemaining < RowWidth) {
        RowStart += RowBytes;
        RowRemaining = RowWidth;
    }
    return HasRowRoom();
}

void TCCITTDecoder::AlignInput() {
    BitPosition = (BitPosition + 7) & ~size_t{7};
    if (WordAlignRows && ((BitPosition >> 3) & 1)) BitPosition += 8;
}

}  // namespace kestrova
