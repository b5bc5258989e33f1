#pragma once
// Crafts TIFF and BigTIFF files byte by byte in either byte order: any number of directories
// with chosen entries (values held in the entry or at an offset, any field type, or a raw
// entry whose count and value field are given as they stand), and blocks of strip or tile
// data.
#include <cstdint>
#include <utility>
#include <vector>

#include "support/TestSupport.h"

namespace kestrova::test::tiff {

enum Type : uint16_t {
    BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5, SBYTE = 6,
    UNDEFINED = 7, SSHORT = 8, SLONG = 9, SRATIONAL = 10, FLOAT = 11, DOUBLE = 12,
    IFD = 13, LONG8 = 16, SLONG8 = 17, IFD8 = 18,
};

inline uint32_t SizeOf(uint16_t type) {
    switch (type) {
        case BYTE: case ASCII: case SBYTE: case UNDEFINED: return 1;
        case SHORT: case SSHORT: return 2;
        case LONG: case SLONG: case FLOAT: case IFD: return 4;
        case RATIONAL: case SRATIONAL: case DOUBLE: case LONG8: case SLONG8: case IFD8: return 8;
        default: return 1;
    }
}

struct Entry {
    uint16_t Tag = 0;
    uint16_t Type = SHORT;
    // Values of the type; RATIONAL values take two (numerator, denominator), DOUBLE and the
    // 64-bit integers two (the high and the low 32 bits of the number).
    std::vector<uint32_t> Values{};
    // A raw entry: Count and ValueField are written as they stand, Values are ignored.
    bool IsRaw = false;
    uint64_t Count = 0;
    uint64_t ValueField = 0;
};

inline Entry Short(uint16_t tag, std::vector<uint32_t> v) { return {tag, SHORT, std::move(v)}; }
inline Entry Long(uint16_t tag, std::vector<uint32_t> v) { return {tag, LONG, std::move(v)}; }
inline Entry Typed(uint16_t tag, uint16_t type, std::vector<uint32_t> v) { return {tag, type, std::move(v)}; }
inline Entry Raw(uint16_t tag, uint16_t type, uint64_t count, uint64_t valueField) {
    return {tag, type, {}, true, count, valueField};
}
// LONG8 values, each as the high and low 32 bits the entry takes.
inline Entry Long8(uint16_t tag, const std::vector<uint64_t>& v) {
    Entry e{tag, LONG8, {}};
    for (uint64_t x : v) e.Values.insert(e.Values.end(), {uint32_t(x >> 32), uint32_t(x)});
    return e;
}

class Builder {
public:
    // A BigTIFF file has version 43, 8-byte offsets, 64-bit counts and 20-byte entries.
    explicit Builder(bool bigEndian = false, bool bigTiff = false) : BigEndian(bigEndian), BigTiff(bigTiff) {
        Out.Raw({uint8_t(BigEndian ? 'M' : 'I'), uint8_t(BigEndian ? 'M' : 'I')});
        U16(Out, BigTiff ? 43 : 42);
        if (BigTiff) {
            U16(Out, 8);
            U16(Out, 0);
        }
        PreviousLink = Out.Size();
        Offset(Out, 0);
    }

    // Appends a block (strip data, say) and answers its offset.
    uint32_t Data(const Bytes& bytes) {
        const auto at = static_cast<uint32_t>(Out.Size());
        Out.Raw(bytes);
        return at;
    }

    // Appends a directory with its out-of-line values; links it from the header or from the
    // previous directory. Entries are written in the order given (not sorted).
    uint32_t Directory(const std::vector<Entry>& entries) {
        if (Out.Size() % 2 != 0) Out.U8(0);
        const auto at = static_cast<uint32_t>(Out.Size());
        Patch(PreviousLink, at);
        const size_t fieldSize = BigTiff ? 8 : 4;
        const size_t valuesAt = at + (BigTiff ? 8 + 20 * entries.size() + 8 : 2 + 12 * entries.size() + 4);
        Bytes values;
        if (BigTiff) Offset(Out, entries.size());
        else U16(Out, static_cast<uint16_t>(entries.size()));
        for (const Entry& e : entries) {
            U16(Out, e.Tag);
            U16(Out, e.Type);
            if (e.IsRaw) {
                Offset(Out, e.Count);
                Offset(Out, e.ValueField);
                continue;
            }
            const bool paired = e.Type == RATIONAL || e.Type == SRATIONAL || SizeOf(e.Type) == 8;
            const bool wide = paired && e.Type != RATIONAL && e.Type != SRATIONAL;
            Offset(Out, paired ? e.Values.size() / 2 : e.Values.size());
            ByteWriter packed;
            std::vector<uint32_t> words = e.Values;
            // A little-endian 64-bit number stores its low word first.
            if (wide && !BigEndian)
                for (size_t i = 0; i + 1 < words.size(); i += 2) std::swap(words[i], words[i + 1]);
            for (uint32_t v : words) {
                switch (paired ? 4 : SizeOf(e.Type)) {
                    case 1: packed.U8(v); break;
                    case 2: U16(packed, static_cast<uint16_t>(v)); break;
                    default: U32(packed, v); break;
                }
            }
            if (packed.Size() <= fieldSize) {
                packed.Fill(fieldSize - packed.Size());
                Out.Raw(packed.Data);
            } else {
                Offset(Out, valuesAt + values.size());
                values.insert(values.end(), packed.Data.begin(), packed.Data.end());
                if (values.size() % 2 != 0) values.push_back(0);
            }
        }
        PreviousLink = Out.Size();
        Offset(Out, 0);
        Out.Raw(values);
        return at;
    }

    Bytes Build() const { return Out.Data; }
    bool BigEndian;
    bool BigTiff;

private:
    void U16(ByteWriter& w, uint16_t v) const { BigEndian ? w.U16BE(v) : w.U16LE(v); }
    void U32(ByteWriter& w, uint32_t v) const { BigEndian ? w.U32BE(v) : w.U32LE(v); }
    // An offset or a count: 32 bits, 64 in BigTIFF.
    void Offset(ByteWriter& w, uint64_t v) const {
        if (!BigTiff) return U32(w, static_cast<uint32_t>(v));
        U32(w, static_cast<uint32_t>(BigEndian ? v >> 32 : v));
        U32(w, static_cast<uint32_t>(BigEndian ? v : v >> 32));
    }
    void Patch(size_t at, uint64_t v) {
        ByteWriter w;
        Offset(w, v);
        for (size_t i = 0; i < w.Size(); ++i) Out.Data[at + i] = w.Data[i];
    }

    ByteWriter Out;
    size_t PreviousLink = 0;
};

// The tags of a simple striped or tiled image.
struct Image {
    uint32_t Width = 1;
    uint32_t Height = 1;
    uint32_t BitsPerSample = 8;
    uint32_t SamplesPerPixel = 1;
    uint32_t Photometric = 1;
    uint32_t Compression = 1;
    // The strips, or with a tile size the tiles: row by row of tiles, plane after plane.
    std::vector<Bytes> Strips{};
    std::vector<uint32_t> RowsPerStrip{};  // none: the tag is left out
    uint32_t TileWidth = 0;
    uint32_t TileLength = 0;
    bool WithByteCounts = true;
    std::vector<Entry> Extra{};
};

// The directory of `image` with the given strip (or tile) offsets and byte counts, after the
// blocks already in `b`.
inline Bytes BuildDirectory(Builder& b, const Image& image, const std::vector<uint64_t>& offsets,
                            const std::vector<uint64_t>& counts) {
    const bool bigTiff = b.BigTiff;
    auto list = [&](uint16_t tag, const std::vector<uint64_t>& v) {
        return bigTiff ? Long8(tag, v) : Long(tag, std::vector<uint32_t>(v.begin(), v.end()));
    };
    const bool tiled = image.TileWidth != 0;
    std::vector<Entry> entries = {
        Long(256, {image.Width}),
        Long(257, {image.Height}),
        Short(258, std::vector<uint32_t>(image.SamplesPerPixel, image.BitsPerSample)),
        Short(259, {image.Compression}),
        Short(262, {image.Photometric}),
        list(tiled ? 324 : 273, offsets),
        Short(277, {image.SamplesPerPixel}),
    };
    if (!image.RowsPerStrip.empty()) entries.push_back(Long(278, image.RowsPerStrip));
    if (image.WithByteCounts) entries.push_back(list(tiled ? 325 : 279, counts));
    if (tiled) entries.insert(entries.end(), {Long(322, {image.TileWidth}), Long(323, {image.TileLength})});
    entries.insert(entries.end(), image.Extra.begin(), image.Extra.end());
    b.Directory(entries);
    return b.Build();
}

// A file of one directory describing `image`, its strips or tiles stored before the
// directory. BigTIFF files give the offsets and byte counts as LONG8 values.
inline Bytes Build(const Image& image, bool bigEndian = false, bool bigTiff = false) {
    Builder b(bigEndian, bigTiff);
    std::vector<uint64_t> offsets, counts;
    for (const Bytes& s : image.Strips) {
        offsets.push_back(b.Data(s));
        counts.push_back(s.size());
    }
    return BuildDirectory(b, image, offsets, counts);
}

// A file of `image` whose one strip (or tile), `strip`, is stored after the directory, so that
// the file ends with it, and whose byte count is `claimed`.
inline Bytes StripAtTheEnd(const Image& image, const Bytes& strip, uint32_t claimed) {
    Builder first;
    const uint64_t at = BuildDirectory(first, image, {0}, {claimed}).size();
    Builder b;
    Bytes file = BuildDirectory(b, image, {at}, {claimed});
    file.insert(file.end(), strip.begin(), strip.end());
    return file;
}

}  // namespace kestrova::test::tiff
