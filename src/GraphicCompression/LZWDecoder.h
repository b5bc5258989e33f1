#pragma once
// TLZWDecoder: LZW strips of TIFF files (compression 5). Codes of 9 to 12 bits, most
// significant bit first; 256 clears the table and 257 ends the strip; the code width grows
// one code early (at 511, 1023 and 2047 table entries), as TIFF 6.0 writers do.
//
// A strip that is damaged (a code past the end of the table, a table that overflows, data
// that ends before the strip is full) keeps what was decoded up to there, the rest of the
// strip is cleared, and the user is warned once per image through the message-box hook.
// Data in the bit order of writers older than TIFF 6.0 is refused.
#include <array>
#include <cstddef>
#include <cstdint>

#include "GraphicCompression/Decoder.h"

namespace kestrova {

class TLZWDecoder : public TDecoder {
public:
    // What stopped the last strip.
    enum class TStripEnd { Filled, EndCode, EndOfInput, CodePastTable, TableOverflow };

    // Decodes one strip: min(PackedSize, SourceAvailable) bytes into
    // min(UnpackedSize, DestAvailable) bytes, every one of which is written (the part the data
    // does not reach with zeros). Source and Dest do not move.
    void Unpack(const uint8_t*& Source, size_t SourceAvailable, uint8_t*& Dest, size_t DestAvailable,
                int32_t PackedSize, int32_t UnpackedSize) override;
    // Starts an image: the next damaged strip warns again.
    void BeginUnpack() override { Warned = false; }
    // Encoding is not offered: stores nothing.
    void Pack(const uint8_t* Source, uint8_t* Dest, size_t DestAvailable, uint32_t Count,
              uint32_t& StoredBytes) override;

    // The bytes the last strip decoded (the rest of its target was cleared).
    size_t BytesWritten() const { return FBytesWritten; }
    TStripEnd StripEnd() const { return FStripEnd; }

private:
    // Table entries above the literals: the string is Length bytes of this strip's output from
    // Position on, since an entry is always an earlier string and the first byte of the one
    // written right after it. Position in the low 32 bits, Length in the high ones.
    static constexpr size_t TableSize = 4096;

    TStripEnd Decode(const uint8_t* source, size_t sourceSize, uint8_t* target, size_t targetSize);
    void Warn(TStripEnd end);

    // One spare entry past the table takes the entry of the code that overflows it.
    std::array<uint64_t, TableSize + 1> Table{};
    size_t FBytesWritten = 0;
    TStripEnd FStripEnd = TStripEnd::Filled;
    bool Warned = false;
};

}  // namespace kestrova
