#pragma once
// Small helpers shared by the tests: byte builders and file access.
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace kestrova::test {

using Bytes = std::vector<uint8_t>;

// The parts one after another.
inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A byte builder for crafting file headers field by field.
class ByteWriter {
public:
    ByteWriter& U8(unsigned v) { Data.push_back(static_cast<uint8_t>(v)); return *this; }
    ByteWriter& U16LE(unsigned v) { U8(v & 0xFF); return U8((v >> 8) & 0xFF); }
    ByteWriter& U16BE(unsigned v) { U8((v >> 8) & 0xFF); return U8(v & 0xFF); }
    ByteWriter& U32LE(uint32_t v) { U16LE(v & 0xFFFF); return U16LE(v >> 16); }
    ByteWriter& U32BE(uint32_t v) { U16BE(v >> 16); return U16BE(v & 0xFFFF); }
    ByteWriter& Raw(std::initializer_list<uint8_t> bytes) { Data.insert(Data.end(), bytes); return *this; }
    ByteWriter& Raw(const Bytes& bytes) { Data.insert(Data.end(), bytes.begin(), bytes.end()); return *this; }
    ByteWriter& Fill(size_t n, uint8_t v = 0) { Data.insert(Data.end(), n, v); return *this; }
    ByteWriter& Text(const std::string& s) { Data.insert(Data.end(), s.begin(), s.end()); return *this; }
    size_t Size() const { return Data.size(); }
    Bytes Data;
};

Bytes ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
// The project's own fixtures folder, and the third-party corpus beside the repository.
std::filesystem::path FixturePath(const std::string& relative);
std::filesystem::path CorpusPath(const std::string& relative);
bool CorpusAvailable();

}  // namespace kestrova::test
