/*
 * Parses one TIFF or BigTIFF image file directory and answers typed questions about its entries.
 * Attach must come first: it fixes the stream, the position offsets count from, the byte order and
 * the entry layout. ReadEntries reads the raw entries, SwapDirectory puts them in host order and
 * unpacks each value field into Value, and SortDirectory orders them by tag for binary search. The
 * Entry accessors then take values through ValueBytes, from the stored field or from the stream at
 * their offset, which moves the stream's position.
 */
#include "TIFFDirectory.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Platform/ByteOrder.h"
#include "Platform/Exceptions.h"

namespace kestrova {

namespace {

uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>(v << 8 | v >> 8); }
uint32_t Swap32(uint32_t v) { return v << 24 | (v & 0xFF00u) << 8 | (v >> 8 & 0xFF00u) | v >> 24; }
// Reverses each 32-bit half and exchanges them, so 0x0102030405060708 becomes 0x0807060504030201.
uint64_t Swap64(uint64_t v) { return uint64_t{Swap32(static_cast<uint32_t>(v))} << 32 | Swap32(static_cast<uint32_t>(v >> 32)); }

uint64_t ReadU64LE(const uint8_t* p) { return uint64_t{ReadU32LE(p)} | uint64_t{ReadU32LE(p + 4)} << 32; }
uint64_t ReadU64BE(const uint8_t* p) { return uint64_t{ReadU32BE(p)} << 32 | ReadU32BE(p + 4); }

bool IsByteType(uint16_t type) {
    return type == FieldByte || type == FieldAscii || type == FieldSByte || type == FieldUndefined;
}
bool IsRealType(uint16_t type) {
    return type == FieldRational || type == FieldSRational || type == FieldFloat || type == FieldDouble;
}

// A real number as a list value: truncated, and held to 0 .. 2^32 - 1 (NaN gives 0).
uint32_t CardinalOf(double value) {
    // The negated comparison also catches NaN, for which every comparison is false. Examples: 3.7
    // gives 3, -2.5 gives 0, 5e9 gives 4294967295.
    if (!(value > 0)) return 0;
    return value < 4294967295.0 ? static_cast<uint32_t>(value) : 0xFFFFFFFFu;
}

uint32_t Saturated(uint64_t value) { return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value); }

}  // namespace

// RATIONAL and SRATIONAL count as one 8-byte value here, though SwapDirectory unpacks a fitting
// one as two 4-byte halves. A 0 makes ValuesFit false and makes the accessors answer empty or the
// default.
uint32_t TypeSize(uint16_t type) {
    switch (type) {
        case FieldByte:
        case FieldAscii:
        case FieldSByte:
        case FieldUndefined:
            return 1;
        case FieldShort:
        case FieldSShort:
            return 2;
        case FieldLong:
        case FieldSLong:
        case FieldFloat:
        case FieldIfd:
            return 4;
        case FieldRational:
        case FieldSRational:
        case FieldDouble:
        case FieldLong8:
        case FieldSLong8:
        case FieldIfd8:
            return 8;
        default:
            return 0;
    }
}

// Only stores its arguments, but the byte order and BigTIFF flag set here decide how every later
// read and ReadEntries parse, and Stream stays null until it is called.
void TTIFFDirectory::Attach(TStream* stream, uint64_t startPosition, bool bigEndian, bool bigTiff) {
    Stream = stream;
    StartPosition = startPosition;
    FBigEndian = bigEndian;
    FBigTiff = bigTiff;
}

uint16_t TTIFFDirectory::ReadWord() const {
    uint8_t bytes[2];
    Stream->ReadBuffer(bytes, 2);
    return FBigEndian ? ReadU16BE(bytes) : ReadU16LE(bytes);
}

uint32_t TTIFFDirectory::ReadLong() const {
    uint8_t bytes[4];
    Stream->ReadBuffer(bytes, 4);
    return FBigEndian ? ReadU32BE(bytes) : ReadU32LE(bytes);
}

uint64_t TTIFFDirectory::ReadEntryCount() const {
    if (!FBigTiff) return ReadWord();
    uint8_t bytes[8];
    Stream->ReadBuffer(bytes, 8);
    return FBigEndian ? ReadU64BE(bytes) : ReadU64LE(bytes);
}

uint64_t TTIFFDirectory::ReadOffset() const {
    if (!FBigTiff) return ReadLong();
    uint8_t bytes[8];
    Stream->ReadBuffer(bytes, 8);
    return FBigEndian ? ReadU64BE(bytes) : ReadU64LE(bytes);
}

// The entries are parsed field by field: tag, type and count read little-endian (and put in
// host order by SwapDirectory), the value field kept as the file stores it.
void TTIFFDirectory::ReadEntries() {
    const uint64_t count = ReadEntryCount();
    const size_t entrySize = EntrySize();
    // A BigTIFF count is checked against the bytes that are there before anything is
    // allocated for it; reading them would fail the same way.
    if (count > static_cast<uint64_t>(Stream->Remaining()) / entrySize) throw EReadError("Stream read error");
    // The check above divides the remaining bytes instead of multiplying the count, so it cannot
    // overflow: a BigTIFF count of 2^62 with 1000 bytes left fails against 1000 / 20 = 50.
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * entrySize);
    Stream->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    FEntries.assign(static_cast<size_t>(count), DirectoryEntry{});
    // The value field is the entry's last 4 bytes (8 in BigTIFF), at offset 8 of a 12-byte entry
    // or 12 of a 20-byte one; in classic entries the rest of Field stays zero.
    const size_t fieldSize = FBigTiff ? 8 : 4;
    for (size_t i = 0; i < FEntries.size(); ++i) {
        const uint8_t* p = bytes.data() + i * entrySize;
        DirectoryEntry& entry = FEntries[i];
        entry.Tag = ReadU16LE(p);
        entry.Type = ReadU16LE(p + 2);
        entry.Count = FBigTiff ? ReadU64LE(p + 4) : ReadU32LE(p + 4);
        std::copy_n(p + entrySize - fieldSize, fieldSize, entry.Field.begin());
    }
    SwapDirectory();
    SortDirectory();
}

// Puts tag, type and count of big-endian files in host order, then reads every value field
// in the file's order: the values themselves, packed from the low byte up, or an offset.
void TTIFFDirectory::SwapDirectory() {
    for (DirectoryEntry& entry : FEntries) {
        if (FBigEndian) {
            entry.Tag = Swap16(entry.Tag);
            entry.Type = Swap16(entry.Type);
            entry.Count = FBigTiff ? Swap64(entry.Count) : Swap32(static_cast<uint32_t>(entry.Count));
        }
        const uint8_t* field = entry.Field.data();
        // ValuesFit needs the host-order type and count, hence its place after the swap. Values
        // that do not fit leave the field as an offset, read whole in the file's order.
        if (!ValuesFit(entry)) {
            entry.Value = FBigTiff ? (FBigEndian ? ReadU64BE(field) : ReadU64LE(field))
                                   : (FBigEndian ? ReadU32BE(field) : ReadU32LE(field));
            continue;
        }
        // Rationals are two LONGs each.
        const uint16_t type = entry.Type;
        // A BigTIFF rational fits its 8-byte field and is unpacked as numerator in the low 32
        // bits, denominator in the high; a classic one never fits.
        const uint32_t size = type == FieldRational || type == FieldSRational ? 4 : TypeSize(type);
        const uint32_t fieldSize = FBigTiff ? 8 : 4;
        entry.Value = 0;
        // Each slot of `size` bytes is read in file order and ORed in at its byte position: a
        // big-endian classic SHORT entry of count 2 with bytes 00 05 00 07 gives Value 0x00070005.
        // Slots past Count are read too, so a count-1 SHORT carries padding in bits 16 to 31,
        // which EntryValueAndCount masks off.
        for (uint32_t at = 0; at + size <= fieldSize; at += size) {
            uint64_t v = field[at];
            if (size == 2) v = FBigEndian ? ReadU16BE(field + at) : ReadU16LE(field + at);
            if (size == 4) v = FBigEndian ? ReadU32BE(field + at) : ReadU32LE(field + at);
            if (size == 8) v = FBigEndian ? ReadU64BE(field + at) : ReadU64LE(field + at);
            entry.Value |= size == 8 ? v : v << (8 * at);
        }
    }
}

// Stable, so entries sharing a tag keep their file order and LocateEntry's lower_bound reaches the
// first of them.
void TTIFFDirectory::SortDirectory() {
    std::stable_sort(FEntries.begin(), FEntries.end(),
                     [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.Tag < b.Tag; });
}

// The binary search relies on the sort done by ReadEntries. When the tag is missing, index is
// still set, to where that tag would go.
bool TTIFFDirectory::LocateEntry(uint16_t tag, size_t& index) const {
    auto it = std::lower_bound(FEntries.begin(), FEntries.end(), tag,
                               [](const DirectoryEntry& e, uint16_t t) { return e.Tag < t; });
    index = static_cast<size_t>(it - FEntries.begin());
    return it != FEntries.end() && it->Tag == tag;
}

const DirectoryEntry* TTIFFDirectory::Find(uint16_t tag) const {
    size_t index = 0;
    return LocateEntry(tag, index) ? &FEntries[index] : nullptr;
}

// Whether the entry's values sit in its value field rather than at an offset.
bool TTIFFDirectory::ValuesFit(const DirectoryEntry& entry) const {
    // A classic SHORT (size 2) fits for counts 1 and 2, a BigTIFF one up to 4. Count 0 and unknown
    // types never fit, so their Value is the field read as an offset.
    const uint32_t size = TypeSize(entry.Type);
    const uint64_t fieldSize = FBigTiff ? 8 : 4;
    return size > 0 && entry.Count > 0 && entry.Count <= fieldSize / size;
}

uint32_t TTIFFDirectory::EntryValue(uint16_t tag, uint32_t defaultValue) const {
    uint32_t count = 0;
    return EntryValueAndCount(tag, defaultValue, count);
}

// count is 0 for an absent tag and held at 4294967295 for BigTIFF counts past 32 bits. For any
// count other than 1, zero included, the low 32 bits of Value come back unchanged, packed values
// or offset alike. For one value the padding is masked off by type; ASCII, rational, float and the
// other types not listed give the default.
uint32_t TTIFFDirectory::EntryValueAndCount(uint16_t tag, uint32_t defaultValue, uint32_t& count) const {
    const DirectoryEntry* entry = Find(tag);
    count = entry != nullptr ? Saturated(entry->Count) : 0;
    if (entry == nullptr) return defaultValue;
    if (entry->Count != 1) return static_cast<uint32_t>(entry->Value);
    switch (entry->Type) {
        case FieldByte: return entry->Value & 0xFF;
        case FieldShort:
        case FieldSShort: return entry->Value & 0xFFFF;
        case FieldLong:
        case FieldSLong:
        case FieldIfd: return static_cast<uint32_t>(entry->Value);
        case FieldLong8:
        case FieldSLong8:
        case FieldIfd8: return Saturated(entry->Value);
        default: return defaultValue;
    }
}

uint64_t TTIFFDirectory::EntryOffset(uint16_t tag) const {
    const DirectoryEntry* entry = Find(tag);
    return entry != nullptr && !ValuesFit(*entry) ? entry->Value : 0;
}

float TTIFFDirectory::EntryFloat(uint16_t tag, float defaultValue) const {
    const DirectoryEntry* entry = Find(tag);
    // Only one-value entries are converted. A value held at an offset is read from the stream, and
    // a read that yields no whole value gives the default.
    if (entry == nullptr || entry->Count != 1) return defaultValue;
    const uint32_t size = TypeSize(entry->Type);
    std::vector<uint8_t> bytes;
    if (size == 0 || ValueBytes(*entry, size, bytes) == 0) return defaultValue;
    return static_cast<float>(RealAt(bytes.data(), entry->Type));
}

size_t TTIFFDirectory::ValueBytes(const DirectoryEntry& entry, uint32_t size, std::vector<uint8_t>& bytes) const {
    if (!ValuesFit(entry)) return ReadValues(entry, size, bytes);
    const size_t count = static_cast<size_t>(entry.Count);
    bytes.assign(entry.Field.begin(), entry.Field.begin() + static_cast<ptrdiff_t>(count * size));
    return count;
}

size_t TTIFFDirectory::ReadValues(const DirectoryEntry& entry, uint32_t size, std::vector<uint8_t>& bytes) const {
    bytes.clear();
    if (Stream == nullptr || size == 0) return 0;
    const uint64_t streamSize = static_cast<uint64_t>(std::max<int64_t>(Stream->Size(), 0));
    // Offsets count from StartPosition, and one at or past the stream's end gives nothing.
    // Comparing Value with streamSize - StartPosition keeps the sum from overflowing.
    if (StartPosition > streamSize || entry.Value >= streamSize - StartPosition) return 0;
    const uint64_t position = StartPosition + entry.Value;
    // Example: in a 1000-byte stream with StartPosition 0, ten SHORTs at offset 990 have 10 bytes
    // left, so 5 values are read.
    const uint64_t wholeValues = std::min<uint64_t>(entry.Count, (streamSize - position) / size);
    if (wholeValues == 0) return 0;
    bytes.resize(static_cast<size_t>(wholeValues * size));
    Stream->SetPosition(static_cast<int64_t>(position));
    const int64_t got = Stream->Read(bytes.data(), static_cast<int64_t>(bytes.size()));
    bytes.resize(static_cast<size_t>(std::max<int64_t>(got, 0)) / size * size);
    return bytes.size() / size;
}

// One value at `bytes` in the file's order.
uint64_t TTIFFDirectory::ValueAt(const uint8_t* bytes, uint16_t type) const {
    switch (TypeSize(type)) {
        case 1: return bytes[0];
        case 2: return FBigEndian ? ReadU16BE(bytes) : ReadU16LE(bytes);
        case 8: return FBigEndian ? ReadU64BE(bytes) : ReadU64LE(bytes);
        default: return FBigEndian ? ReadU32BE(bytes) : ReadU32LE(bytes);
    }
}

double TTIFFDirectory::RealAt(const uint8_t* bytes, uint16_t type) const {
    auto long32 = [&](const uint8_t* p) { return FBigEndian ? ReadU32BE(p) : ReadU32LE(p); };
    switch (type) {
        // Signed types are reinterpreted at their own width before widening, so an SSHORT of
        // 0xFFFF gives -1; unsigned and byte types take the default branch.
        case FieldSByte: return static_cast<int8_t>(bytes[0]);
        case FieldSShort: return static_cast<int16_t>(ValueAt(bytes, type));
        case FieldSLong: return static_cast<int32_t>(ValueAt(bytes, type));
        case FieldSLong8: return static_cast<double>(static_cast<int64_t>(ValueAt(bytes, type)));
        case FieldFloat: return std::bit_cast<float>(long32(bytes));
        case FieldDouble: return std::bit_cast<double>(ValueAt(bytes, FieldLong8));
        case FieldRational:
        case FieldSRational: {
            const uint32_t n = long32(bytes), d = long32(bytes + 4);
            // A zero denominator gives 0. For SRATIONAL both halves are signed, so numerator
            // 0xFFFFFFFF over 2 gives -0.5.
            if (d == 0) return 0;
            if (type == FieldSRational) return static_cast<double>(static_cast<int32_t>(n)) / static_cast<int32_t>(d);
            return static_cast<double>(n) / d;
        }
        default: return static_cast<double>(ValueAt(bytes, type));
    }
}

std::vector<uint64_t> TTIFFDirectory::EntryNumbers(const DirectoryEntry& entry) const {
    const uint32_t size = TypeSize(entry.Type);
    if (entry.Count == 0 || size == 0) return {};
    std::vector<uint8_t> bytes;
    const size_t count = ValueBytes(entry, size, bytes);
    std::vector<uint64_t> values(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes.data() + i * size;
        // Real types become truncated whole numbers (RATIONAL 300/1 gives 300, 1/3 gives 0), while
        // integer types keep their unsigned bits, so an SSHORT of -1 gives 65535. There may be
        // fewer values than Count.
        values[i] = IsRealType(entry.Type) ? CardinalOf(RealAt(p, entry.Type)) : ValueAt(p, entry.Type);
    }
    return values;
}

std::vector<uint64_t> TTIFFDirectory::EntryOffsets(uint16_t tag) const {
    const DirectoryEntry* entry = Find(tag);
    return entry != nullptr ? EntryNumbers(*entry) : std::vector<uint64_t>{};
}

std::vector<uint32_t> TTIFFDirectory::EntryCardinals(uint16_t tag) const {
    const std::vector<uint64_t> numbers = EntryOffsets(tag);
    std::vector<uint32_t> values(numbers.size());
    std::transform(numbers.begin(), numbers.end(), values.begin(), Saturated);
    return values;
}

std::vector<uint8_t> TTIFFDirectory::EntryBytes(uint16_t tag) const {
    const DirectoryEntry* entry = Find(tag);
    if (entry == nullptr || entry->Count == 0 || TypeSize(entry->Type) == 0) return {};
    // Byte types are copied raw, so ASCII text keeps any zero bytes it holds. Other types are
    // converted and cut to their low 8 bits, so a SHORT of 300 gives 44.
    if (IsByteType(entry->Type)) {
        std::vector<uint8_t> bytes;
        ValueBytes(*entry, 1, bytes);
        return bytes;
    }
    const std::vector<uint64_t> values = EntryNumbers(*entry);
    std::vector<uint8_t> bytes(values.size());
    std::transform(values.begin(), values.end(), bytes.begin(), [](uint64_t v) { return static_cast<uint8_t>(v); });
    return bytes;
}

std::vector<float> TTIFFDirectory::EntryFloats(uint16_t tag) const {
    const DirectoryEntry* entry = Find(tag);
    if (entry == nullptr || entry->Count == 0) return {};
    const uint32_t size = TypeSize(entry->Type);
    if (size == 0) return {};
    std::vector<uint8_t> bytes;
    const size_t count = ValueBytes(*entry, size, bytes);
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i) values[i] = static_cast<float>(RealAt(bytes.data() + i * size, entry->Type));
    return values;
}

}  // namespace kestrova
