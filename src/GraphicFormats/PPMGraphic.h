#pragma once
// TPPMGraphic: portable bitmaps, grey maps and pixel maps (PBM, PGM, PPM), in their text
// (P1 to P3) and binary (P4 to P6) forms. Samples are taken as bytes; the maximum value in
// the header is read and not applied.
#include <array>
#include <cstdint>
#include <string>

#include "ImageGraphic.h"

namespace kestrova {

class TPPMGraphic : public TImageGraphic {
    KESTROVA_GRAPHIC_CLASS(TPPMGraphic)
public:
    static bool ProbeStream(TStream& stream);
    bool ReadProperties(TStream& stream, uint32_t imageIndex) override;
    void ReadImage(TStream& stream) override;

    static constexpr int32_t TextBufferSize = 4096;

    // The next byte of the stream; raises "Stream read error in PPM file." at its end.
    uint8_t NextChar();
    // The next byte without taking it; 0 when the buffer is used up.
    uint8_t PeekChar() const;
    // The next decimal number: skips anything that is not a digit (a number sign starts a
    // comment that runs to the end of its line) and takes the character that ends the
    // number; a number sign there starts a comment too. The value is kept modulo 2^32.
    uint32_t ReadDecimal();
    // The rest of the current line, up to the first number sign; the line end is taken.
    std::string ReadHeaderLine();

    std::array<uint8_t, TextBufferSize> TextBuffer{};
    // Index of the next byte in TextBuffer; TextBufferSize when it is used up.
    int32_t TextCursor = TextBufferSize;

private:
    void ResetText();
    void SkipComment();
    // The next pixel of a plain bitmap: one digit character, with or without anything
    // between it and the previous one (a number sign starts a comment there too).
    uint8_t ReadBit();
    // Width and height: numbers beyond the range of a picture side are refused.
    int32_t ReadSide();
    // Takes `count` bytes through the buffer, then straight from the stream.
    void ReadBytes(uint8_t* target, size_t count);
    [[noreturn]] static void RaiseReadError();

    void ReadBitmap(bool text);
    void ReadGreyMap(bool text);
    void ReadPixelMap(bool text);
    void ReadBinaryPixelRow(uint8_t* line, uint8_t* scratch, uint32_t width, const uint8_t* memory);
    // Sizes the bitmap for rows of at least `leastRowBytes` stored bytes each. Binary grey and
    // pixel maps size it without clearing it (ReadBinaryRows).
    void SetLayout(BitmapFormat format, int32_t width, int32_t height, uint64_t leastRowBytes, bool overwrite = false);
    // Reads the binary rows of a grey or pixel map, each with readRow, straight into the
    // scan lines; clears each row's padding and, when the load stops early, the rest.
    template <typename ReadRow>
    void ReadBinaryRows(size_t rowBytes, ReadRow readRow);

    // The bytes the last refill brought; reaching them is the end of the stream.
    int32_t TextLength = TextBufferSize;
    bool NumberTooLarge = false;
};

}  // namespace kestrova
