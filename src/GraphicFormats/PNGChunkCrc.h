#pragma once
// The CRC-32 of PNG chunks (the polynomial and conventions of zlib's crc32), computed with
// carry-less multiplication where the processor has it.
#include <cstddef>
#include <cstdint>

namespace kestrova {

// Continues `crc` (a finished CRC-32, 0 to start) over `length` bytes, as zlib's crc32 does.
uint32_t ChunkCrc32(uint32_t crc, const uint8_t* data, size_t length);

}  // namespace kestrova
