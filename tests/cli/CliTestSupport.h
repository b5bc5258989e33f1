#pragma once
// Helpers of the kestrova-cli tests: a scratch folder, running the program (as a process or
// in this one), small picture files, and reading PNG files back through libpng.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Bitmap.h"
#include "support/TestSupport.h"

namespace kestrova::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return Path / name; }
    // The names of the files in the folder, sorted.
    std::vector<std::string> Files() const;
    std::filesystem::path Path;
};

struct TRunResult {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
    std::vector<std::string> OutLines() const;
    std::string ErrFirstLine() const;
};

// Runs the built kestrova-cli with the arguments, stdout and stderr captured (not a terminal).
TRunResult RunProgram(const std::vector<std::string>& arguments);
// Runs the command line in this process; the formats in the registry are the caller's.
TRunResult RunInProcess(const std::vector<std::string>& arguments, bool errIsTerminal = false);

// An 8-bit PCX file, run-length encoded, with a 256-colour palette block (RGB triples).
Bytes PcxFile8(int width, int height, const Bytes& indexes, const Bytes& palette);
// A PCX file of `size` bytes whose first byte is neither 10 nor 205: an empty picture.
Bytes PcxNotAPicture(size_t size = 200);
// A bottom-up 24-bit BMP file from top-down RGB pixels.
Bytes Bmp24File(int width, int height, const Bytes& rgb);

struct TPngImage {
    int Width = 0;
    int Height = 0;
    int Channels = 0;  // 3 for RGB, 4 for RGBA
    Bytes Pixels;
};
// Reads a PNG file with libpng, in its own channel layout (RGB or RGBA, 8 bits).
TPngImage ReadPng(const std::filesystem::path& path);

// A bitmap of the format and size whose rows are the given bytes (each padded on the way in).
TBitmap MakeBitmap(BitmapFormat format, int width, const std::vector<Bytes>& rows, const TPalette& palette = {});

}  // namespace kestrova::test
