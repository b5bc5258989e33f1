#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include <exception>
#include <new>
#include <string>

#include "Commands.h"
#include "FormMain/ActionTable.h"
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
};

const CLI::Validator ActionCaption(
    [](std::string& name) -> std::string {
        return FindActionByCaption(name) >= 0 ? "" : "unknown action: " + name;
    },
    "NAME");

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
}

void RunSelected(const CLI::App& app, const TArguments& arguments, TCommandContext& context) {
    const std::string command = app.get_subcommands().front()->get_name();
    if (command == "info") RunInfo(arguments.File, context);
    if (command == "convert") RunConvert(arguments.File, arguments.Output, context);
    if (command == "bench") RunBench(arguments.File, arguments.Repeat, context);
    if (command == "formats") RunFormats(context);
    if (command == "sequences") RunSequences(arguments.Sequences, context);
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
    try {
        RunSelected(app, arguments, context);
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
    return ExitSuccess;
}

}  // namespace kestrova::cli
