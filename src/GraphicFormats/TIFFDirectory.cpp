#include "TIFFDirectory.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Platform/ByteOrder.h"

namespace kestrova {

namespace {

constexpr size_t EntrySize = 12;

uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>(v << 8 | v >> 8); }
uint32_t Swap32(uint32_t v) { return v << 24 | (v & 0xFF00u) << 8 | (v >> 8 & 0xFF00u) | v >> 24; }

bool IsByteType(uint16_t type) {
    return type == FieldByte || type == FieldAscii || type == FieldSByte || type == FieldUndefined;
}
bool IsRationalType(uint16_t type) { return type == FieldRational || type == FieldSRational; }

// A value of at most four bytes taken from a value field, whose bytes are kept in the
// little-endian layout of DirectoryEntry::Value whatever the file's byte order.
double FieldReal(const uint8_t* p, uint16_t type) {
    switch (type) {
        case FieldByte:
        case FieldAscii:
        case FieldUndefined: return p[0];
        case FieldSByte: return static_cast<int8_t>(p[0]);
        case FieldShort: return ReadU16LE(p);
        case FieldSShort: return static_cast<int16_t>(ReadU16LE(p));
        case FieldLong: return ReadU32LE(p);
        case FieldSLong: return ReadI32LE(p);
        case FieldFloat: return std::bit_cast<float>(ReadU32LE(p));
        default: return 0;
    }
}

// Whether the entry's values sit in its value field rather than at an offset.
bool ValuesFit(const DirectoryEntry& entry) {
    const uint64_t size = uint64_t{TypeSize(entry.Type)} * entry.Count;
    return size > 0 && size <= 4;
}

// A real number as a list value: truncated, and held to 0 .. 2^32 - 1 (NaN gives 0).
uint32_t CardinalOf(double value) {
    if (!(value > 0)) return 0;
    return value < 4294967295.0 ? static_cast<uint32_t>(value) : 0xFFFFFFFFu;
}

}  // namespace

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
            return 4;
        case FieldRational:
        case FieldSRational:
        case FieldDouble:
            return 8;
        default:
            return 0;
    }
}

void TTIFFDirectory::Attach(TStream* stream, uint64_t startPosition, bool bigEndian) {
    Stream = stream;
    StartPosition = startPosition;
    FBigEndian = bigEndian;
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

// The entries are parsed field by field; the value field is kept as its four bytes read
// little-endian, and SwapDirectory puts big-endian values into that same layout.
void TTIFFDirectory::ReadEntries() {
    const uint16_t count = ReadWord();
    std::vector<uint8_t> bytes(size_t{count} * EntrySize);
    Stream->ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    FEntries.assign(count, DirectoryEntry{});
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes.data() + i * EntrySize;
        DirectoryEntry& entry = FEntries[i];
        entry.Tag = ReadU16LE(p);
        entry.Type = ReadU16LE(p + 2);
        entry.Count = ReadU32LE(p + 4);
        entry.Value = ReadU32LE(p + 8);
    }
    SwapDirectory();
    SortDirectory();
}

void TTIFFDirectory::SetEntries(std::vector<DirectoryEntry> entries) {
    FEntries = std::move(entries);
    SwapDirectory();
    SortDirectory();
}

void TTIFFDirectory::SwapDirectory() {
    if (!FBigEndian) return;
    for (DirectoryEntry& entry : FEntries) {
        entry.Tag = Swap16(entry.Tag);
        entry.Type = Swap16(entry.Type);
        entry.Count = Swap32(entry.Count);
        if (ValuesFit(entry) && IsByteType(entry.Type)) continue;
        if (ValuesFit(entry) && TypeSize(entry.Type) == 2) {
            // Each SHORT in its own half: swap the bytes within each half.
            const uint32_t v = entry.Value;
            entry.Value = ((v & 0x00FF00FFu) << 8) | ((v >> 8) & 0x00FF00FFu);
        } else {
            entry.Value = Swap32(entry.Value);
        }
    }
}

void TTIFFDirectory::SortDirectory() {
    std::stable_sort(FEntries.begin(), FEntries.end(),
                     [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.Tag < b.Tag; });
}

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

uint32_t TTIFFDirectory::EntryValue(uint16_t tag, uint32_t defaultValue) const {
    uint32_t count = 0;
    return EntryValueAndCount(tag, defaultValue, count);
}

uint32_t TTIFFDirectory::EntryValueAndCount(uint16_t tag, uint32_t defaultValue, uint32_t& count) const {
    const DirectoryEntry* entry = Find(tag);
    count = entry != nullptr ? entry->Count : 0;
    if (entry == nullptr) return defaultValue;
    if (entry->Count != 1) return entry->Value;
    switch (entry->Type) {
        case FieldByte: return entry->Value & 0xFF;
        case FieldShort:
        case FieldSShort: return entry->Value & 0xFFFF;
        case FieldLong:
        case FieldSLong: return entry->Value;
        default: return defaultValue;
    }
}

float TTIFFDirectory::EntryFloat(uint16_t tag, float defaultValue) const {
    const DirectoryEntry* entry = Find(tag);
    if (entry == nullptr || entry->Count != 1) return defaultValue;
    const uint32_t size = TypeSize(entry->Type);
    if (size == 0) return defaultValue;
    if (size <= 4) {
        uint8_t field[4];
        for (int i = 0; i < 4; ++i) field[i] = static_cast<uint8_t>(entry->Value >> (8 * i));
        return static_cast<float>(FieldReal(field, entry->Type));
    }
    std::vector<uint8_t> bytes;
    if (ReadValues(*entry, size, bytes) == 0) return defaultValue;
    return static_cast<float>(RealAt(bytes.data(), entry->Type));
}

size_t TTIFFDirectory::ReadValues(const DirectoryEntry& entry, uint32_t size, std::vector<uint8_t>& bytes) const {
    bytes.clear();
    if (Stream == nullptr || size == 0) return 0;
    const int64_t position = static_cast<int64_t>(StartPosition) + entry.Value;
    const int64_t available = std::max<int64_t>(Stream->Size() - position, 0);
    const uint64_t wanted = uint64_t{entry.Count} * size;
    const uint64_t whole = std::min<uint64_t>(wanted, static_cast<uint64_t>(available)) / size * size;
    if (whole == 0) return 0;
    bytes.resize(whole);
    Stream->SetPosition(position);
    const int64_t got = Stream->Read(bytes.data(), static_cast<int64_t>(whole));
    bytes.resize(static_cast<size_t>(std::max<int64_t>(got, 0)) / size * size);
    return bytes.size() / size;
}

// One value at `bytes` in file order; for values taken from the value field the bytes are
// already in the little-endian layout of Value, so they are read little-endian.
uint32_t TTIFFDirectory::ValueAt(const uint8_t* bytes, uint16_t type) const {
    switch (TypeSize(type)) {
        case 1: return bytes[0];
        case 2: return FBigEndian ? ReadU16BE(bytes) : ReadU16LE(bytes);
        default: return FBigEndian ? ReadU32BE(bytes) : ReadU32LE(bytes);
    }
}

double TTIFFDirectory::RealAt(const uint8_t* bytes, uint16_t type) const {
    auto long32 = [&](const uint8_t* p) { return FBigEndian ? ReadU32BE(p) : ReadU32LE(p); };
    switch (type) {
        case FieldSByte: return static_cast<int8_t>(bytes[0]);
        case FieldSShort: return static_cast<int16_t>(ValueAt(bytes, type));
        case FieldSLong: return static_cast<int32_t>(ValueAt(bytes, type));
        case FieldFloat: return std::bit_cast<float>(long32(bytes));
        case FieldDouble: {
            const uint64_t first = long32(bytes), second = long32(bytes + 4);
            return std::bit_cast<double>(FBigEndian ? first << 32 | second : second << 32 | first);
        }
        case FieldRational:
        case FieldSRational: {
            const uint32_t n = long32(bytes), d = long32(bytes + 4);
            if (d == 0) return 0;
            if (type == FieldSRational) return static_cast<double>(static_cast<int32_t>(n)) / static_cast<int32_t>(d);
            return static_cast<double>(n) / d;
        }
        default: return ValueAt(bytes, type);
    }
}

namespace {

// The four bytes of a value field in the layout Value keeps them (little-endian order).
std::vector<uint8_t> FieldBytes(const DirectoryEntry& entry) {
    std::vector<uint8_t> bytes(4);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(entry.Value >> (8 * i));
    return bytes;
}

}  // namespace

std::vector<uint32_t> TTIFFDirectory::EntryCardinals(uint16_t tag) const {
    const DirectoryEntry* entry = Find(tag);
    if (entry == nullptr || entry->Count == 0) return {};
    const uint32_t size = TypeSize(entry->Type);
    if (size == 0) return {};
    std::vector<uint8_t> bytes;
    size_t count = 0;
    bool fromField = ValuesFit(*entry);
    if (fromField) {
        bytes = FieldBytes(*entry);
        count = entry->Count;
    } else {
        count = ReadValues(*entry, size, bytes);
    }
    std::vector<uint32_t> values(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes.data() + i * size;
        if (entry->Type == FieldFloat || entry->Type == FieldDouble || IsRationalType(entry->Type))
            values[i] = CardinalOf(fromField ? FieldReal(p, entry->Type) : RealAt(p, entry->Type));
        else if (fromField) values[i] = size == 1 ? p[0] : size == 2 ? ReadU16LE(p) : ReadU32LE(p);
        else values[i] = ValueAt(p, entry->Type);
    }
    return values;
}

std::vector<uint8_t> TTIFFDirectory::EntryBytes(uint16_t tag) const {
    const DirectoryEntry* entry = Find(tag);
    if (entry == nullptr || entry->Count == 0 || TypeSize(entry->Type) == 0) return {};
    if (ValuesFit(*entry) && IsByteType(entry->Type)) {
        std::vector<uint8_t> bytes = FieldBytes(*entry);
        bytes.resize(entry->Count);
        return bytes;
    }
    if (IsByteType(entry->Type)) {
        std::vector<uint8_t> bytes;
        ReadValues(*entry, 1, bytes);
        return bytes;
    }
    const std::vector<uint32_t> values = EntryCardinals(tag);
    std::vector<uint8_t> bytes(values.size());
    std::transform(values.begin(), values.end(), bytes.begin(), [](uint32_t v) { return static_cast<uint8_t>(v); });
    return bytes;
}

std::vector<float> TTIFFDirectory::EntryFloats(uint16_t tag) const {
    const DirectoryEntry* entry = Find(tag);
    if (entry == nullptr || entry->Count == 0) return {};
    const uint32_t size = TypeSize(entry->Type);
    if (size == 0) return {};
    std::vector<uint8_t> bytes;
    size_t count = 0;
    if (ValuesFit(*entry)) {
        bytes = FieldBytes(*entry);
        count = entry->Count;
    } else {
        count = ReadValues(*entry, size, bytes);
    }
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = bytes.data() + i * size;
        if (ValuesFit(*entry)) {
            values[i] = static_cast<float>(FieldReal(p, entry->Type));
        } else {
            values[i] = static_cast<float>(RealAt(p, entry->Type));
        }
    }
    return values;
}

}  // namespace kestrova
