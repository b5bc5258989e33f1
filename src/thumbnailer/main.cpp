// kestrova-thumbnailer: the thumbnailer file managers call for the pictures libkestrova reads.
// It needs no display: nothing here starts a window system.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <kestrova/Kestrova.h>
#include <new>
#include <string>

#include "Thumbnail.h"

namespace {

// These match the exit statuses the footer promises: 1 when the input cannot be read or the output
// cannot be written, 2 for wrong usage.
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

constexpr const char* Description =
    "kestrova-thumbnailer: writes a PNG thumbnail of a picture that libkestrova reads (PCX, Targa,\n"
    "SGI, Photoshop, Paint Shop Pro, RLA, Dr. Halo CUT, Autodesk cel/pic, Photo-CD, TIFF, EPS\n"
    "previews, ...).";

constexpr const char* Footer =
    "INPUT is read by the reader its extension names, or by its content when the extension is\n"
    "not one the library knows. OUTPUT is a PNG file whose longer side is at most SIZE pixels:\n"
    "the picture scaled down with area averaging, its aspect ratio and alpha kept, never scaled\n"
    "up. OUTPUT is written through a temporary file beside it: a failure leaves no file.\n"
    "File managers call it through share/thumbnailers/kestrova.thumbnailer as\n"
    "  kestrova-thumbnailer -s %s %i %o\n"
    "Exit status: 0 success; 1 INPUT could not be read or OUTPUT not written (the message on\n"
    "standard error); 2 wrong usage.";

}  // namespace

int main(int argc, char** argv) {
    CLI::App app(Description, "kestrova-thumbnailer");
    app.footer(Footer);
    app.set_version_flag("--version", std::string("kestrova-thumbnailer ") + kestrova::Version());
    int size = 0;
    std::string input, output;
    // CLI::Range turns 0 or any size above 65535 into a parse error, so MakeThumbnail always
    // receives a positive size.
    app.add_option("-s,--size", size, "Longest side of the thumbnail, in pixels")
        ->required()
        ->check(CLI::Range(1, 65535));
    app.add_option("INPUT", input, "Picture file to make the thumbnail of")->required();
    app.add_option("OUTPUT", output, "PNG file to write")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help, the version or the usage error and answers an exit code. For
        // --help and --version that code is 0, so they end successfully; every other parse error
        // becomes ExitUsage.
        return app.exit(e) == 0 ? 0 : ExitUsage;
    }

    try {
        // Reading and scaling raise, while writing answers a message. A write message already
        // names the output file. A read error is prefixed with the input name in the handlers
        // below.
        const std::string problem = kestrova::thumbnailer::WritePng(kestrova::thumbnailer::MakeThumbnail(input, size), output);
        if (problem.empty()) return 0;
        std::fprintf(stderr, "kestrova-thumbnailer: %s\n", problem.c_str());
    } catch (const kestrova::Error& e) {
        std::fprintf(stderr, "kestrova-thumbnailer: %s: %s\n", input.c_str(), e.what());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "kestrova-thumbnailer: %s: not enough memory\n", input.c_str());
    }
    // Reached after any failure that printed its message.
    return ExitFailure;
}
