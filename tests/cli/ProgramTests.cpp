// kestrova-cli as other programs see it: exit status, stdout lines, stderr's first line and
// the bytes it writes, on small files written for each test.
#include <gtest/gtest.h>

#include <filesystem>

#include "CliTestSupport.h"
#include "GraphicFormats/FileFormatList.h"
#include "Platform/Bitmap.h"
#include "Platform/Picture.h"

using namespace kestrova;
using kestrova::test::Bytes;
using kestrova::test::RunProgram;

// `rfind(prefix, 0)` only tries a match starting at offset 0, so comparing its result with 0 tests
// "begins with". The same check is used for every prefix in these tests.
TEST(Program, HelpAndVersionSucceedOnStdout) {
    test::TRunResult version = RunProgram({"--version"});
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_EQ(version.Out.rfind("kestrova-cli ", 0), 0u) << version.Out;
    // The top-level `--help` and each subcommand's `--help` must all exit 0, print the usage text
    // on stdout and leave stderr empty.
    for (std::vector<std::string> args : {std::vector<std::string>{"--help"}, {"info", "--help"},
                                          {"convert", "--help"}, {"bench", "--help"}, {"formats", "--help"}}) {
        test::TRunResult r = RunProgram(args);
        EXPECT_EQ(r.ExitCode, 0) << args[0];
        EXPECT_NE(r.Out.find("Usage: kestrova-cli"), std::string::npos) << r.Out;
        EXPECT_EQ(r.Err, "");
    }
}

// Exit status 2 is wrong usage. The cases are: no command, an unknown command, missing operands,
// and an output type the command refuses (.gif, `--to gif`/`tga`). Also: `-j` with a single
// output, `-j 0`, a `--repeat` of 0 or a non-number, and an unknown option. Each must leave stdout
// empty, start stderr with "error: " and print the usage text there.
TEST(Program, WrongUsageIsExitStatusTwoWithTheUsageOnStderr) {
    for (std::vector<std::string> args : {std::vector<std::string>{}, {"paint"}, {"info"}, {"info", "a", "--to", "png"},
                                          {"convert", "a.pcx"}, {"convert", "a.pcx", "b.gif"},
                                          {"convert", "a.pcx", "b.png", "c.png"}, {"convert", "-o", "d"},
                                          {"convert", "a.pcx", "b.png", "--to", "tga"}, {"convert", "a.pcx", "b.png", "-j", "2"},
                                          {"convert", "a.pcx", "-o", "d", "--to", "gif"},
                                          {"convert", "a.pcx", "-o", "d", "-j", "0"},
                                          {"bench", "a.pcx", "--repeat", "0"}, {"bench", "a.pcx", "--repeat", "x"},
                                          {"formats", "--bogus"}}) {
        // The arguments joined with spaces only label a failing case.
        std::string joined;
        for (const std::string& a : args) joined += a + " ";
        test::TRunResult r = RunProgram(args);
        EXPECT_EQ(r.ExitCode, 2) << joined;
        EXPECT_EQ(r.Out, "") << joined;
        EXPECT_EQ(r.ErrFirstLine().rfind("error: ", 0), 0u) << joined << r.Err;
        EXPECT_NE(r.Err.find("Usage: kestrova-cli"), std::string::npos) << joined << r.Err;
    }
}

// The expected output is built from the same registry the program reads. It has one tab-separated
// line per entry (extension, description, graphic class name), and the filter string comes last.
TEST(Program, FormatsListsTheRegistryThenTheFilter) {
    TImageFormatsScope formats;
    const PictureFormatRegistry& registry = PictureFormatRegistry::Instance();
    std::vector<std::string> expected;
    for (const TPictureFormatEntry& e : registry.Entries())
        expected.push_back(e.Extension + "\t" + e.Description + "\t" + std::string(e.GraphicClass->Name));
    expected.push_back(registry.FilterString());

    test::TRunResult r = RunProgram({"formats"});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(r.OutLines(), expected);
    // The size is asserted before indexing. The first entry must be the metafile one, so the
    // registry's order is part of what is checked.
    ASSERT_GT(expected.size(), 7u);
    EXPECT_EQ(expected[0], "wmf\tMetafiles\tTMetafile");
    EXPECT_EQ(expected.back().rfind("All (*.", 0), 0u);
}

TEST(Program, FilesThatCannotBeDecodedAreExitStatusOneAndWriteNothing) {
    test::TTempDir dir;
    test::WriteFile(dir / "empty.pcx", test::PcxNotAPicture());
    test::WriteFile(dir / "short.pcx", Bytes{10, 5, 1});
    test::WriteFile(dir / "notes.txt", Bytes{'h', 'i'});
    struct Case {
        std::string File;
        std::string Message;
    };
    for (const Case& c : {Case{dir / "empty.pcx", "the file holds no picture"},
                          Case{dir / "short.pcx", "Stream read error"},
                          Case{dir / "notes.txt", "Unknown picture file extension (.txt)"},
                          Case{dir / "absent.pcx", "Cannot open file " + (dir / "absent.pcx").string()}}) {
        for (std::vector<std::string> args : {std::vector<std::string>{"info", c.File},
                                              {"convert", c.File, dir / "out.png"},
                                              {"bench", c.File, "--repeat", "1"}}) {
            test::TRunResult r = RunProgram(args);
            EXPECT_EQ(r.ExitCode, 1) << args[0] << " " << c.File;
            EXPECT_EQ(r.Out, "");
            EXPECT_EQ(r.ErrFirstLine(), "error: " + c.File + ": " + c.Message) << args[0];
        }
    }
    // Only the three inputs remain: no failed convert leaves out.png behind, and the absent file
    // is never created.
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"empty.pcx", "notes.txt", "short.pcx"}));
}

namespace {

// A 3 x 2 8-bit PCX: indexes 0 1 2 / 2 2 200, palette entry i = (i, 2i, 255 - i).
Bytes SmallPcx() {
    Bytes palette;
    for (int i = 0; i < 256; ++i) {
        palette.push_back(static_cast<uint8_t>(i));
        palette.push_back(static_cast<uint8_t>(2 * i));
        palette.push_back(static_cast<uint8_t>(255 - i));
    }
    // The palette is 256 entries of three bytes, 768 in all, as `PcxFile8` takes it.
    return test::PcxFile8(3, 2, {0, 1, 2, 2, 2, 200}, palette);
}

// These are the RGB bytes of `SmallPcx`, row by row. The first row, indexes 0 1 2, gives (0,0,255)
// (1,2,254) (2,4,253). The second row, indexes 2 2 200, gives (2,4,253) twice, then (200,144,55):
// 2*200 = 400 wraps to 144 in a `uint8_t`, and 255-200 = 55.
const Bytes SmallPcxRgb{0, 0, 255, 1, 2, 254, 2, 4, 253, 2, 4, 253, 2, 4, 253, 200, 144, 55};

}  // namespace

TEST(Program, PcxInfoConvertAndBench) {
    test::TTempDir dir;
    // The name holds a space and an upper-case extension, so the extension must be matched without
    // regard to case and the path must reach the program as one argument.
    test::WriteFile(dir / "Soldier 0001.PCX", SmallPcx());
    std::string file = dir / "Soldier 0001.PCX";

    // info prints eleven "key: value" lines in a fixed order, compared whole here.
    test::TRunResult info = RunProgram({"info", file});
    ASSERT_EQ(info.ExitCode, 0) << info.Err;
    EXPECT_EQ(info.Err, "");
    EXPECT_EQ(info.OutLines(), (std::vector<std::string>{
                                   "class: TPCXGraphic", "width: 3", "height: 2", "scheme: Indexed",
                                   "bits-per-sample: 8", "samples-per-pixel: 1", "bits-per-pixel: 8",
                                   "compression: RunLength", "gamma: 1", "pixel-format: Indexed8",
                                   "palette-entries: 256"}));

    // convert chooses the writer from the output name's extension and prints nothing on success.
    for (const char* name : {"out.png", "out.pam", "out.ppm"}) {
        test::TRunResult r = RunProgram({"convert", file, dir / name});
        EXPECT_EQ(r.ExitCode, 0) << name << r.Err;
        EXPECT_EQ(r.Out + r.Err, "");
    }
    // The PNG is compared by its decoded pixels. PPM and PAM are compared byte for byte: their
    // text header followed by the 18 RGB bytes with no padding.
    EXPECT_EQ(test::ReadPng(dir / "out.png").Pixels, SmallPcxRgb);
    std::string ppmHeader = "P6\n3 2\n255\n";
    Bytes ppm(ppmHeader.begin(), ppmHeader.end());
    ppm.insert(ppm.end(), SmallPcxRgb.begin(), SmallPcxRgb.end());
    EXPECT_EQ(test::ReadFile(dir / "out.ppm"), ppm);
    std::string pamHeader = "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n";
    Bytes pam(pamHeader.begin(), pamHeader.end());
    pam.insert(pam.end(), SmallPcxRgb.begin(), SmallPcxRgb.end());
    EXPECT_EQ(test::ReadFile(dir / "out.pam"), pam);

    // Timings vary from run to run, so only the line count and each line's prefix are checked.
    test::TRunResult bench = RunProgram({"bench", file, "--repeat", "3"});
    EXPECT_EQ(bench.ExitCode, 0) << bench.Err;
    ASSERT_EQ(bench.OutLines().size(), 3u);
    EXPECT_EQ(bench.OutLines()[0].rfind("decode-ms-median: ", 0), 0u);
    EXPECT_EQ(bench.OutLines()[1].rfind("decode-ms-min: ", 0), 0u);
    EXPECT_EQ(bench.OutLines()[2].rfind("megapixels-per-s: ", 0), 0u);
}

// A 24-bit BMP is decoded by `TBitmap` itself, which reports "compression: Unspecified".
TEST(Program, BmpGoesToTheBitmapClass) {
    test::TTempDir dir;
    Bytes rgb{255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    test::WriteFile(dir / "p.bmp", test::Bmp24File(3, 2, rgb));
    test::TRunResult info = RunProgram({"info", dir / "p.bmp"});
    ASSERT_EQ(info.ExitCode, 0) << info.Err;
    std::vector<std::string> lines = info.OutLines();
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0], "class: TBitmap");
    EXPECT_EQ(lines[1], "width: 3");
    EXPECT_EQ(lines[2], "height: 2");
    EXPECT_EQ(lines[7], "compression: Unspecified");
    EXPECT_EQ(lines[8], "gamma: 1");

    test::TRunResult convert = RunProgram({"convert", dir / "p.bmp", dir / "p.png"});
    ASSERT_EQ(convert.ExitCode, 0) << convert.Err;
    test::TPngImage png = test::ReadPng(dir / "p.png");
    // The PNG may be written with or without alpha. Dividing by the channel count must give 6
    // pixels either way, and only the first three channels of each pixel, at a stride of
    // `png.Channels`, are compared with the source.
    ASSERT_EQ(png.Channels == 4 ? png.Pixels.size() / 4 : png.Pixels.size() / 3, 6u);
    for (size_t i = 0; i < 6; ++i)
        for (size_t c = 0; c < 3; ++c) EXPECT_EQ(png.Pixels[i * png.Channels + c], rgb[i * 3 + c]) << i;
}

// --max-memory holds every command to its limit: a picture past it fails as any file that
// cannot be decoded does. The run in this process leaves the process's limit as it was.
TEST(Program, MaxMemoryHoldsEveryCommandToTheLimit) {
    test::TTempDir dir;
    const std::string file = dir / "p.bmp";
    // 256*256*3 = 196608 bytes, exactly 192 KiB. So "192K", "192kib", "192KB" and "196608" all
    // name the same limit: suffixes ignore case, and K, KiB and KB each mean 1024 here. Otherwise
    // "192KB" (192000) would refuse this picture.
    test::WriteFile(file, test::Bmp24File(256, 256, Bytes(256 * 256 * 3, 7)));  // 192 KiB of pixels
    for (const char* size : {"192K", "192kib", "192KB", "196608", "1G"}) {
        test::TRunResult r = RunProgram({"--max-memory", size, "info", file});
        EXPECT_EQ(r.ExitCode, 0) << size << r.Err;
    }
    // At 191K = 195584 bytes the same picture is refused. The message gives the dimensions and the
    // limit.
    const std::string refused = "error: " + file + ": Picture too large: 256 x 256 pixels would need more than 191 KiB";
    for (std::vector<std::string> args : {std::vector<std::string>{"info", file},
                                          {"convert", file, dir / "p.png"},
                                          {"convert", file, "-o", dir / "out", "-j", "2"},
                                          {"bench", file, "--repeat", "1"}}) {
        // The global option goes before the command, so after this insertion `args[2]` is the
        // command name used in failure messages.
        args.insert(args.begin(), {"--max-memory", "191K"});
        test::TRunResult r = RunProgram(args);
        EXPECT_EQ(r.ExitCode, 1) << args[2];
        EXPECT_EQ(r.Out, "") << args[2];
        EXPECT_EQ(r.ErrFirstLine(), refused) << args[2];
    }
    // The refused single-file convert leaves no output file.
    EXPECT_FALSE(std::filesystem::exists(dir / "p.png"));

    TImageFormatsScope formats;
    // `RunInProcess` runs the command inside the test process. The check after it shows the
    // command puts `TBitmap`'s pixel limit back to its default when done.
    EXPECT_EQ(test::RunInProcess({"--max-memory", "191K", "info", file}).ErrFirstLine(), refused);
    EXPECT_EQ(TBitmap::MaxPixelBytes(), TBitmap::DefaultMaxPixelBytes);
    EXPECT_NE(RunProgram({"--help"}).Out.find("--max-memory SIZE"), std::string::npos);
}

// Each of these is wrong usage: zero, empty, a bare suffix, an unknown or doubled suffix, a
// fraction, a negative number, and the T suffix. Two values overflow: 18446744073709551616 is
// 2^64, one past the largest 64-bit value, and 17179869184G is 2^34 * 2^30 = 2^64 bytes, which
// overflows only once the suffix multiplies it.
TEST(Program, MaxMemoryOfNoSizeOrNoneOrTooMuchIsWrongUsage) {
    for (const char* size : {"0", "0K", "", "K", "12X", "1.5G", "-1", "1T", "2GG", "18446744073709551616",
                             "17179869184G"}) {
        test::TRunResult r = RunProgram({"--max-memory", size, "formats"});
        EXPECT_EQ(r.ExitCode, 2) << size;
        EXPECT_EQ(r.Out, "") << size;
        EXPECT_EQ(r.ErrFirstLine().rfind("error: ", 0), 0u) << size << r.Err;
        EXPECT_NE(r.Err.find("Usage: kestrova-cli"), std::string::npos) << size << r.Err;
    }
    // `--max-memory` with no value at all is wrong usage too.
    EXPECT_EQ(RunProgram({"--max-memory"}).ExitCode, 2);
}
