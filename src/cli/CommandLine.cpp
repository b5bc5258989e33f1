#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "Commands.h"
#include "FormMain/ActionTable.h"
#include "Writers/ActionExport.h"
#include "Writers/ImageWriters.h"
#include "Platform/MessageBox.h"
#include "Progress.h"

namespace kestrova::cli {
namespace {

constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

constexpr const char* InfoFooter =
    "Prints, in this order: class, width, height, scheme, bits-per-sample, samples-per-pixel,\n"
    "bits-per-pixel, compression, gamma, pixel-format, palette-entries. The image class is\n"
    "chosen by FILE's extension as picture loading does; scheme, compression and\n"
    "pixel-format are member names of ColorScheme, CompressionKind and BitmapFormat.\n"
    "The platform's own classes (TBitmap, TIcon, TJPEGImage) keep no properties record;\n"
    "for them the fields come from the decoded bitmap: scheme Indexed for Indexed1/4/8,\n"
    "BGR for Rgb15, Rgb16, Rgb24 and DeviceDependent, BGRA for Rgb32; bits-per-sample 0\n"
    "for Rgb16 (5-6-5 samples); compression Unspecified; gamma 1.";

constexpr const char* ConvertFooter =
    "OUT's extension chooses the format: .png (8 bits per channel, RGB, or RGBA for Rgb32\n"
    "bitmaps), .pam (P7, MAXVAL 255, TUPLTYPE RGB or RGB_ALPHA), .ppm (P6, alpha dropped),\n"
    ".tga (run-length encoded Targa, top row first: 8 bits with a colour map for indexed\n"
    "bitmaps, else 16, 24 or 32 bits as the picture holds its pixels).\n"
    "Indexed pixels go through the palette (black beyond it); 5- and 6-bit channels widen\n"
    "by bit replication. OUT is written through a temporary file: a failure leaves nothing.";

constexpr const char* BenchFooter =
    "Reads FILE into memory once and decodes it N times from memory into one picture object\n"
    "of the class its extension names. Prints decode-ms-median, decode-ms-min and\n"
    "megapixels-per-s (from the median).";

constexpr const char* FormatsFooter =
    "One line per entry of the picture registry, in order: extension, description and class,\n"
    "separated by tabs. The last line is the open-dialog filter string.";

constexpr const char* SequencesFooter =
    "Runs the animator's handlers with a headless window whose Panel1 is 390 x 191: \"Load Art.ini\"\n"
    "with ART_INI, \"Load PCX\" with FRAME_FILE, the pick of --action (a caption of the action\n"
    "table, any letter case; ignored while the action selector is disabled), then N timer ticks\n"
    "while the timer is on. Prints, as things happen: box \"CAPTION\" \"TEXT\", error \"TEXT\",\n"
    "status PANEL \"TEXT\", range FIRST LAST; after \"Load PCX\" the 22 lines slot INDEX CAPTION\n"
    "START COUNT THIRD; after each command state timer=on|off action=... magnify=... loadpcx=...;\n"
    "per tick: tick K FRAME found|missing|failed \"STATUS\" WIDTHxHEIGHT LEFT,TOP. Quoted texts\n"
    "escape \\r, \\n, \\\" and \\\\. Exit status 0 when the commands ran, 2 for wrong usage.";

constexpr const char* LintFooter =
    "Checks each unit of FOLDER (every base name B of a file \"B NNNN.pcx\": one space, four or\n"
    "more digits, the extension in any letter case), or only the --unit names, as the window\n"
    "loads it: \"Load Art.ini\" with ART_INI, then \"Load PCX\" with a frame of the unit. Each\n"
    "action's loop (FirstFrame up to LastFrame) is matched against the listed frames, and every\n"
    "frame file of the unit is decoded once. Errors: resolution (a box or error of \"Load PCX\"),\n"
    "no-frames, missing-frame, case-mismatch, unreadable-frame; warnings: huge-range (a loop of\n"
    "more than 10000 frames), size-mismatch, palette-mismatch, unused-frame. Prints a line per\n"
    "unit and an indented line per problem, or with --json one JSON document. Exit status 0 when\n"
    "no unit has an error, 1 when one has or ART_INI or FOLDER cannot be read, 2 wrong usage.";

constexpr const char* ExportFooter =
    "Runs \"Load Art.ini\" with ART_INI and \"Load PCX\" with FRAME_FILE as the window does, picks\n"
    "--action and exports one loop of it from FirstFrame as the window shows it: each frame\n"
    "magnified in crisp blocks, centred on a canvas as large as the loop's largest frame and\n"
    "filled with the frame's top-left colour; a frame that is not listed is the Missing Frame\n"
    "placeholder, with a warning on stderr. OUT's extension chooses the format: .gif (animated,\n"
    "looping forever, the delay stored in centiseconds; 8-bit frames keep their palettes, frames\n"
    "of more than 256 colours are quantised), .webp (animated, lossless), .png (a sprite sheet in\n"
    "rows of --columns cells, with OUT less its extension plus .json telling where each frame\n"
    "lies). OUT is written through a temporary file: a failure leaves nothing. Exit status 0\n"
    "written; 1 a frame could not be decoded or OUT written; 2 wrong usage, an unknown action or\n"
    "a loop of more than 10000 frames.";

constexpr const char* ExitFooter =
    "Exit status: 0 success; 1 the file could not be decoded or written, or held no picture\n"
    "(message on stderr starting with \"error: \"); 2 wrong usage. When stderr is a terminal,\n"
    "long decodes show their stage and percentage there; library warnings are printed on\n"
    "stderr as \"warning: \" lines.";

struct TArguments {
    std::string File;
    std::string Output;
    int Repeat = 20;
    TSequencesOptions Sequences;
    TLintOptions Lint;
    TExportOptions Export;
};

const CLI::Validator ActionCaption(
    [](std::string& name) -> std::string {
        return FindActionByCaption(name) >= 0 ? "" : "unknown action: " + name;
    },
    "NAME");

const CLI::Validator ExportExtension(
    [](std::string& name) -> std::string {
        return ExportFormatForFileName(name) ? "" : "OUT must end in .gif, .webp or .png: " + name;
    },
    "OUT.gif|OUT.webp|OUT.png");

const CLI::Validator OutputExtension(
    [](std::string& name) -> std::string {
        return OutputFormatForFileName(name) ? "" : "OUT must end in .png, .pam, .ppm or .tga: " + name;
    },
    "OUT.png|OUT.pam|OUT.ppm|OUT.tga");

void DefineCommands(CLI::App& app, TArguments& arguments) {
    CLI::App* info = app.add_subcommand("info", "Print the properties of a decoded picture");
    info->add_option("FILE", arguments.File, "Picture file")->required();
    info->footer(InfoFooter);

    CLI::App* convert = app.add_subcommand("convert", "Decode a picture and write it as PNG, PAM, PPM or Targa");
    convert->add_option("FILE", arguments.File, "Picture file")->required();
    convert->add_option("OUT", arguments.Output, "Output file")->required()->check(OutputExtension);
    convert->footer(ConvertFooter);

    CLI::App* bench = app.add_subcommand("bench", "Time the decoding of a picture");
    bench->add_option("FILE", arguments.File, "Picture file")->required();
    bench->add_option("--repeat", arguments.Repeat, "Number of decodes (default 20)")
        ->type_name("N")
        ->check(CLI::Range(1, 1000000));
    bench->footer(BenchFooter);

    CLI::App* formats = app.add_subcommand("formats", "List the registered picture formats");
    formats->footer(FormatsFooter);

    CLI::App* sequences = app.add_subcommand("sequences", "Play a unit's actions headless and print what happens");
    TSequencesOptions& seq = arguments.Sequences;
    sequences->add_option("ART_INI", seq.ArtIni, "Art.ini file")->required();
    sequences->add_option("FRAME_FILE", seq.FrameFile, "Any frame file of the unit")->required();
    sequences->add_option_function<std::string>(
                  "--action", [&seq](const std::string& name) { seq.Action = FindActionByCaption(name); },
                  "Action to pick (a caption such as Walk)")
        ->check(ActionCaption);
    sequences->add_option("--ticks", seq.Ticks, "Timer ticks (default 0)")->type_name("N")->check(CLI::NonNegativeNumber);
    sequences->add_option("--magnify", seq.Magnify, "Magnification 1, 2 or 4 (default 1)")
        ->check(CLI::IsMember({1, 2, 4}));
    sequences->footer(SequencesFooter);

    CLI::App* lint = app.add_subcommand("lint", "Check every unit of a folder against an Art.ini");
    TLintOptions& check = arguments.Lint;
    lint->add_option("ART_INI", check.ArtIni, "Art.ini file")->required();
    lint->add_option("FOLDER", check.Folder, "Folder of frame files")->required();
    lint->add_option("--unit", check.Units, "Check only this unit (repeatable)")->type_name("NAME");
    lint->add_flag("--json", check.Json, "Print one JSON document");
    lint->footer(LintFooter);

    CLI::App* exportCommand = app.add_subcommand("export", "Export an action as an animated GIF or WebP or a sprite sheet");
    TExportOptions& out = arguments.Export;
    exportCommand->add_option("ART_INI", out.ArtIni, "Art.ini file")->required();
    exportCommand->add_option("FRAME_FILE", out.FrameFile, "Any frame file of the unit")->required();
    exportCommand->add_option("--action", out.Action, "Action to export (a caption such as Walk)")
        ->required()
        ->check(ActionCaption);
    exportCommand->add_option("-o", out.Output, "Output file")->required()->type_name("OUT")->check(ExportExtension);
    exportCommand->add_option("--magnify", out.Magnify, "Magnification 1, 2 or 4 (default 1)")
        ->check(CLI::IsMember({1, 2, 4}));
    exportCommand->add_option("--delay", out.Delay, "Milliseconds per frame (default 100)")
        ->type_name("MS")
        ->check(CLI::Range(MinExportDelay, MaxExportDelay));
    exportCommand->add_option("--columns", out.Columns, "Sprite sheet cells per row (default: one row)")
        ->type_name("N")
        ->check(CLI::Range(1, INT32_MAX));
    exportCommand->footer(ExportFooter);
}

int RunSelected(const CLI::App& app, const TArguments& arguments, TCommandContext& context) {
    const std::string command = app.get_subcommands().front()->get_name();
    if (command == "lint") return RunLint(arguments.Lint, context);
    if (command == "export") RunExport(arguments.Export, context);
    if (command == "info") RunInfo(arguments.File, context);
    if (command == "convert") RunConvert(arguments.File, arguments.Output, context);
    if (command == "bench") RunBench(arguments.File, arguments.Repeat, context);
    if (command == "formats") RunFormats(context);
    if (command == "sequences") RunSequences(arguments.Sequences, context);
    return ExitSuccess;
}

// Prints library warnings on stderr for as long as a command runs.
class TWarningPrinter {
public:
    TWarningPrinter(std::ostream& err, TProgressDisplay& progress)
        : Previous(SetMessageBoxHook([&err, &progress](const std::string&, const std::string& text, MessageBoxKind) {
              progress.Clear();
              err << "warning: " << text << std::endl;
          })) {}
    ~TWarningPrinter() { SetMessageBoxHook(std::move(Previous)); }
    TWarningPrinter(const TWarningPrinter&) = delete;
    TWarningPrinter& operator=(const TWarningPrinter&) = delete;

private:
    MessageBoxHook Previous;
};

}  // namespace

int RunCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool errIsTerminal) {
    CLI::App app("Reads pictures through Kestrova's image library.", "kestrova-cli");
    app.set_version_flag("--version", std::string("kestrova-cli ") + KESTROVA_CLI_VERSION);
    app.require_subcommand(1);
    app.footer(ExitFooter);
    app.failure_message([](const CLI::App* failed, const CLI::Error& e) {
        return "error: " + std::string(e.what()) + "\n" + failed->help();
    });
    TArguments arguments;
    DefineCommands(app, arguments);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e, out, err) == 0 ? ExitSuccess : ExitUsage;
    }

    TProgressDisplay progress(err, errIsTerminal);
    TWarningPrinter warnings(err, progress);
    TCommandContext context{out, err, progress};
    int status = ExitSuccess;
    try {
        status = RunSelected(app, arguments, context);
    } catch (const EActionRequest& e) {
        progress.Clear();
        err << "error: " << e.what() << std::endl;
        return ExitUsage;
    } catch (const std::bad_alloc&) {
        progress.Clear();
        err << "error: not enough memory" << std::endl;
        return ExitFailure;
    } catch (const std::exception& e) {
        progress.Clear();
        err << "error: " << e.what() << std::endl;
        return ExitFailure;
    }
    out.flush();
    return status;
}

}  // namespace kestrova::cli
