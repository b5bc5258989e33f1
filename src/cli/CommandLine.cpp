/*
 * Parses kestrova-cli's command line with CLI11 into one TArguments record and runs the chosen
 * subcommand. DefineCommands binds every option to a field of that record; RunCommandLine parses
 * and turns parse errors into exit statuses. Only after a successful parse does it set up the
 * optional picture memory limit, the progress display and the warning printer. RunSelected then
 * dispatches on the subcommand's name, and any exception escaping a command becomes one "error:"
 * line on err and a status.
 */
#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdint>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "FormMain/ActionTable.h"
#include "Writers/ActionExport.h"
#include "Writers/ImageWriters.h"
#include "Platform/Bitmap.h"
#include "Platform/MessageBox.h"
#include "Progress.h"
#include "WarningCapture.h"

namespace kestrova::cli {
namespace {

// The footers are help text only: CLI11 prints each one under its command's help, and after a
// parse error too, since failure_message appends the failed command's help.
constexpr const char* InfoFooter =
    "Synopsis:\n"
    "  kestrova-cli info FILE\n"
    "  kestrova-cli info FILE...\n"
    "\n"
    "Description:\n"
    "  Prints, in this order: class, width, height, scheme, bits-per-sample, samples-per-pixel,\n"
    "  bits-per-pixel, compression, gamma, pixel-format, palette-entries. The image class is\n"
    "  chosen by FILE's extension as picture loading does; scheme, compression and\n"
    "  pixel-format are member names of ColorScheme, CompressionKind and BitmapFormat.\n"
    "  The platform's own classes (TBitmap, TIcon, TJPEGImage) keep no properties record;\n"
    "  for them the fields come from the decoded bitmap: scheme Indexed for Indexed1/4/8,\n"
    "  BGR for Rgb15, Rgb16, Rgb24 and DeviceDependent, BGRA for Rgb32; bits-per-sample 0\n"
    "  for Rgb16 (5-6-5 samples); compression Unspecified; gamma 1.\n"
    "  With more than one FILE, each file's lines form a block led by \"file: FILE\", the blocks\n"
    "  separated by a blank line. A FILE that cannot be decoded gets \"error: FILE: message\" on\n"
    "  stderr and no block, and the others are still printed; library warnings read\n"
    "  \"warning: FILE: text\".\n"
    "\n"
    "Exit status:\n"
    "  0 every FILE was decoded; 1 a FILE could not be decoded or held no picture (once all\n"
    "  were tried); 2 wrong usage.\n"
    "\n"
    "Examples:\n"
    "  kestrova-cli info \"build/demo/Soldier 0000.pcx\"\n"
    "  kestrova-cli info build/demo/*.pcx";

constexpr const char* ConvertFooter =
    "Synopsis:\n"
    "  kestrova-cli convert IN OUT\n"
    "  kestrova-cli convert FILE... -o DIR [--to png|tga|pam|ppm] [-j N]\n"
    "\n"
    "Description:\n"
    "  The first form decodes IN and writes OUT. OUT's extension chooses the format: .png (8 bits\n"
    "  per channel, RGB, or RGBA for Rgb32 bitmaps), .pam (P7, MAXVAL 255, TUPLTYPE RGB or\n"
    "  RGB_ALPHA), .ppm (P6, alpha dropped), .tga (run-length encoded Targa, top row first: 8 bits\n"
    "  with a colour map for indexed bitmaps, else 16, 24 or 32 bits as the picture holds its\n"
    "  pixels). Indexed pixels go through the palette (black beyond it); 5- and 6-bit channels\n"
    "  widen by bit replication. OUT is written through a temporary file: a failure leaves nothing.\n"
    "\n"
    "  The second form writes each FILE into DIR under its base name with the extension of --to\n"
    "  (default png), in the same way: \"units/Soldier 0001.pcx\" becomes \"DIR/Soldier 0001.png\".\n"
    "  N files (default: one per processor) are converted at a time, each by a job of its own;\n"
    "  files already in DIR are replaced. DIR is created when it is missing (its parent must\n"
    "  exist). Before converting anything, the command refuses FILEs that would write one output\n"
    "  (two FILEs of one base name, such as a/x.pcx and b/x.tga) and a FILE that its own output\n"
    "  would replace, naming them. A FILE that fails is named as \"error: FILE: message\" and the\n"
    "  others are still converted; library warnings are printed as \"warning: FILE: text\", each\n"
    "  line whole. When stderr is a terminal, a bar there counts the files done.\n"
    "\n"
    "Exit status:\n"
    "  0 every file was written; 1 a file could not be decoded or written, or DIR could not be\n"
    "  created; 2 wrong usage, or outputs that clash (nothing converted).\n"
    "\n"
    "Examples:\n"
    "  kestrova-cli convert \"build/demo/Soldier 0000.pcx\" soldier.tga\n"
    "  kestrova-cli convert build/demo/*.pcx -o frames\n"
    "  kestrova-cli convert scans/*.tif -o out --to pam -j 2";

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

// CLI11 writes into these fields during parse, so the record must outlive app.parse; afterwards
// only the fields of the chosen subcommand hold what the user gave.
struct TArguments {
    // Empty unless --max-memory is given; then no TPictureLimitScope is made and the current limit
    // stays.
    std::optional<uint64_t> MaxMemory;
    std::string File;
    // Shared by info and convert; exactly one subcommand is accepted, so they never both fill it.
    std::vector<std::string> Files;
    std::string Folder;
    // Becomes an extension for OutputFormatForFileName by a leading dot: "tga" is looked up as
    // ".tga".
    std::string To = "png";
    // 0 stands for "-j not given"; the Range check keeps any given value within 1 to 65536.
    unsigned Jobs = 0;
    int Repeat = 20;
    TSequencesOptions Sequences;
    TLintOptions Lint;
    TExportOptions Export;
};

// An empty answer is CLI11's sign that the value is accepted; any other text becomes the error
// shown. A caption passes when FindActionByCaption answers a non-negative index.
const CLI::Validator ActionCaption(
    [](std::string& name) -> std::string {
        return FindActionByCaption(name) >= 0 ? "" : "unknown action: " + name;
    },
    "NAME");

// ExportFormatForFileName answers an empty optional for any other extension, which turns into the
// message.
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

// A size of memory: decimal digits, then optionally K, M or G (powers of 1024, either case),
// which "iB" or "B" may follow: 1048576, 1024K, 1M and 1MiB are the same. Answers the reason
// when the text is no such size, is 0 or does not fit in 64 bits.
std::string ParseMemorySize(const std::string& text, uint64_t& bytes) {
    const std::string usage = "SIZE must be a number of bytes, optionally with K, M or G (such as 256M): " + text;
    size_t end = 0;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    // No leading digit, as in "", "M", "-1" or " 1M", means no size at all.
    if (end == 0) return usage;
    unsigned shift = 0;
    std::string unit = text.substr(end);
    // Upper-casing lets "mib", "MiB" and "MIB" read the same.
    for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A lone "B" means plain bytes, leaving shift at 0: "5B" is 5.
    if (!unit.empty() && unit != "B") {
        const std::string units = "KMG";
        const size_t which = units.find(unit[0]);
        const std::string rest = unit.substr(1);
        // After the letter only nothing, "B" or "IB" may follow, so "1K", "1KB" and "1KiB" are all
        // 1024, while "1KX" or "12X" is refused.
        if (which == std::string::npos || !(rest.empty() || rest == "B" || rest == "IB")) return usage;
        // K, M and G sit at 0, 1 and 2 in "KMG", giving shifts of 10, 20 and 30: "1MiB" is 1 << 20
        // = 1048576.
        shift = 10 * static_cast<unsigned>(which + 1);
    }
    uint64_t value = 0;
    for (size_t i = 0; i < end; ++i) {
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        // Refuses before multiplying, so value * 10 + digit never passes UINT64_MAX.
        if (value > (UINT64_MAX - digit) / 10) return "SIZE does not fit in 64 bits: " + text;
        value = value * 10 + digit;
    }
    // Ensures the shift loses no bits: with G, values above UINT64_MAX >> 30 = 17179869183 are
    // refused.
    if (value > (UINT64_MAX >> shift)) return "SIZE does not fit in 64 bits: " + text;
    // Checked after the overflow tests, so "0G" reads as "must be more than 0".
    if (value == 0) return "SIZE must be more than 0: " + text;
    bytes = value << shift;
    return "";
}

// Without -o, convert takes exactly IN and OUT, OUT naming its format by its extension.
void CheckInOut(std::vector<std::string>& files, const CLI::Option& folder) {
    // With -o, any number of files is fine; RunConvertFiles handles them.
    if (folder.count()) return;
    // "convert a.pcx" ends here with OUT required, and "convert a b c" at the next line; both are
    // parse errors and exit with the usage status.
    if (files.size() < 2) throw CLI::RequiredError("OUT");
    if (files.size() > 2) throw CLI::ValidationError("FILE", "more than two files need -o DIR");
    // Calling the validator directly gives its message: empty when OUT ends in one of the four
    // extensions.
    std::string reason = OutputExtension(files[1]);
    if (!reason.empty()) throw CLI::ValidationError("OUT", reason);
}

void DefineCommands(CLI::App& app, TArguments& arguments) {
    // The check below runs ParseMemorySize on the text first and rejects what it refuses, so by
    // the time this callback runs the parse succeeds and its answer can be ignored.
    app.add_option_function<std::string>(
           "--max-memory",
           [&arguments](const std::string& text) {
               uint64_t bytes = 0;
               ParseMemorySize(text, bytes);
               arguments.MaxMemory = bytes;
           },
           "Pixel memory one picture may take, for any command: bytes, or with K, M or G "
           "(powers of 1024) such as 256M or 2G (default 1G); a file needing more is refused")
        ->type_name("SIZE")
        ->check(CLI::Validator(
            [](std::string& text) {
                uint64_t bytes = 0;
                return ParseMemorySize(text, bytes);
            },
            ""));

    CLI::App* info = app.add_subcommand("info", "Print the properties of decoded pictures");
    info->add_option("FILE", arguments.Files, "Picture files")->required();
    info->footer(InfoFooter);

    CLI::App* convert = app.add_subcommand("convert", "Decode pictures and write them as PNG, PAM, PPM or Targa");
    convert->add_option("FILE", arguments.Files, "Picture files; without -o, IN and OUT")->required();
    // Kept as a pointer because --to and -j need it and the convert callback asks it whether -o
    // came.
    CLI::Option* folder = convert->add_option("-o", arguments.Folder, "Folder to write into")->type_name("DIR");
    convert->add_option("--to", arguments.To, "Format of the files written into DIR (default png)")
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"png", "tga", "pam", "ppm"}, CLI::ignore_case))
        ->needs(folder);
    convert->add_option("-j", arguments.Jobs, "Files converted at a time (default: one per processor)")
        ->type_name("N")
        ->check(CLI::Range(1u, 65536u))
        ->needs(folder);
    // Runs once convert's options are parsed, so CheckInOut sees the final file list; its CLI11
    // errors reach the parse-error handler like any other.
    convert->callback([&files = arguments.Files, folder] { CheckInOut(files, *folder); });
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
    // Sequences keeps the action's index, while export keeps the caption text; ActionCaption has
    // already refused unknown names, so the index is never negative here.
    sequences->add_option_function<std::string>(
                  "--action", [&seq](const std::string& name) { seq.Action = FindActionByCaption(name); },
                  "Action to pick (a caption such as Walk)")
        ->check(ActionCaption);
    // Negative tick counts are refused; 0 runs the commands without any tick.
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

TConvertFilesOptions ConvertFilesOptions(const TArguments& arguments) {
    std::optional<OutputFormat> format = OutputFormatForFileName("." + arguments.To);
    // Png is used only when the lookup answers no format for the given name.
    return {arguments.Files, arguments.Folder, format.value_or(OutputFormat::Png), arguments.Jobs};
}

int RunSelected(const CLI::App& app, const TArguments& arguments, TCommandContext& context) {
    // Exactly one subcommand is required, so front() is the one that was given.
    const std::string command = app.get_subcommands().front()->get_name();
    // Lint and info with several files return their own statuses, and convert with -o does too;
    // the other commands fall through the remaining name tests to ExitSuccess, failing only by
    // throwing.
    if (command == "lint") return RunLint(arguments.Lint, context);
    if (command == "export") RunExport(arguments.Export, context);
    if (command == "info") {
        // One FILE goes to RunInfo, printing without the "file:" block; several go to
        // RunInfoFiles.
        if (arguments.Files.size() > 1) return RunInfoFiles(arguments.Files, context);
        RunInfo(arguments.Files.front(), context);
    }
    if (command == "convert") {
        if (app.get_subcommand("convert")->count("-o")) return RunConvertFiles(ConvertFilesOptions(arguments), context);
        // Both files exist here: CheckInOut required exactly two without -o.
        RunConvert(arguments.Files[0], arguments.Files[1], context);
    }
    if (command == "bench") RunBench(arguments.File, arguments.Repeat, context);
    if (command == "formats") RunFormats(context);
    if (command == "sequences") RunSequences(arguments.Sequences, context);
    return ExitSuccess;
}

// Prints library warnings on stderr for as long as a command runs, but those that a
// TWarningCapture of the calling thread takes. The hook may be called from several threads at
// once: each line is printed whole under `lines`.
class TWarningPrinter {
public:
    // SetMessageBoxHook hands back the hook it replaces; Previous keeps it for the destructor. The
    // lambda holds references to err, progress and lines, so those must outlive this printer.
    // Caption and kind are ignored: every message box becomes a warning line.
    TWarningPrinter(std::ostream& err, TProgressDisplay& progress, std::mutex& lines)
        : Previous(SetMessageBoxHook([&err, &progress, &lines](const std::string&, const std::string& text, MessageBoxKind) {
              // A message a TWarningCapture of this thread takes is left to it and not printed.
              if (TWarningCapture::Take(text)) return;
              std::lock_guard lock(lines);
              // Clears the progress bar first so a warning never lands in the middle of it.
              progress.Clear();
              err << "warning: " << text << std::endl;
          })) {}
    ~TWarningPrinter() { SetMessageBoxHook(std::move(Previous)); }
    // A copy would be a second object restoring the hook in its destructor.
    TWarningPrinter(const TWarningPrinter&) = delete;
    TWarningPrinter& operator=(const TWarningPrinter&) = delete;

private:
    MessageBoxHook Previous;
};

}  // namespace

int RunCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool errIsTerminal) {
    CLI::App app("Reads pictures through Kestrova's image library.", "kestrova-cli");
    app.set_version_flag("--version", std::string("kestrova-cli ") + KESTROVA_CLI_VERSION);
    // Exactly one subcommand: none, or a second, is a usage error.
    app.require_subcommand(1);
    app.footer(ExitFooter);
    // Error text first, then the help of the command that failed to parse.
    app.failure_message([](const CLI::App* failed, const CLI::Error& e) {
        return "error: " + std::string(e.what()) + "\n" + failed->help();
    });
    TArguments arguments;
    DefineCommands(app, arguments);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version requests come here too; app.exit prints them on out and answers 0,
        // which becomes ExitSuccess, and every other parse error is ExitUsage.
        return app.exit(e, out, err) == 0 ? ExitSuccess : ExitUsage;
    }

    // For this run only: a caller running the command line in its own process keeps its limit.
    std::optional<TPictureLimitScope> pictureLimit;
    // The scope lives until this function returns, so the limit covers the whole command.
    if (arguments.MaxMemory) pictureLimit.emplace(*arguments.MaxMemory);
    TProgressDisplay progress(err, errIsTerminal);
    // One mutex for err, shared by the warning hook and the commands through the context, so lines
    // from parallel jobs never interleave.
    std::mutex errLines;
    // Declared after the streams, progress and mutex it refers to, so it is destroyed first and
    // restores the previous hook while they still exist.
    TWarningPrinter warnings(err, progress, errLines);
    TCommandContext context{out, err, progress, errLines, errIsTerminal};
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
    // Flushed on the normal path, so all of a command's output is written before the status is
    // returned.
    out.flush();
    return status;
}

}  // namespace kestrova::cli
