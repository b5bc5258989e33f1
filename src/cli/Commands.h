#pragma once
// The commands of kestrova-cli. Each writes its results to Out; failures raise.
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "Progress.h"
#include "Writers/ImageWriters.h"

namespace kestrova::cli {

constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

struct TCommandContext {
    std::ostream& Out;
    std::ostream& Err;
    TProgressDisplay& Progress;
    // Held while a whole line goes to Err, by the warning hook and by jobs running side by side.
    std::mutex& ErrLines;
    bool ErrIsTerminal = false;
};

// Decodes the file and prints its properties as `key: value` lines.
void RunInfo(const std::string& fileName, TCommandContext& context);
// Decodes each file and prints a block of its properties, led by a `file:` line, the blocks
// separated by blank lines. A file that cannot be decoded has an `error:` line on stderr and
// no block, and the others are still printed. Answers 1 when a file failed, else 0.
int RunInfoFiles(const std::vector<std::string>& fileNames, TCommandContext& context);
// Decodes the file and writes it as PNG, PAM, PPM or Targa, by the output's extension.
void RunConvert(const std::string& fileName, const std::string& outputName, TCommandContext& context);

struct TConvertFilesOptions {
    std::vector<std::string> Files;
    std::string Folder;
    OutputFormat Format = OutputFormat::Png;
    unsigned Jobs = 0;  // 0: one per processor
};
// Converts each file into the folder under its base name with the format's extension, in
// parallel jobs. Refuses (2) before converting anything when two files would write one
// output or a file would be replaced by its own; creates the folder when it is missing.
// Answers 1 when a file failed (each is named on stderr), else 0.
int RunConvertFiles(const TConvertFilesOptions& options, TCommandContext& context);
// Decodes the file `repeat` times from memory and prints the timings.
void RunBench(const std::string& fileName, int repeat, TCommandContext& context);
// Lists the picture container's registry and its open-dialog filter.
void RunFormats(TCommandContext& context);

struct TSequencesOptions {
    std::string ArtIni;
    std::string FrameFile;
    int Action = -1;  // index in the action table; -1 when none is picked
    int Ticks = 0;
    int Magnify = 1;  // 1, 2 or 4
};
// Drives the animator headless: "Load Art.ini", "Load PCX", an action pick and timer ticks,
// printing boxes, errors, status texts, ranges, slots, states and ticks as they happen.
void RunSequences(const TSequencesOptions& options, TCommandContext& context);

struct TLintOptions {
    std::string ArtIni;
    std::string Folder;
    std::vector<std::string> Units;  // empty: every unit of the folder
    bool Json = false;
};
// Checks the units against the Art.ini and prints the report as text or JSON. Answers the exit
// status: 0 when no unit has an error, 1 when one has.
int RunLint(const TLintOptions& options, TCommandContext& context);

struct TExportOptions {
    std::string ArtIni;
    std::string FrameFile;
    std::string Action;
    std::string Output;
    int Magnify = 1;
    int Delay = 100;
    int Columns = 0;
};
// Exports one loop of the action as an animated GIF or WebP or a sprite sheet with its JSON,
// printing each warning on stderr.
void RunExport(const TExportOptions& options, TCommandContext& context);

}  // namespace kestrova::cli
