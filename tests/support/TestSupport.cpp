/*
 * Reads and writes whole files as bytes, and joins relative names onto the fixtures and corpus
 * folders named by the KESTROVA_FIXTURES and KESTROVA_CORPUS macros.
 */
#include "TestSupport.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kestrova::test {

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Failing to open throws instead of yielding empty bytes.
    if (!in) throw std::runtime_error("cannot open " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path FixturePath(const std::string& relative) {
    return std::filesystem::path(KESTROVA_FIXTURES) / relative;
}

std::filesystem::path CorpusPath(const std::string& relative) {
    return std::filesystem::path(KESTROVA_CORPUS) / relative;
}

// True only when the corpus path exists and is a folder; a plain file at that path counts as
// absent.
bool CorpusAvailable() { return std::filesystem::is_directory(KESTROVA_CORPUS); }

}  // namespace kestrova::test
