#pragma once
// Crafts Photoshop files byte by byte: the 26-byte header with chosen fields, the three
// length-prefixed sections, and the composite channels stored raw or PackBits-compressed.
// Version 2 (large documents) gives the layer section an 8-byte length and the packed rows
// 4-byte counts.
#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace kestrova::test::psd {

enum Mode : uint16_t {
    Bitmap = 0,
    Grayscale = 1,
    Indexed = 2,
    RGB = 3,
    CMYK = 4,
    Multichannel = 7,
    Duotone = 8,
    Lab = 9,
};

// PackBits of one row: runs of three or more equal bytes, literals of up to 128 between.
inline Bytes PackRow(const uint8_t* row, size_t size) {
    Bytes out;
    size_t i = 0;
    while (i < size) {
        size_t run = 1;
        while (i + run < size && run < 128 && row[i + run] == row[i]) ++run;
        if (run >= 3) {
            out.push_back(static_cast<uint8_t>(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        size_t literal = 0;
        while (i + literal < size && literal < 128) {
            if (i + literal + 2 < size && row[i + literal] == row[i + literal + 1] &&
                row[i + literal] == row[i + literal + 2])
                break;
            ++literal;
        }
        out.push_back(static_cast<uint8_t>(literal - 1));
        out.insert(out.end(), row + i, row + i + literal);
        i += literal;
    }
    return out;
}

// Sample of channel c at pixel (x, y); wide samples are stored big-endian, depths that do not
// divide a byte stay zero. 32-bit samples are the bits of a float (FloatBits).
using SampleFn = std::function<unsigned(unsigned c, unsigned x, unsigned y)>;

inline unsigned FloatBits(float v) { return std::bit_cast<uint32_t>(v); }

struct File {
    std::string Signature = "8BPS";
    uint16_t Version = 1;
    uint16_t Channels = 3;
    uint32_t Rows = 1;
    uint32_t Columns = 1;
    uint16_t Depth = 8;
    uint16_t Mode = RGB;
    Bytes ColourModeData;
    Bytes Resources;
    Bytes Layers;
    uint16_t Compression = 0;
    // Channel planes, each Rows rows of (Columns x Depth + 7) / 8 bytes.
    std::vector<Bytes> Planes;

    size_t RowBytes() const { return (size_t{Columns} * Depth + 7) / 8; }

    // Fills every channel's plane from `sample`.
    File& Fill(const SampleFn& sample) {
        Planes.assign(Channels, Bytes{});
        for (unsigned c = 0; c < Channels; ++c)
            for (unsigned y = 0; y < Rows; ++y) {
                Bytes row(RowBytes());
                for (unsigned x = 0; x < Columns; ++x) {
                    const unsigned v = sample(c, x, y);
                    if (Depth == 32) {
                        for (unsigned k = 0; k < 4; ++k) row[4 * x + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
                    } else if (Depth == 16) {
                        row[2 * x] = static_cast<uint8_t>(v >> 8);
                        row[2 * x + 1] = static_cast<uint8_t>(v);
                    } else if (Depth == 8) {
                        row[x] = static_cast<uint8_t>(v);
                    } else if (Depth < 8 && 8 % Depth == 0) {
                        const unsigned perByte = 8 / Depth;
                        const unsigned shift = 8 - Depth * (x % perByte + 1);
                        row[x / perByte] = static_cast<uint8_t>(row[x / perByte] | (v << shift));
                    }
                }
                Planes[c].insert(Planes[c].end(), row.begin(), row.end());
            }
        return *this;
    }

    Bytes Header() const {
        ByteWriter w;
        w.Text(Signature).U16BE(Version).Fill(6).U16BE(Channels).U32BE(Rows).U32BE(Columns).U16BE(Depth).U16BE(Mode);
        return w.Data;
    }

    Bytes Build() const {
        ByteWriter w;
        w.Raw(Header());
        w.U32BE(static_cast<uint32_t>(ColourModeData.size())).Raw(ColourModeData);
        w.U32BE(static_cast<uint32_t>(Resources.size())).Raw(Resources);
        const bool large = Version == 2;
        if (large) w.U32BE(0);
        w.U32BE(static_cast<uint32_t>(Layers.size())).Raw(Layers);
        w.U16BE(Compression);
        if (Compression != 1) {
            for (const Bytes& plane : Planes) w.Raw(plane);
            return w.Data;
        }
        const size_t rowBytes = RowBytes();
        std::vector<Bytes> packed;
        for (const Bytes& plane : Planes)
            for (uint32_t y = 0; y < Rows; ++y) packed.push_back(PackRow(plane.data() + y * rowBytes, rowBytes));
        for (const Bytes& row : packed) {
            if (large) w.U32BE(static_cast<uint32_t>(row.size()));
            else w.U16BE(static_cast<unsigned>(row.size()));
        }
        for (const Bytes& row : packed) w.Raw(row);
        return w.Data;
    }
};

}  // namespace kestrova::test::psd
