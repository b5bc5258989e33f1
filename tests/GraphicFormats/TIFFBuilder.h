#pragma once
// Crafts TIFF files byte by byte in either byte order: any number of directories with
// chosen entries (values held in the entry or at an offset, any field type, or a raw entry
// whose count and value field are given as they stand), and blocks of strip data.
#include <cstdint>
#include <utility>
#include <vector>

#include "support/TestSupport.h"

namespace kestrova::test::tiff {

enum Type : uint16_t {
    BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, RATIONAL = 5, SBYTE = 6,
    UNDEFINED = 7, SSHORT = 8, SLONG = 9, SRATIONAL = 10, FLOAT = 11, DOUBLE = 12,
};

inline uint32_t SizeOf(uint16_t type) {
    switch (type) {
        case BYTE: case ASCII: case SBYTE: case UNDEFINED: return 1;
        case SHORT: case SSHORT: return 2;
        case LONG: case SLONG: case FLOAT: return 4;
        case RATIONAL: case SRATIONAL: case DOUBLE: return 8;
        default: return 1;
    }
}

struct Entry {
    uint16_t Tag = 0;
    uint16_t Type = SHORT;
    // Values of the type; RATIONAL values take two (numerator, denominator), DOUBLE two
    // (the high and the low 32 bits of the number).
    std::vector<uint32_t> Values{};
    // A raw entry: Count and ValueField are written as they stand, Values are ignored.
    bool IsRaw = false;
    uint32_t Count = 0;
    uint32_t ValueField = 0;
};

inline Entry Short(uint16_t tag, std::vector<uint32_t> v) { return {tag, SHORT, std::move(v)}; }
inline Entry Long(uint16_t tag, std::vector<uint32_t> v) { return {tag, LONG, std::move(v)}; }
inline Entry Typed(uint16_t tag, uint16_t type, std::vector<uint32_t> v) { return {tag, type, std::move(v)}; }
inline Entry Raw(uint16_t tag, uint16_t type, uint32_t count, uint32_t valueField) {
    return {tag, type, {}, true, count, valueField};
}

class Builder {
public:
    explicit Builder(bool bigEndian = false) : BigEndian(bigEndian) {
        if (BigEndian) Out.Raw({'M', 'M'}).U16BE(42).U32BE(0);
        else Out.Raw({'I', 'I'}).U16LE(42).U32LE(0);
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
        Patch32(PreviousLink, at);
        const size_t valuesAt = at + 2 + 12 * entries.size() + 4;
        Bytes values;
        U16(Out, static_cast<uint16_t>(entries.size()));
        for (const Entry& e : entries) {
            U16(Out, e.Tag);
            U16(Out, e.Type);
            if (e.IsRaw) {
                U32(Out, e.Count);
                U32(Out, e.ValueField);
                continue;
            }
            const bool paired = e.Type == RATIONAL || e.Type == SRATIONAL || e.Type == DOUBLE;
            const auto count = static_cast<uint32_t>(paired ? e.Values.size() / 2 : e.Values.size());
            U32(Out, count);
            ByteWriter packed;
            std::vector<uint32_t> words = e.Values;
            // A little-endian double stores its low word first.
            if (e.Type == DOUBLE && !BigEndian)
                for (size_t i = 0; i + 1 < words.size(); i += 2) std::swap(words[i], words[i + 1]);
            for (uint32_t v : words) {
                switch (paired ? 4 : SizeOf(e.Type)) {
                    case 1: packed.U8(v); break;
                    case 2: U16(packed, static_cast<uint16_t>(v)); break;
                    default: U32(packed, v); break;
                }
            }
            if (packed.Size() <= 4) {
                packed.Fill(4 - packed.Size());
                Out.Raw(packed.Data);
            } else {
                U32(Out, static_cast<uint32_t>(valuesAt + values.size()));
                values.insert(values.end(), packed.Data.begin(), packed.Data.end());
                if (values.size() % 2 != 0) values.push_back(0);
            }
        }
        PreviousLink = Out.Size();
        U32(Out, 0);
        Out.Raw(values);
        return at;
    }

    Bytes Build() const { return Out.Data; }
    bool BigEndian;

private:
    void U16(ByteWriter& w, uint16_t v) const { BigEndian ? w.U16BE(v) : w.U16LE(v); }
    void U32(ByteWriter& w, uint32_t v) const { BigEndian ? w.U32BE(v) : w.U32LE(v); }
    void Patch32(size_t at, uint32_t v) {
        ByteWriter w;
        U32(w, v);
        for (size_t i = 0; i < 4; ++i) Out.Data[at + i] = w.Data[i];
    }

    ByteWriter Out;
    size_t PreviousLink = 4;
};

// The tags of a simple striped image.
struct Image {
    uint32_t Width = 1;
    uint32_t Height = 1;
    uint32_t BitsPerSample = 8;
    uint32_t SamplesPerPixel = 1;
    uint32_t Photometric = 1;
    uint32_t Compression = 1;
    std::vector<Bytes> Strips{};
    std::vector<uint32_t> RowsPerStrip{};  // none: the tag is left out
    bool WithByteCounts = true;
    std::vector<Entry> Extra{};
};

// A file of one directory describing `image`, its strips stored before the directory.
inline Bytes Build(const Image& image, bool bigEndian = false) {
    Builder b(bigEndian);
    std::vector<uint32_t> offsets, counts;
    for (const Bytes& s : image.Strips) {
        offsets.push_back(b.Data(s));
        counts.push_back(static_cast<uint32_t>(s.size()));
    }
    std::vector<Entry> entries = {
        Long(256, {image.Width}),
        Long(257, {image.Height}),
        Short(258, std::vector<uint32_t>(image.SamplesPerPixel, image.BitsPerSample)),
        Short(259, {image.Compression}),
        Short(262, {image.Photometric}),
        Long(273, offsets),
        Short(277, {image.SamplesPerPixel}),
    };
    if (!image.RowsPerStrip.empty()) entries.push_back(Long(278, image.RowsPerStrip));
    if (image.WithByteCounts) entries.push_back(Long(279, counts));
    entries.insert(entries.end(), image.Extra.begin(), image.Extra.end());
    b.Directory(entries);
    return b.Build();
}

}  // namespace kestrova::test::tiff
