/*
 * Decodes ThunderScan 4-bit rows. Unpack splits the target into rows of (width + 1) / 2 bytes and
 * gives each row a fresh RowWriter, so every row restarts from a last pixel of 0. DecodeRow turns
 * code bytes into runs, deltas or raw pixels on that writer, and the input cursor carries over
 * from one row to the next.
 */
#include "ThunderDecoder.h"

#include <algorithm>
#include <cstring>

#include "RunLength.h"

namespace kestrova {

namespace {

// Delta fields index these tables. A field that maps to NoDelta (value 2 in the two-bit table, 4
// in the three-bit one) writes no pixel.
constexpr int NoDelta = 16;  // a delta field that emits no pixel
constexpr int TwoBitDeltas[4] = {0, 1, NoDelta, -1};
constexpr int ThreeBitDeltas[8] = {0, 1, 2, 3, NoDelta, -3, -2, -1};

// One row being decoded: `Bytes` bytes of target at `Row` (fewer than the row's own when the
// target ends inside it), `Width` pixels.
class RowWriter {
public:
    RowWriter(uint8_t* row, size_t bytes, size_t width) : Row(row), Bytes(bytes), Width(width) {}

    bool Full() const { return Count >= Width; }

    void Pixel(unsigned value) {
        // Last is updated even when the row is full, and it keeps only the low nibble.
        Last = value & 15;
        if (Full()) return;
        const size_t byte = Count >> 1;
        if (byte < Bytes) {
            // An even Count starts a fresh byte and clears its low half. An odd Count ORs into the
            // low half of the byte that the previous pixel wrote.
            if (Count & 1) Row[byte] |= static_cast<uint8_t>(Last);
            else Row[byte] = static_cast<uint8_t>(Last << 4);
        }
        ++Count;
    }

    void Delta(int delta) {
        // A sum outside 0 to 15 wraps through Pixel's mask: Last 0 with delta -1 gives 15.
        if (delta != NoDelta) Pixel(static_cast<unsigned>(static_cast<int>(Last) + delta));
    }

    // Repeats the last pixel; a run never reaches into the next row.
    void Run(size_t length) {
        length = std::min(length, Width - Count);
        if (length == 0) return;
        // When Count is odd, the current byte is half written. One Pixel completes it so that
        // memset can write whole bytes.
        if (Count & 1) {
            Pixel(Last);
            --length;
        }
        const size_t first = Count >> 1;
        const size_t fill = (length + 1) / 2;
        if (first < Bytes) {
            const size_t written = std::min(fill, Bytes - first);
            std::memset(Row + first, static_cast<int>(Last * 0x11u), written);
            // An odd length fills one nibble too many in the last byte, so that byte's low half is
            // cleared. Example: Count 3, Last 5, length 4. One Pixel brings Count to 4 and length
            // to 3, then bytes 2 and 3 become 0x55 and 0x50, and Count ends at 7.
            if ((length & 1) && written == fill) Row[first + fill - 1] &= 0xF0;
        }
        Count += length;
    }

private:
    uint8_t* Row;
    size_t Bytes;
    size_t Width;
    size_t Count = 0;
    unsigned Last = 0;
};

// Decodes code bytes from `in` until the row is full or the input ends; returns the cursor.
const uint8_t* DecodeRow(const uint8_t* in, const uint8_t* end, RowWriter& row) {
    while (in < end && !row.Full()) {
        const unsigned code = *in++;
        // The top two bits choose the kind. For example, 0x47 is kind 1 with deltas 0, +1 and -1.
        switch (code >> 6) {
            case 0:
                row.Run(code & 0x3F);
                break;
            case 1:
                row.Delta(TwoBitDeltas[(code >> 4) & 3]);
                row.Delta(TwoBitDeltas[(code >> 2) & 3]);
                row.Delta(TwoBitDeltas[code & 3]);
                break;
            case 2:
                row.Delta(ThreeBitDeltas[(code >> 3) & 7]);
                row.Delta(ThreeBitDeltas[code & 7]);
                break;
            default:
                row.Pixel(code & 15);
                break;
        }
    }
    return in;
}

}  // namespace

TThunderDecoder::TThunderDecoder(int32_t Width) : RowWidth(Width) {}

void TThunderDecoder::Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                             int32_t PackedSize, int32_t UnpackedSize) {
    // A width of 0 or less leaves the target untouched.
    if (RowWidth <= 0) return;
    const uint8_t* in = Source;
    const uint8_t* const end = in + rle::Bounded(PackedSize, SourceAvailable);
    const size_t outputSize = rle::Bounded(UnpackedSize, DestAvailable);
    const size_t width = static_cast<size_t>(RowWidth);
    const size_t rowBytes = (width + 1) / 2;
    // The loop stops when either the target or the packed bytes run out. The last row may get only
    // part of its bytes.
    for (size_t rowStart = 0; rowStart < outputSize && in < end; rowStart += rowBytes) {
        RowWriter row(Dest + rowStart, std::min(rowBytes, outputSize - rowStart), width);
        in = DecodeRow(in, end, row);
    }
}

// Writes nothing and reports 0 stored bytes.
void TThunderDecoder::Pack(const uint8_t*, uint8_t*, size_t, uint32_t, uint32_t& StoredBytes) { StoredBytes = 0; }

}  // namespace kestrova
