#pragma once
// Crafts Paint Shop Pro files byte by byte: the file header, blocks with the header of the
// chosen major version (version 3 has an extra initial-length field), the image attributes,
// palettes, layer banks with layers of any type, placement, opacity, blend mode and
// visibility, composite image banks, and channel blocks whose data is stored verbatim,
// run-length encoded or deflated. Chunk lengths count their own four bytes, and a test may
// add bytes to the end of any chunk.
#include <zlib.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace kestrova::test::psp {

inline Bytes FileHeader(uint16_t major, const std::string& signature = "Paint Shop Pro Image File\n\x1a") {
    ByteWriter w;
    w.Text(signature).Fill(32 - signature.size()).U16LE(major).U16LE(0);
    return w.Data;
}

inline Bytes Block(uint16_t major, uint16_t id, const Bytes& body, char marker = '~') {
    ByteWriter w;
    w.U8(static_cast<uint8_t>(marker)).Text("BK").U8(0).U16LE(id);
    if (major == 3) w.U32LE(static_cast<uint32_t>(body.size()));
    w.U32LE(static_cast<uint32_t>(body.size())).Raw(body);
    return w.Data;
}

// A chunk of later versions: its length (counting itself), the fields and `extra` bytes.
inline Bytes Chunk(const Bytes& fields, size_t extra = 0) {
    ByteWriter w;
    w.U32LE(static_cast<uint32_t>(4 + fields.size() + extra)).Raw(fields).Fill(extra, 0xEE);
    return w.Data;
}

struct Attributes {
    int32_t Width = 1;
    int32_t Height = 1;
    double Resolution = 72.0;
    uint8_t ResolutionUnit = 1;
    uint16_t Compression = 0;
    uint16_t BitDepth = 8;
    bool Grey = false;
};

inline Bytes AttributesBlock(uint16_t major, const Attributes& a) {
    ByteWriter w;
    w.U32LE(static_cast<uint32_t>(a.Width)).U32LE(static_cast<uint32_t>(a.Height));
    const auto resolution = std::bit_cast<uint64_t>(a.Resolution);
    w.U32LE(static_cast<uint32_t>(resolution)).U32LE(static_cast<uint32_t>(resolution >> 32));
    w.U8(a.ResolutionUnit).U16LE(a.Compression).U16LE(a.BitDepth).U16LE(1).U32LE(1u << (a.BitDepth & 31));
    w.U8(a.Grey ? 1 : 0).U32LE(0).U32LE(0).U16LE(1);
    if (major > 3) w.U32LE(0);
    return Block(major, 0, major > 3 ? Chunk(w.Data) : w.Data);
}

struct Rgb {
    uint8_t R, G, B;
};

// `count` is the stored entry count (the entries given by default).
inline Bytes PaletteBlock(uint16_t major, const std::vector<Rgb>& entries, int64_t count = -1) {
    ByteWriter n;
    n.U32LE(count < 0 ? static_cast<uint32_t>(entries.size()) : static_cast<uint32_t>(count));
    ByteWriter w;
    w.Raw(major > 3 ? Chunk(n.Data) : n.Data);
    for (const Rgb& e : entries) w.U8(e.B).U8(e.G).U8(e.R).U8(0);
    return Block(major, 2, w.Data);
}

// Paint Shop Pro run length: literal groups of up to 127 bytes, runs of up to 127 copies.
inline Bytes RunLengthEncode(const Bytes& data) {
    ByteWriter w;
    size_t i = 0;
    while (i < data.size()) {
        size_t run = 1;
        while (i + run < data.size() && data[i + run] == data[i] && run < 127) ++run;
        if (run >= 3) {
            w.U8(static_cast<unsigned>(0x80 + run)).U8(data[i]);
            i += run;
            continue;
        }
        size_t literal = 0;
        while (i + literal < data.size() && literal < 127) {
            const size_t j = i + literal;
            if (j + 2 < data.size() && data[j] == data[j + 1] && data[j] == data[j + 2]) break;
            ++literal;
        }
        w.U8(static_cast<unsigned>(literal)).Raw(Bytes(data.begin() + i, data.begin() + i + literal));
        i += literal;
    }
    return w.Data;
}

inline Bytes Deflate(const Bytes& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    compress(out.data(), &size, data.data(), static_cast<uLong>(data.size()));
    out.resize(size);
    return out;
}

inline Bytes Pack(uint16_t compression, const Bytes& data) {
    if (compression == 1) return RunLengthEncode(data);
    if (compression == 2) return Deflate(data);
    return data;
}

struct Channel {
    uint16_t Type = 0;
    Bytes Data;                 // unpacked
    int64_t UnpackedSize = -1;  // stored uncompressed length (the data's size by default)
    uint16_t BitmapType = 0;
    size_t ChunkExtra = 0;
    uint16_t BlockID = 5;  // another ID makes a block laid out like a channel that is not one
};

inline Bytes ChannelBlock(uint16_t major, uint16_t compression, const Channel& c) {
    const Bytes packed = Pack(compression, c.Data);
    ByteWriter info;
    info.U32LE(static_cast<uint32_t>(packed.size()))
        .U32LE(c.UnpackedSize < 0 ? static_cast<uint32_t>(c.Data.size()) : static_cast<uint32_t>(c.UnpackedSize))
        .U16LE(c.BitmapType)
        .U16LE(c.Type);
    return Block(major, c.BlockID, Concat({major > 3 ? Chunk(info.Data, c.ChunkExtra) : info.Data, packed}));
}

struct Rect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

struct Layer {
    uint8_t Type = 0;  // 0 for version 3 files; later versions use 1 for raster layers
    std::vector<Channel> Channels = {};
    int ChannelCount = -1;  // stored channel count (the channels given by default)
    std::string Name = "Layer";
    size_t InfoExtra = 0;
    size_t BitmapInfoExtra = 0;
    std::optional<Rect> Image = std::nullopt;  // the layer's rectangle; the whole picture by default
    std::optional<Rect> Saved = std::nullopt;  // its stored pixels, within it; all of it by default
    uint8_t Opacity = 255;
    uint8_t Blend = 0;  // 0 normal
    bool Visible = true;
};

// The bitmap information (bitmap count and channel count) and the channel blocks.
inline Bytes BitmapAndChannels(uint16_t major, uint16_t compression, const std::vector<Channel>& channels,
                               int channelCount = -1, size_t extra = 0) {
    ByteWriter counts;
    counts.U16LE(1).U16LE(static_cast<unsigned>(channelCount < 0 ? int(channels.size()) : channelCount));
    ByteWriter w;
    w.Raw(major > 3 ? Chunk(counts.Data, extra) : counts.Data);
    for (const Channel& c : channels) w.Raw(ChannelBlock(major, compression, c));
    return w.Data;
}

inline void WriteRect(ByteWriter& w, const Rect& r) {
    w.U32LE(uint32_t(r.Left)).U32LE(uint32_t(r.Top)).U32LE(uint32_t(r.Right)).U32LE(uint32_t(r.Bottom));
}

// The layer information: type, rectangles, opacity, blend mode, flags (bit 0 visible), and
// the mask and blend-range fields left empty.
inline Bytes LayerBlock(uint16_t major, const Attributes& a, const Layer& l) {
    const Rect image = l.Image.value_or(Rect{0, 0, a.Width, a.Height});
    const Rect saved = l.Saved ? *l.Saved : Rect{0, 0, image.Right - image.Left, image.Bottom - image.Top};
    ByteWriter info;
    info.U8(l.Type);
    WriteRect(info, image);
    WriteRect(info, saved);
    info.U8(l.Opacity).U8(l.Blend).U8(l.Visible ? 1 : 0).Fill(79, 0);
    ByteWriter w;
    if (major == 3) {
        w.Text(l.Name).Fill(256 - l.Name.size()).Raw(info.Data);
    } else {
        ByteWriter named;
        named.U16LE(static_cast<unsigned>(l.Name.size())).Text(l.Name).Raw(info.Data);
        w.Raw(Chunk(named.Data, l.InfoExtra));
    }
    w.Raw(BitmapAndChannels(major, a.Compression, l.Channels, l.ChannelCount, l.BitmapInfoExtra));
    return Block(major, 4, w.Data);
}

inline Bytes LayerBank(uint16_t major, const Attributes& a, const std::vector<Layer>& layers,
                       const Bytes& before = {}) {
    Bytes body = before;
    for (const Layer& l : layers) {
        const Bytes b = LayerBlock(major, a, l);
        body.insert(body.end(), b.begin(), b.end());
    }
    return Block(major, 3, body);
}

// One composite of a composite image bank: its attributes and, unless JPEG, its channels.
struct Composite {
    int32_t Width = 1, Height = 1;
    uint16_t BitDepth = 24;
    uint16_t Compression = 0;  // 3: JPEG, stored in a JPEG block
    uint16_t Type = 0;         // 0 the whole picture, 1 a thumbnail
    std::vector<Channel> Channels = {};
};

// The bank's information chunk, then every composite's attributes, then their images in the
// same order.
inline Bytes CompositeBank(uint16_t major, const std::vector<Composite>& composites) {
    ByteWriter count;
    count.U32LE(static_cast<uint32_t>(composites.size()));
    ByteWriter w;
    w.Raw(Chunk(count.Data));
    for (const Composite& c : composites) {
        ByteWriter a;
        a.U32LE(uint32_t(c.Width)).U32LE(uint32_t(c.Height)).U16LE(c.BitDepth).U16LE(c.Compression).U16LE(1);
        a.U32LE(1u << (c.BitDepth & 31)).U16LE(c.Type);
        w.Raw(Block(major, 17, Chunk(a.Data)));
    }
    for (const Composite& c : composites) {
        if (c.Compression == 3) {
            w.Raw(Block(major, 18, Chunk(Bytes(10, 0), 0)));
            continue;
        }
        w.Raw(Block(major, 9, BitmapAndChannels(major, c.Compression, c.Channels)));
    }
    return Block(major, 16, w.Data);
}

// A whole file: header, attributes and the given blocks.
inline Bytes File(uint16_t major, const Attributes& a, std::initializer_list<Bytes> blocks) {
    Bytes out = Concat({FileHeader(major), AttributesBlock(major, a)});
    for (const Bytes& b : blocks) out.insert(out.end(), b.begin(), b.end());
    return out;
}

}  // namespace kestrova::test::psp
