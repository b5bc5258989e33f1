#pragma once
// TTIFFDirectory: one image file directory of a TIFF or BigTIFF file, its entries sorted by
// tag, and the typed access to their values. Values stored elsewhere in the file are read
// from the stream at their offsets, which count from the position where the TIFF data starts.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/Streams.h"

namespace kestrova {

// One directory entry (12 bytes in TIFF, 20 in BigTIFF) in host order. For values that fit
// in the value field (4 bytes, 8 in BigTIFF), Value holds them one after another from its
// low byte up (the first SHORT in the low 16 bits); otherwise it is the offset of the
// values. Field keeps the value field's bytes as the file stores them.
struct DirectoryEntry {
    uint16_t Tag = 0;
    uint16_t Type = 0;
    uint64_t Count = 0;
    uint64_t Value = 0;
    std::array<uint8_t, 8> Field{};
};

// The TIFF field types, BigTIFF's 64-bit ones included.
enum TIFFFieldType : uint16_t {
    FieldByte = 1,
    FieldAscii = 2,
    FieldShort = 3,
    FieldLong = 4,
    FieldRational = 5,
    FieldSByte = 6,
    FieldUndefined = 7,
    FieldSShort = 8,
    FieldSLong = 9,
    FieldSRational = 10,
    FieldFloat = 11,
    FieldDouble = 12,
    FieldIfd = 13,
    FieldLong8 = 16,
    FieldSLong8 = 17,
    FieldIfd8 = 18,
};

// Bytes per value of a field type; 0 for types this reader does not know.
uint32_t TypeSize(uint16_t type);

class TTIFFDirectory {
public:
    // Where the values of entries with offsets are read from: the stream, the position of
    // the TIFF header in it, the file's byte order and whether it is a BigTIFF file
    // (64-bit counts and offsets, 20-byte entries).
    void Attach(TStream* stream, uint64_t startPosition, bool bigEndian, bool bigTiff = false);

    // Reads the directory at the stream's current position: the entry count and the
    // entries, converted to host order and sorted by tag. A directory beyond the end of the
    // stream raises the stream's read error.
    void ReadEntries();

    // Index of the first entry with that tag, and whether one exists.
    bool LocateEntry(uint16_t tag, size_t& index) const;
    // The value of a one-value entry (the raw field when the count is not 1).
    uint32_t EntryValue(uint16_t tag, uint32_t defaultValue) const;
    uint32_t EntryValueAndCount(uint16_t tag, uint32_t defaultValue, uint32_t& count) const;
    float EntryFloat(uint16_t tag, float defaultValue) const;
    // Where an entry's values lie when they do not fit its value field (0 when absent).
    uint64_t EntryOffset(uint16_t tag) const;
    // Every value of an entry; empty when the tag is absent or its count is 0. Lists are
    // bounded by the bytes the stream holds at the values' offset. EntryCardinals holds
    // values past 32 bits at 2^32 - 1; EntryOffsets keeps all 64 bits.
    std::vector<uint32_t> EntryCardinals(uint16_t tag) const;
    std::vector<uint64_t> EntryOffsets(uint16_t tag) const;
    std::vector<uint8_t> EntryBytes(uint16_t tag) const;
    std::vector<float> EntryFloats(uint16_t tag) const;

    const std::vector<DirectoryEntry>& Entries() const { return FEntries; }
    bool BigEndian() const { return FBigEndian; }
    bool BigTiff() const { return FBigTiff; }

    // Read at the stream's position in the file's byte order: a 16- or 32-bit number, a
    // directory's entry count (16 bits, 64 in BigTIFF) and an offset (32 bits, 64 in BigTIFF).
    uint16_t ReadWord() const;
    uint32_t ReadLong() const;
    uint64_t ReadEntryCount() const;
    uint64_t ReadOffset() const;
    // Bytes of one entry.
    size_t EntrySize() const { return FBigTiff ? 20 : 12; }

private:
    void SwapDirectory();
    void SortDirectory();
    const DirectoryEntry* Find(uint16_t tag) const;
    bool ValuesFit(const DirectoryEntry& entry) const;
    // The bytes of `count` values of `size` bytes, from the value field or from the entry's
    // offset (bounded by what the stream holds there); answers the number of whole values.
    size_t ValueBytes(const DirectoryEntry& entry, uint32_t size, std::vector<uint8_t>& bytes) const;
    size_t ReadValues(const DirectoryEntry& entry, uint32_t size, std::vector<uint8_t>& bytes) const;
    uint64_t ValueAt(const uint8_t* bytes, uint16_t type) const;
    double RealAt(const uint8_t* bytes, uint16_t type) const;
    std::vector<uint64_t> EntryNumbers(const DirectoryEntry& entry) const;

    std::vector<DirectoryEntry> FEntries;
    TStream* Stream = nullptr;
    uint64_t StartPosition = 0;
    bool FBigEndian = false;
    bool FBigTiff = false;
};

}  // namespace kestrova
