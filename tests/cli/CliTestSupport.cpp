/*
 * Runs kestrova-cli and captures what it prints, and builds BMP bytes for the tests. RunProgramAt
 * starts the program as a child process with posix_spawn, with its stdout and stderr sent to files
 * in a scratch folder, so neither is a terminal. RunInProcess calls cli::RunCommandLine with
 * string streams. Both fill a TRunResult with the exit code and the captured text, which OutLines
 * and ErrFirstLine split into lines. The capture files live in a TTempDir local to RunProgramAt,
 * so they are read back before it returns.
 */
#include "CliTestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "cli/CommandLine.h"

// The child is started with this process's environment, passed to posix_spawn as its last
// argument.
extern char** environ;

namespace kestrova::test {

namespace {

// std::getline drops each '\n', so a trailing newline adds no empty last line: "a\n\nb\n" gives
// "a", "", "b". Empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The file's bytes go into the string unchanged, so a '\r' or a zero byte is kept.
std::string ReadText(const std::filesystem::path& path) {
    Bytes bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::vector<std::string> TRunResult::OutLines() const { return SplitLines(Out); }

// Gives an empty string when nothing was written to stderr.
std::string TRunResult::ErrFirstLine() const {
    std::vector<std::string> lines = SplitLines(Err);
    return lines.empty() ? std::string() : lines.front();
}

// KESTROVA_CLI is used as the program's path.
TRunResult RunProgram(const std::vector<std::string>& arguments) { return RunProgramAt(KESTROVA_CLI, arguments); }

TRunResult RunProgramAt(const std::string& program, const std::vector<std::string>& arguments) {
    TTempDir capture;
    std::string outPath = capture / "stdout", errPath = capture / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These opens run in the child before the program starts, so its descriptors 1 and 2 point at
    // fresh, truncated files. Its stdin is inherited.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    // argv[0] is the program's path. argv points into the buffers of these strings, so `all` must
    // stay alive and unresized until posix_spawn has returned.
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    // posix_spawn needs a null pointer to end argv.
    argv.push_back(nullptr);

    pid_t pid = 0;
    // posix_spawn does not search PATH, so `program` must be a path. It returns an error number
    // instead of setting errno, which is why strerror takes `failed`.
    int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    // The actions are destroyed before the throw, so a failed start does not leak them.
    posix_spawn_file_actions_destroy(&actions);
    if (failed) throw std::runtime_error("cannot start " + program + ": " + std::strerror(failed));
    int status = 0;
    waitpid(pid, &status, 0);

    TRunResult result;
    // A child ended by a signal gets -1, the same as TRunResult's default.
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The files are read only after waitpid, so they hold everything the child wrote.
    result.Out = ReadText(outPath);
    result.Err = ReadText(errPath);
    return result;
}

// argv[0] is a fixed name. The c_str pointers stay valid because `arguments` outlives the call.
// errIsTerminal is passed straight to RunCommandLine, so the command can act as if stderr were a
// terminal.
TRunResult RunInProcess(const std::vector<std::string>& arguments, bool errIsTerminal) {
    std::vector<const char*> argv{"kestrova-cli"};
    for (const std::string& a : arguments) argv.push_back(a.c_str());
    std::ostringstream out, err;
    TRunResult result;
    result.ExitCode = cli::RunCommandLine(static_cast<int>(argv.size()), argv.data(), out, err, errIsTerminal);
    result.Out = out.str();
    result.Err = err.str();
    return result;
}

Bytes Bmp24File(int width, int height, const Bytes& rgb) {
    // Each BMP row is padded to a multiple of 4 bytes. For width 2, 6 bytes round up to (6 + 3) &
    // ~3 = 8, so each row gets 2 bytes of padding.
    uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    uint32_t imageSize = stride * static_cast<uint32_t>(height);
    ByteWriter w;
    // The 14-byte file header plus the 40-byte info header put the pixels at offset 54. The file
    // size is 54 plus the padded image size.
    w.Text("BM").U32LE(54 + imageSize).U32LE(0).U32LE(54);
    // A positive height marks the rows as stored bottom-up; one plane, 24 bits per pixel.
    w.U32LE(40).U32LE(static_cast<uint32_t>(width)).U32LE(static_cast<uint32_t>(height)).U16LE(1).U16LE(24);
    // Compression 0 and the image size, then the resolution and the two palette counts.
    w.U32LE(0).U32LE(imageSize).U32LE(2835).U32LE(2835).U32LE(0).U32LE(0);
    // The last input row is written first because the file stores rows bottom-up.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            // rgb must hold width × height × 3 bytes, top row first.
            const uint8_t* p = &rgb[static_cast<size_t>(y * width + x) * 3];
            // Pixels are stored in blue, green, red order.
            w.U8(p[2]).U8(p[1]).U8(p[0]);
        }
        w.Fill(stride - static_cast<uint32_t>(width) * 3);
    }
    return w.Data;
}

}  // namespace kestrova::test
