#pragma once
// Shared by the decoder fuzz targets. The first bytes of an input choose the sizes given to
// Unpack and the size of the target; the rest are the packed bytes. Both buffers are heap
// blocks of exactly their sizes, so the sanitizers see any step outside them, and the
// pointers the decoder hands back are checked here.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "GraphicCompression/Decoder.h"

namespace kestrova::fuzz {

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : Data(data), Size(size) {}
    uint8_t Byte() {
        if (Size == 0) return 0;
        --Size;
        return *Data++;
    }
    uint16_t Word() {
        const unsigned high = Byte();
        return static_cast<uint16_t>((high << 8) | Byte());
    }
    std::vector<uint8_t> Rest() {
        std::vector<uint8_t> rest(Data, Data + Size);
        Data += Size;
        Size = 0;
        return rest;
    }

private:
    const uint8_t* Data;
    size_t Size;
};

struct UnpackSettings {
    size_t Capacity;
    int32_t PackedSize;
    int32_t UnpackedSize;
};

// Target size (0 to 16383 bytes), then packed and unpacked size as signed 16-bit numbers,
// all big-endian.
inline UnpackSettings ReadSettings(FuzzInput& input) {
    UnpackSettings s;
    s.Capacity = input.Word() & 0x3FFF;
    s.PackedSize = static_cast<int16_t>(input.Word());
    s.UnpackedSize = static_cast<int16_t>(input.Word());
    return s;
}

// Runs one Unpack; returns how far the decoder moved the source pointer.
inline size_t UnpackChecked(TDecoder& decoder, const std::vector<uint8_t>& packed, std::vector<uint8_t>& target,
                            int32_t packedSize, int32_t unpackedSize) {
    const uint8_t* source = packed.data();
    uint8_t* dest = target.data();
    decoder.Unpack(source, packed.size(), dest, target.size(), packedSize, unpackedSize);
    if (dest != target.data()) std::abort();
    if (source < packed.data() || source > packed.data() + packed.size()) std::abort();
    return static_cast<size_t>(source - packed.data());
}

// The whole of a plain target: settings, then packed bytes, decoded once.
inline void FuzzUnpack(TDecoder& decoder, FuzzInput& input) {
    const UnpackSettings s = ReadSettings(input);
    const std::vector<uint8_t> packed = input.Rest();
    std::vector<uint8_t> target(s.Capacity);
    UnpackChecked(decoder, packed, target, s.PackedSize, s.UnpackedSize);
}

}  // namespace kestrova::fuzz
