#pragma once
// Crafts PNG files byte by byte: chunks with their CRC (or a wrong one), IHDR with chosen
// fields, rows filtered with a chosen filter per row, Adam7 passes, and the zlib stream of the
// filtered rows split over as many IDAT chunks as a test wants.
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace kestrova::test::png {

inline const Bytes Signature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

inline Bytes Chunk(const std::string& type, const Bytes& data, bool badCrc = false) {
    ByteWriter w;
    w.U32BE(static_cast<uint32_t>(data.size())).Text(type).Raw(data);
    uLong crc = crc32(0, w.Data.data() + 4, static_cast<uInt>(4 + data.size()));
    return w.U32BE(static_cast<uint32_t>(crc) ^ (badCrc ? 1u : 0u)).Data;
}

struct Header {
    uint32_t Width = 1;
    uint32_t Height = 1;
    uint8_t BitDepth = 8;
    uint8_t ColorType = 0;
    uint8_t Compression = 0;
    uint8_t Filter = 0;
    uint8_t Interlace = 0;
};

inline Bytes Ihdr(const Header& h) {
    return Chunk("IHDR", ByteWriter()
                             .U32BE(h.Width)
                             .U32BE(h.Height)
                             .U8(h.BitDepth)
                             .U8(h.ColorType)
                             .U8(h.Compression)
                             .U8(h.Filter)
                             .U8(h.Interlace)
                             .Data);
}

inline Bytes Iend() { return Chunk("IEND", {}); }

inline Bytes Zlib(const Bytes& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
    out.resize(size);
    return out;
}

// IDAT chunks holding `stream` in pieces of at most `piece` bytes.
inline Bytes Idats(const Bytes& stream, size_t piece = 1 << 20, const std::string& type = "IDAT") {
    Bytes out;
    for (size_t at = 0; at < stream.size(); at += piece) {
        Bytes part(stream.begin() + static_cast<ptrdiff_t>(at),
                   stream.begin() + static_cast<ptrdiff_t>(std::min(stream.size(), at + piece)));
        Bytes c = Chunk(type, part);
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

inline Bytes File(std::initializer_list<Bytes> chunks) {
    Bytes out = Signature;
    for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
}

inline int Paeth(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Rows of unfiltered bytes, each written with its filter type (types above 4 store the row as
// it is). `stride` is the left-neighbour distance. The first row sees a zero row above it.
inline Bytes Filter(const std::vector<Bytes>& rows, const std::vector<uint8_t>& filters, size_t stride) {
    Bytes out;
    Bytes above(rows.empty() ? 0 : rows[0].size(), 0);
    for (size_t r = 0; r < rows.size(); ++r) {
        const Bytes& row = rows[r];
        const uint8_t f = filters[r % filters.size()];
        out.push_back(f);
        for (size_t i = 0; i < row.size(); ++i) {
            const int a = i >= stride ? row[i - stride] : 0, b = above[i], c = i >= stride ? above[i - stride] : 0;
            int predictor = 0;
            switch (f) {
                case 1: predictor = a; break;
                case 2: predictor = b; break;
                case 3: predictor = (a + b) / 2; break;
                case 4: predictor = Paeth(a, b, c); break;
                default: break;
            }
            out.push_back(static_cast<uint8_t>(row[i] - predictor));
        }
        above = row;
    }
    return out;
}

// The Adam7 passes of a picture given as rows of whole-byte pixels (`pixelBytes` each): the
// sub-images in pass order, every row filtered with `filter`.
inline Bytes Adam7(const std::vector<Bytes>& rows, size_t pixelBytes, uint8_t filter) {
    static const int start[7][2] = {{0, 0}, {0, 4}, {4, 0}, {0, 2}, {2, 0}, {0, 1}, {1, 0}};
    static const int step[7][2] = {{8, 8}, {8, 8}, {8, 4}, {4, 4}, {4, 2}, {2, 2}, {2, 1}};
    const size_t height = rows.size(), width = rows.empty() ? 0 : rows[0].size() / pixelBytes;
    Bytes out;
    for (int p = 0; p < 7; ++p) {
        std::vector<Bytes> pass;
        for (size_t y = start[p][0]; y < height; y += step[p][0]) {
            Bytes row;
            for (size_t x = start[p][1]; x < width; x += step[p][1])
                row.insert(row.end(), rows[y].begin() + static_cast<ptrdiff_t>(x * pixelBytes),
                           rows[y].begin() + static_cast<ptrdiff_t>((x + 1) * pixelBytes));
            if (!row.empty()) pass.push_back(row);
        }
        Bytes filtered = Filter(pass, {filter}, pixelBytes);
        out.insert(out.end(), filtered.begin(), filtered.end());
    }
    return out;
}

// A whole file: IHDR, the extra chunks, the filtered rows in IDAT chunks of `piece` bytes, IEND.
inline Bytes Simple(const Header& h, const Bytes& filtered, std::initializer_list<Bytes> extra = {},
                    size_t piece = 1 << 20) {
    Bytes out = File({Ihdr(h)});
    for (const Bytes& c : extra) out.insert(out.end(), c.begin(), c.end());
    Bytes data = Idats(Zlib(filtered), piece), end = Iend();
    out.insert(out.end(), data.begin(), data.end());
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

}  // namespace kestrova::test::png
