#pragma once
// TCCITTDecoder: the common base of the CCITT one-dimensional (modified Huffman) decoders of
// TIFF strips. It holds the white and black code trees of ITU-T T.4, reads the packed bits
// and writes runs into a 1-bit target (most significant bit first, white 0, black 1, every
// row starting on a byte boundary). The subclasses decide how rows are framed in the strip.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "GraphicCompression/CCITTCodes.h"
#include "GraphicCompression/Decoder.h"

namespace kestrova {

class TCCITTDecoder : public TDecoder {
public:
    // `RunValue` of the end-of-line code and of the prefixes no code word starts with.
    static constexpr int32_t EndOfLine = ccitt::EndOfLine;
    static constexpr int32_t InvalidCode = ccitt::InvalidCode;

    // `Options` is the strip's T4Options value (kept, not used); `SwapBits` reverses the bit
    // order of every packed byte (FillOrder 2); `WordAligned` starts every row at an even
    // offset of the strip (compression 32771); `Width` is the pixels per row.
    TCCITTDecoder(uint32_t Options, bool SwapBits, bool WordAligned, uint32_t Width);

    // Encoding is not offered: stores nothing.
    void Pack(const uint8_t* Source, uint8_t* Dest, size_t DestAvailable, uint32_t Count,
              uint32_t& StoredBytes) override;

    const TStateArray& WhiteCodes() const { return WhiteTree; }
    const TStateArray& BlackCodes() const { return BlackTree; }

protected:
    // Prepares one strip: the packed bytes (min(PackedSize, SourceAvailable), bit-reversed when
    // asked for) and the target (min(UnpackedSize, DestAvailable) bytes, zeroed).
    void StartStrip(const uint8_t* Source, size_t SourceAvailable, uint8_t* Dest, size_t DestAvailable,
                    int32_t PackedSize, int32_t UnpackedSize);

    bool InputRemains() const { return BitPosition < BitCount; }
    // The next 13 bits, those past the end of the input as 0.
    uint32_t PeekCodeBits() const;
    // The next bit; bits past the end of the input read as 0.
    bool NextBit();
    // Skips to the next EOL code: 11 zero bits in a row, then up to and including a 1 bit.
    void SeekLineStart();
    // Decodes one run of the colour of `InWhiteRun`: the sum of its make-up codes and its
    // terminating code, or EndOfLine / InvalidCode. At the end of the input the codes
    // completed so far count; an unfinished code adds nothing.
    int32_t DecodeRun();
    // Writes `Length` pixels of the colour of `InWhiteRun`, never past the row's end; true
    // when the row is complete.
    bool PutRun(uint32_t Length);
    // Decodes the runs of the current row from white on, as DecodeRun and PutRun would one by
    // one, until the row is complete or the input ends (0) or an EOL or invalid code stops it
    // (its value).
    int32_t DecodeRowRuns();
    // Moves the target to the start of the next row, unless nothing of the current row was
    // written; rows that end early stay white in their rest. False when no row is left.
    bool EndRow();
    // Drops the unread bits of the current byte and, for word-aligned rows, a byte at an odd
    // offset.
    void AlignInput();
    bool HasRowRoom() const { return RowStart < OutputSize && RowWidth > 0; }

    uint32_t OptionBits;
    bool InWhiteRun = true;
    bool ReverseBits;
    TStateArray WhiteTree;
    TStateArray BlackTree;
    uint32_t RowWidth;
    uint32_t RowRemaining = 0;
    bool WordAlignRows;

    const ccitt::RunLookup* WhiteLookup;
    const ccitt::RunLookup* BlackLookup;
    std::vector<uint8_t> Input;  // the strip's packed bytes followed by zero padding
    size_t BitCount = 0;
    size_t BitPosition = 0;
    uint8_t* Output = nullptr;
    size_t OutputSize = 0;
    size_t RowBytes = 0;
    size_t RowStart = 0;
};

}  // namespace kestrova
