#pragma once
// TTIFFDirectory: one image file directory of a TIFF file, its entries sorted by tag, and
// the typed access to their values. Values stored elsewhere in the file are read from the
// stream at their offsets, which count from the position where the TIFF data starts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/Streams.h"

namespace kestrova {

// One 12-byte directory entry in host order. For values that fit in the four bytes of the
// value field, Value holds them one after another from its low byte up (the first SHORT in
// the low 16 bits); otherwise it is the offset of the values.
struct DirectoryEntry {
    uint16_t Tag = 0;
    uint16_t Type = 0;
    uint32_t Count = 0;
    uint32_t Value = 0;
};

// The TIFF field types.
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
};

// Bytes per value of a field type; 0 for types this reader does not know.
uint32_t TypeSize(uint16_t type);

class TTIFFDirectory {
public:
    // Where the values of entries with offsets are read from: the stream, the position of
    // the TIFF header in it, and the file's byte order.
    void Attach(TStream* stream, uint64_t startPosition, bool bigEndian);

    // Reads the directory at the stream's current position: the entry count and the
    // entries, converted to host order and sorted by tag. A directory beyond the end of the
    // stream raises the stream's read error.
    void ReadEntries();
    // Replaces the entries with the ones given (in file byte order for big-endian files).
    void SetEntries(std::vector<DirectoryEntry> entries);

    // Index of the first entry with that tag, and whether one exists.
    bool LocateEntry(uint16_t tag, size_t& index) const;
    // The value of a one-value entry (the raw field when the count is not 1).
    uint32_t EntryValue(uint16_t tag, uint32_t defaultValue) const;
    uint32_t EntryValueAndCount(uint16_t tag, uint32_t defaultValue, uint32_t& count) const;
    float EntryFloat(uint16_t tag, float defaultValue) const;
    // Every value of an entry; empty when the tag is absent or its count is 0. Lists are
    // bounded by the bytes the stream holds at the values' offset.
    std::vector<uint32_t> EntryCardinals(uint16_t tag) const;
    std::vector<uint8_t> EntryBytes(uint16_t tag) const;
    std::vector<float> EntryFloats(uint16_t tag) const;

    const std::vector<DirectoryEntry>& Entries() const { return FEntries; }
    bool BigEndian() const { return FBigEndian; }

    // Reads a 16- or 32-bit number at the stream's position in the file's byte order.
    uint16_t ReadWord() const;
    uint32_t ReadLong() const;

private:
    void SwapDirectory();
    void SortDirectory();
    const DirectoryEntry* Find(uint16_t tag) const;
    // Reads `count` values of `size` bytes at the entry's offset into `bytes`, bounded by
    // what the stream holds there; returns the number of whole values read.
    size_t ReadValues(const DirectoryEntry& entry, uint32_t size, std::vector<uint8_t>& bytes) const;
    uint32_t ValueAt(const uint8_t* bytes, uint16_t type) const;
    double RealAt(const uint8_t* bytes, uint16_t type) const;

    std::vector<DirectoryEntry> FEntries;
    TStream* Stream = nullptr;
    uint64_t StartPosition = 0;
    bool FBigEndian = false;
};

}  // namespace kestrova
