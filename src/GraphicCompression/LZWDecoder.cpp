#include "LZWDecoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "GraphicStrings/GraphicStrings.h"
#include "Platform/MessageBox.h"
#include "RunLength.h"

namespace kestrova {

namespace {

constexpr uint32_t ClearCode = 256;
constexpr uint32_t EndCode = 257;
constexpr uint32_t FirstFreeCode = 258;
constexpr unsigned MinCodeBits = 9;
constexpr unsigned MaxCodeBits = 12;
// Room past a string that the fast copies may write over (later strings overwrite it).
constexpr size_t CopySlack = 16;
// No string is longer than the table has entries.
constexpr size_t MaxStringLength = 4096;

// Codes most significant bit first through a 64-bit window: the `Valid` top bits of `Window`
// are the next bits of the input, the bits below them are zero or the same input bits again.
struct CodeReader {
    const uint8_t* Input;
    size_t Size;
    size_t At = 0;
    uint64_t Window = 0;
    unsigned Valid = 0;

    // Brings the window to at least 56 bits, or to every bit left.
    void Refill() {
        if (At + 8 <= Size) {
            uint64_t bytes = 0;
            std::memcpy(&bytes, Input + At, sizeof bytes);
            if constexpr (std::endian::native == std::endian::little) bytes = __builtin_bswap64(bytes);
            Window |= bytes >> Valid;
            At += (63 - Valid) >> 3;
            Valid |= 56;
            return;
        }
        while (Valid <= 56 && At < Size) {
            Window |= uint64_t{Input[At++]} << (56 - Valid);
            Valid += 8;
        }
    }

    // False when fewer than `bits` bits are left.
    bool Next(unsigned bits, uint32_t& code) {
        if (Valid < bits) {
            Refill();
            if (Valid < bits) return false;
        }
        code = static_cast<uint32_t>(Window >> (64 - bits));
        Window <<= bits;
        Valid -= bits;
        return true;
    }
};

// Copies `length` bytes from `from` to `to` (from < to) of `out` in 16-byte moves; the
// caller leaves CopySlack bytes of room after the string. Each move loads before it stores,
// so a string closer than 16 bytes to its copy still gives its first `length` bytes as long
// as length <= to - from; a longer one must be at least 16 bytes away.
inline void CopyWide(uint8_t* out, size_t from, size_t to, size_t length) {
    const uint8_t* source = out + from;
    uint8_t* target = out + to;
    uint8_t chunk[CopySlack];
    size_t i = 0;
    do {
        std::memcpy(chunk, source + i, CopySlack);
        std::memcpy(target + i, chunk, CopySlack);
        i += CopySlack;
    } while (i < length);
}

// A table entry: the position of its string in the strip's output (low half) and its length.
constexpr uint64_t Entry(size_t position, uint32_t length) { return uint64_t{length} << 32 | position; }
constexpr size_t PositionOf(uint64_t entry) { return static_cast<uint32_t>(entry); }
constexpr uint32_t LengthOf(uint64_t entry) { return static_cast<uint32_t>(entry >> 32); }

// How a stretch of codes of one width ended.
enum class Stretch { Grow, Clear, EndCode, PastTable, Overflow, EndOfInput, NearEnd };

// Decodes codes of `Bits` bits while the target has room for the longest string and its copy
// slack before `fastLimit`, so that no string needs a room check; the width is a constant, so
// taking a code costs two fixed shifts. The rules are those of TLZWDecoder::Decode.
template <unsigned Bits>
Stretch FastCodes(CodeReader& reader, uint64_t* table, uint8_t* target, size_t fastLimit, size_t& written,
                  uint32_t& nextCode, uint64_t& pending) {
    constexpr uint32_t GrowAt = Bits == MaxCodeBits ? 4097 : (1u << Bits) - 1;
    size_t at = written;
    uint32_t next = nextCode;
    uint64_t entry = pending;
    Stretch end = Stretch::NearEnd;
    while (at < fastLimit) {
        if (reader.Valid < Bits) {
            reader.Refill();
            if (reader.Valid < Bits) {
                end = Stretch::EndOfInput;
                break;
            }
        }
        const uint32_t code = static_cast<uint32_t>(reader.Window >> (64 - Bits));
        reader.Window <<= Bits;
        reader.Valid -= Bits;
        uint32_t length = 1;
        if (code < ClearCode) {
            target[at] = static_cast<uint8_t>(code);
        } else {
            size_t from = 0;
            if (code - FirstFreeCode < next - FirstFreeCode) {
                from = PositionOf(table[code]);
                length = LengthOf(table[code]);
            } else if (code == next) {
                from = PositionOf(entry);
                length = LengthOf(entry);
            } else {
                end = code == ClearCode ? Stretch::Clear : code == EndCode ? Stretch::EndCode : Stretch::PastTable;
                break;
            }
            const size_t distance = at - from;
            if (distance >= CopySlack || length <= distance) {
                CopyWide(target, from, at, length);
            } else {
                CopyWide(target, from, at, distance);
                target[at + distance] = target[from];
            }
        }
        table[next] = entry;
        entry = Entry(at, length + 1);
        at += length;
        if (++next == GrowAt) {
            end = Bits == MaxCodeBits ? Stretch::Overflow : Stretch::Grow;
            break;
        }
    }
    written = at;
    nextCode = next;
    pending = entry;
    return end;
}

}  // namespace

void TLZWDecoder::Pack(const uint8_t*, uint8_t*, size_t, uint32_t, uint32_t& StoredBytes) { StoredBytes = 0; }

void TLZWDecoder::Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                         int32_t PackedSize, int32_t UnpackedSize) {
    const size_t packed = rle::Bounded(PackedSize, SourceAvailable);
    const size_t unpacked = rle::Bounded(UnpackedSize, DestAvailable);
    FBytesWritten = 0;
    // Before 6.0 codes were stored least significant bit first: the clear code that starts
    // a strip then reads as a zero byte followed by a byte with its lowest bit set.
    if (packed >= 2 && Source[0] == 0 && (Source[1] & 1) != 0) {
        if (unpacked > 0) std::memset(Dest, 0, unpacked);
        throw EGraphicCompression(GraphicStrings::gesLZWOldStyle);
    }
    FStripEnd = unpacked == 0 ? TStripEnd::Filled : Decode(Source, packed, Dest, unpacked);
    if (FBytesWritten < unpacked) std::memset(Dest + FBytesWritten, 0, unpacked - FBytesWritten);
    if (FStripEnd != TStripEnd::Filled) Warn(FStripEnd);
}

// The table's first code after a clear (or at the strip's start) must be a literal, which
// adds no entry; every later code adds the previous string and the first byte of its own.
// The width grows when the next free code reaches 511, 1023 and 2047; once the table is full
// the next code still decodes (its entry goes to a spare place past the table) and then ends
// the strip.
TLZWDecoder::TStripEnd TLZWDecoder::Decode(const uint8_t* source, size_t sourceSize, uint8_t* target,
                                           size_t targetSize) {
    CodeReader reader{source, sourceSize};
    uint64_t* const table = Table.data();
    size_t written = 0;
    const size_t fastLimit = targetSize > MaxStringLength + CopySlack ? targetSize - MaxStringLength - CopySlack : 0;
    auto finish = [&](TStripEnd end) {
        FBytesWritten = written;
        // An end code or the end of the data with the strip full is how strips end.
        return written == targetSize && (end == TStripEnd::EndCode || end == TStripEnd::EndOfInput)
                   ? TStripEnd::Filled
                   : end;
    };
    for (;;) {
        unsigned bits = MinCodeBits;
        uint32_t nextCode = FirstFreeCode;
        uint32_t code = ClearCode;
        do {
            if (!reader.Next(bits, code)) return finish(TStripEnd::EndOfInput);
        } while (code == ClearCode);
        if (code == EndCode) return finish(TStripEnd::EndCode);
        if (code > EndCode) return finish(TStripEnd::CodePastTable);
        if (written == targetSize) return finish(TStripEnd::Filled);
        // The entry the next code adds: the string just written and one byte more.
        uint64_t pending = Entry(written, 2);
        target[written++] = static_cast<uint8_t>(code);
        for (;;) {
            if (written < fastLimit) {
                Stretch stretch = Stretch::NearEnd;
                switch (bits) {
                    case 9: stretch = FastCodes<9>(reader, table, target, fastLimit, written, nextCode, pending); break;
                    case 10: stretch = FastCodes<10>(reader, table, target, fastLimit, written, nextCode, pending); break;
                    case 11: stretch = FastCodes<11>(reader, table, target, fastLimit, written, nextCode, pending); break;
                    default: stretch = FastCodes<12>(reader, table, target, fastLimit, written, nextCode, pending); break;
                }
                if (stretch == Stretch::Grow) {
                    ++bits;
                    continue;
                }
                if (stretch == Stretch::Clear) break;
                if (stretch == Stretch::EndCode) return finish(TStripEnd::EndCode);
                if (stretch == Stretch::PastTable) return finish(TStripEnd::CodePastTable);
                if (stretch == Stretch::Overflow) return finish(TStripEnd::TableOverflow);
                if (stretch == Stretch::EndOfInput) return finish(TStripEnd::EndOfInput);
            }
            // Within the longest string of the strip's end: every copy is checked.
            if (!reader.Next(bits, code)) return finish(TStripEnd::EndOfInput);
            const size_t at = written;
            if (at == targetSize) return finish(TStripEnd::Filled);
            uint32_t length = 1;
            if (code < ClearCode) {
                target[at] = static_cast<uint8_t>(code);
            } else {
                size_t from = 0;
                if (code - FirstFreeCode < nextCode - FirstFreeCode) {
                    from = PositionOf(table[code]);
                    length = LengthOf(table[code]);
                } else if (code == nextCode) {
                    // One past the table: the previous string followed by its own first byte.
                    from = PositionOf(pending);
                    length = LengthOf(pending);
                } else if (code == ClearCode) {
                    break;
                } else {
                    return finish(code == EndCode ? TStripEnd::EndCode : TStripEnd::CodePastTable);
                }
                const size_t count = std::min<size_t>(length, targetSize - at);
                for (size_t i = 0; i < count; ++i) target[at + i] = target[from + i];
                if (count < length) {
                    written = targetSize;
                    return finish(TStripEnd::Filled);
                }
            }
            written = at + length;
            table[nextCode] = pending;
            pending = Entry(at, length + 1);
            // The width grows once the next free code needs all its bits but one.
            if (((++nextCode + 1) >> bits) != 0) {
                if (bits < MaxCodeBits) ++bits;
                else if (nextCode > TableSize) return finish(TStripEnd::TableOverflow);
            }
        }
    }
}

void TLZWDecoder::Warn(TStripEnd end) {
    if (Warned) return;
    Warned = true;
    const char* text = end == TStripEnd::CodePastTable   ? GraphicStrings::gesLZWCodePastTable
                       : end == TStripEnd::TableOverflow ? GraphicStrings::gesLZWTableOverflow
                                                         : GraphicStrings::gesLZWEndOfInput;
    ShowMessageBox(GraphicStrings::gesWarning, text, MessageBoxKind::Warning);
}

}  // namespace kestrova
