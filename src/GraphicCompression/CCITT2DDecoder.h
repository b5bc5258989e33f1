#pragma once
// TCCITT2DDecoder: the common base of the decoders of two-dimensional fax rows (ITU-T T.4
// two-dimensional coding and T.6): each row is coded against the row above it (the
// reference row; white above the first row of a strip) in pass, horizontal and vertical
// modes. Rows are kept as the pixel positions where the colour changes, the first change
// being from white to black; the target is that of every CCITT decoder (1 bit per pixel,
// white 0, black 1, each row on a byte boundary).
#include <cstdint>
#include <vector>

#include "GraphicCompression/CCITTDecoder.h"

namespace kestrova {

class TCCITT2DDecoder : public TCCITTDecoder {
public:
    using TCCITTDecoder::TCCITTDecoder;

protected:
    // How the decoding of a row stopped.
    enum class TRowEnd { Complete, EndOfLine, CodeError, EndOfInput };

    // Starts a strip (after StartStrip): the reference row is white.
    void StartRows();
    // Decodes the next row in two-dimensional modes against the reference row.
    TRowEnd DecodeRow2D();
    // Decodes the next row as one-dimensional runs from white on.
    TRowEnd DecodeRow1D();
    // True when the row just decoded reached any pixel. Paints it into the target (the pixels
    // it did not reach stay white), makes it the reference row and moves to the next row;
    // false when nothing of the row was decoded (the target does not move).
    bool FinishRow();

private:
    // The changes of the reference row, followed by three entries of RowWidth, so that the
    // search for the changes below and right of a position never runs past them.
    std::vector<uint32_t> Reference;
    // The changes of the row being decoded (CodingCount of them) and how far it has been
    // decoded. Every change costs at least one bit of input, so both lists are sized once per
    // strip for the fewer of the row's pixels and the strip's bits.
    std::vector<uint32_t> Coding;
    size_t CodingCount = 0;
    // The most changes a row may hold: one more than its pixels, and no more than the lists
    // hold besides the three closing entries.
    size_t MaxChanges = 0;
    int64_t Reached = -1;
};

}  // namespace kestrova
