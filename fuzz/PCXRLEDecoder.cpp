// Fuzzes TPCXRLEDecoder::Unpack with chosen sizes and an exactly-sized target, then decodes
// the same bytes again in pieces into rows (UnpackPiece, as the reader does), each piece and
// each row in a block of exactly its size: the rows joined must equal one Unpack of the whole.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "DecoderFuzz.h"
#include "GraphicCompression/PCXRLEDecoder.h"

namespace {

// Pieces of 1 to 64 bytes and rows of 1 to 300 bytes, chosen by the settings.
std::vector<uint8_t> DecodeInPieces(const std::vector<uint8_t>& packed, size_t pieceSize, size_t rowSize) {
    kestrova::TPCXRLEDecoder decoder;
    std::vector<uint8_t> joined, piece;
    size_t offset = 0;
    const uint8_t* cursor = nullptr;
    const uint8_t* pieceEnd = nullptr;
    for (bool more = true; more;) {
        std::vector<uint8_t> row(rowSize);
        size_t filled = 0;
        while (filled < rowSize) {
            const auto available = static_cast<size_t>(pieceEnd - cursor);
            filled += decoder.UnpackPiece(cursor, available, row.data() + filled, rowSize - filled);
            if (filled > rowSize) std::abort();
            if (filled == rowSize) break;
            if (cursor != pieceEnd) std::abort();  // a piece left before its row was full
            if (offset == packed.size()) {
                more = false;
                break;
            }
            const size_t n = std::min(pieceSize, packed.size() - offset);
            const auto first = packed.begin() + static_cast<ptrdiff_t>(offset);
            piece.assign(first, first + static_cast<ptrdiff_t>(n));
            piece.shrink_to_fit();
            offset += n;
            cursor = piece.data();
            pieceEnd = piece.data() + n;
        }
        joined.insert(joined.end(), row.begin(), row.begin() + static_cast<ptrdiff_t>(filled));
    }
    return joined;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kestrova::fuzz::FuzzInput input(data, size);
    const kestrova::fuzz::UnpackSettings s = kestrova::fuzz::ReadSettings(input);
    const std::vector<uint8_t> packed = input.Rest();
    kestrova::TPCXRLEDecoder decoder;
    std::vector<uint8_t> target(s.Capacity);
    kestrova::fuzz::UnpackChecked(decoder, packed, target, s.PackedSize, s.UnpackedSize);

    const std::vector<uint8_t> joined =
        DecodeInPieces(packed, 1 + s.Capacity % 64, 1 + static_cast<uint16_t>(s.UnpackedSize) % 300);
    std::vector<uint8_t> whole(joined.size());
    kestrova::TPCXRLEDecoder once;
    kestrova::fuzz::UnpackChecked(once, packed, whole, 0, static_cast<int32_t>(whole.size()));
    if (whole != joined) std::abort();
    return 0;
}
