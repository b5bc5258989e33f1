#pragma once
// Helpers of the kestrova-cli tests: a scratch folder, running the program (as a process or
// in this one), small picture files, and reading PNG files back through libpng.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Bitmap.h"
#include "support/BitmapBuilder.h"
#include "support/PcxBuilder.h"
#include "support/PngFile.h"
#include "support/TempDir.h"
#include "support/TestSupport.h"

namespace kestrova::test {

struct TRunResult {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
    std::vector<std::string> OutLines() const;
    std::string ErrFirstLine() const;
};

// Runs the built kestrova-cli with the arguments, stdout and stderr captured (not a terminal).
TRunResult RunProgram(const std::vector<std::string>& arguments);
// The same for another program, by its path.
TRunResult RunProgramAt(const std::string& program, const std::vector<std::string>& arguments);
// Runs the command line in this process; the formats in the registry are the caller's.
TRunResult RunInProcess(const std::vector<std::string>& arguments, bool errIsTerminal = false);

// A bottom-up 24-bit BMP file from top-down RGB pixels.
Bytes Bmp24File(int width, int height, const Bytes& rgb);

}  // namespace kestrova::test
