#pragma once
// Crafts PCX files byte by byte: a 128-byte header with chosen fields, the stored rows
// (plain or run-length encoded) and the 256-colour block that 8-bit files carry at the end.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "support/TestSupport.h"

namespace kestrova::test {

using Rgb = std::array<uint8_t, 3>;

struct PcxHeader {
    uint8_t Manufacturer = 10;
    uint8_t Version = 5;
    uint8_t Encoding = 1;
    uint8_t BitsPerPlane = 8;
    uint16_t XMin = 0;
    uint16_t YMin = 0;
    uint16_t XMax = 0;
    uint16_t YMax = 0;
    uint16_t HorizontalDpi = 72;
    uint16_t VerticalDpi = 72;
    std::array<Rgb, 16> ColorMap{};
    uint8_t PlaneCount = 1;
    uint16_t BytesPerLine = 0;
    uint16_t PaletteInfo = 1;

    // Sets the window from the origin, and BytesPerLine to the even minimum for the width
    // (as most writers store it) unless `bytesPerLine` is given.
    PcxHeader& Layout(uint8_t planes, uint8_t bitsPerPlane, int width, int height, int bytesPerLine = -1) {
        PlaneCount = planes;
        BitsPerPlane = bitsPerPlane;
        XMax = static_cast<uint16_t>(XMin + width - 1);
        YMax = static_cast<uint16_t>(YMin + height - 1);
        if (bytesPerLine < 0) {
            bytesPerLine = (width * bitsPerPlane + 7) / 8;
            bytesPerLine += bytesPerLine % 2;
        }
        BytesPerLine = static_cast<uint16_t>(bytesPerLine);
        return *this;
    }

    Bytes Build() const {
        ByteWriter w;
        w.U8(Manufacturer).U8(Version).U8(Encoding).U8(BitsPerPlane);
        w.U16LE(XMin).U16LE(YMin).U16LE(XMax).U16LE(YMax).U16LE(HorizontalDpi).U16LE(VerticalDpi);
        for (const Rgb& c : ColorMap) w.U8(c[0]).U8(c[1]).U8(c[2]);
        w.U8(0).U8(PlaneCount).U16LE(BytesPerLine).U16LE(PaletteInfo).U16LE(640).U16LE(480).Fill(54);
        return w.Data;
    }
};

// PCX run-length encoding of `raw` as one stream, so runs cross row and plane boundaries.
// Runs of 2 to 63 equal bytes, and every byte of 192 or more, are stored as (192 + count, value).
inline Bytes PcxRle(const Bytes& raw) {
    Bytes out;
    for (size_t i = 0; i < raw.size();) {
        size_t run = 1;
        while (i + run < raw.size() && run < 63 && raw[i + run] == raw[i]) ++run;
        if (run > 1 || raw[i] >= 0xC0) {
            out.push_back(static_cast<uint8_t>(0xC0 | run));
            out.push_back(raw[i]);
        } else {
            out.push_back(raw[i]);
        }
        i += run;
    }
    return out;
}

// The palette block at the end of an 8-bit file: a marker byte and 256 colours.
inline Bytes PcxPaletteBlock(const std::vector<Rgb>& colors, uint8_t marker = 12) {
    ByteWriter w;
    w.U8(marker);
    for (size_t i = 0; i < 256; ++i) {
        const Rgb c = i < colors.size() ? colors[i] : Rgb{};
        w.U8(c[0]).U8(c[1]).U8(c[2]);
    }
    return w.Data;
}

// Stored rows of the header's layout: sample(x, y, plane) is the value of pixel (x, y) in
// that plane, packed from the most significant bit; padding bytes hold `padding`.
inline Bytes PcxRows(const PcxHeader& h, const std::function<unsigned(int x, int y, int plane)>& sample,
                     uint8_t padding = 0) {
    const int width = h.XMax - h.XMin + 1, height = h.YMax - h.YMin + 1;
    const size_t bpl = h.BytesPerLine;
    Bytes out(static_cast<size_t>(height) * h.PlaneCount * bpl, padding);
    for (int y = 0; y < height; ++y)
        for (int plane = 0; plane < h.PlaneCount; ++plane) {
            uint8_t* row = out.data() + (static_cast<size_t>(y) * h.PlaneCount + plane) * bpl;
            const size_t used = (static_cast<size_t>(width) * h.BitsPerPlane + 7) / 8;
            std::fill(row, row + used, uint8_t{0});
            for (int x = 0; x < width; ++x) {
                const size_t bit = static_cast<size_t>(x) * h.BitsPerPlane;
                const unsigned v = sample(x, y, plane) & ((1u << h.BitsPerPlane) - 1);
                row[bit / 8] |= static_cast<uint8_t>(v << (8 - h.BitsPerPlane - bit % 8));
            }
        }
    return out;
}

// An 8-bit PCX file, run-length encoded, with a 256-colour palette block (RGB triples).
inline Bytes PcxFile8(int width, int height, const Bytes& indexes, const Bytes& palette) {
    PcxHeader header;
    header.Layout(1, 8, width, height);
    const Bytes rows = PcxRows(header, [&](int x, int y, int) { return indexes[static_cast<size_t>(y * width + x)]; });
    std::vector<Rgb> colors;
    for (size_t i = 0; i + 2 < palette.size(); i += 3) colors.push_back({palette[i], palette[i + 1], palette[i + 2]});
    return Concat({header.Build(), PcxRle(rows), PcxPaletteBlock(colors)});
}

// A PCX file of `size` bytes whose first byte is neither 10 nor 205: an empty picture.
inline Bytes PcxNotAPicture(size_t size = 200) {
    Bytes bytes(size, 0);
    bytes[0] = 0x42;
    return bytes;
}

}  // namespace kestrova::test
