// kestrova-cli info and convert over many files, through the real program: blocks, errors,
// parallel jobs, name clashes and the output formats.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "CliTestSupport.h"

using namespace kestrova;
using kestrova::test::Bytes;
using kestrova::test::RunProgram;

namespace {

// A run-length Targa file of 4 x 3 pixels whose one packet fills the first row: it loads
// with a warning.
const Bytes CutTarga = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 3, 0, 24, 0x20, 0x83, 1, 2, 3};
// The warning text the cut Targa raises; it is expected for each such file in every command.
const std::string CutTargaWarning = "Targa file ends early; the rest of the picture is blank.";

// A 3 x 2 picture whose palette indices 0 to 3 map to (0,0,0), (9,8,7), (1,2,3) and (200,100,50);
// the PNG check below traces this mapping.
Bytes SmallPcx() { return test::PcxFile8(3, 2, {0, 1, 2, 2, 2, 3}, {0, 0, 0, 9, 8, 7, 1, 2, 3, 200, 100, 50}); }
Bytes SmallBmp() { return test::Bmp24File(2, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}); }

// Parallel jobs can finish in any order, so their line lists are compared sorted.
std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Reuses OutLines for stderr by putting the error text into the Out field of an otherwise empty
// result.
std::vector<std::string> ErrLines(const test::TRunResult& r) {
    test::TRunResult err;
    err.Out = r.Err;
    return err.OutLines();
}

// The names in a folder, sorted.
std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return Sorted(names);
}

// Builds a command line as the leading words, then the files, then the trailing options.
std::vector<std::string> Args(std::vector<std::string> head, const std::vector<std::string>& files,
                              const std::vector<std::string>& tail) {
    head.insert(head.end(), files.begin(), files.end());
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

class BatchCommand : public ::testing::Test {
protected:
    // Creates any parent folders first, so names such as "in/a.pcx" work, and returns the full
    // path.
    std::string Write(const std::string& name, const Bytes& bytes) {
        std::filesystem::create_directories((Dir / name).parent_path());
        test::WriteFile(Dir / name, bytes);
        return Dir / name;
    }
    // Builds a path inside the temporary folder without creating anything.
    std::string Path(const std::string& name) const { return Dir / name; }

    test::TTempDir Dir;
};

}  // namespace

TEST_F(BatchCommand, InfoPrintsABlockPerFileAndNamesEachUnreadableOne) {
    std::string pcx = Write("a.pcx", SmallPcx()), bmp = Write("b.bmp", SmallBmp()), tga = Write("cut.tga", CutTarga);
    std::string bad = Write("bad.pcx", Bytes{10, 5, 1}), absent = Path("absent.pcx");

    std::string expected;
    // Builds the expected output from single-file runs: each block headed "file: <path>", with a
    // blank line between blocks.
    for (const std::string& file : {pcx, bmp, tga}) {
        test::TRunResult single = RunProgram({"info", file});
        ASSERT_EQ(single.ExitCode, 0) << single.Err;
        expected += (expected.empty() ? "" : "\n") + ("file: " + file + "\n") + single.Out;
    }
    // Unreadable and absent files are mixed in between the readable ones; a failure makes the exit
    // code 1.
    test::TRunResult r = RunProgram({"info", pcx, bad, bmp, absent, tga});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Out, expected);
    // The error and warning lines appear in the order the files were given.
    EXPECT_EQ(ErrLines(r), (std::vector<std::string>{"error: " + bad + ": Stream read error",
                                                     "error: " + absent + ": Cannot open file " + absent,
                                                     "warning: " + tga + ": " + CutTargaWarning}));

    test::TRunResult good = RunProgram({"info", pcx, bmp});
    EXPECT_EQ(good.ExitCode, 0);
    EXPECT_EQ(good.Err, "");
    // Two blocks of 12 lines each plus the blank separator line: 25 lines.
    EXPECT_EQ(good.OutLines().size(), 2u * 12 + 1);
}

// Every fixture the registry reads, under names of their own, converted by one job and by two:
// the same files byte for byte and the same failures.
TEST_F(BatchCommand, ConvertingTheFixturesWithOneJobOrTwoWritesTheSameBytes) {
    std::set<std::string> extensions;
    // Each line of the formats listing begins with an extension before a tab; the last line is not
    // used.
    std::vector<std::string> registry = RunProgram({"formats"}).OutLines();
    for (size_t i = 0; i + 1 < registry.size(); ++i) extensions.insert("." + registry[i].substr(0, registry[i].find('\t')));
    std::vector<std::string> inputs;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(test::FixturePath(""))) {
        if (!entry.is_regular_file() || !extensions.count(entry.path().extension())) continue;
        std::string name = std::filesystem::relative(entry.path(), test::FixturePath("")).string();
        // Flattens the relative path into a unique name, e.g. "pcx/a.pcx" becomes "pcx_a.pcx",
        // then "pcx_a_pcx", and the extension is appended again.
        std::replace(name.begin(), name.end(), '/', '_');
        std::replace(name.begin(), name.end(), '.', '_');
        std::filesystem::copy_file(entry.path(), Path(name + entry.path().extension().string()));
        inputs.push_back(Path(name + entry.path().extension().string()));
    }
    // The fixtures must give more than 100 inputs, so that two jobs really overlap.
    ASSERT_GT(inputs.size(), 100u);

    test::TRunResult one = RunProgram(Args({"convert"}, inputs, {"-o", Path("one"), "-j", "1"}));
    test::TRunResult two = RunProgram(Args({"convert"}, inputs, {"-o", Path("two"), "-j", "2"}));
    EXPECT_EQ(one.ExitCode, two.ExitCode);
    EXPECT_EQ(Sorted(ErrLines(one)), Sorted(ErrLines(two)));
    // Neither run prints anything on stdout.
    EXPECT_EQ(one.Out + two.Out, "");

    std::vector<std::string> written = FilesIn(Path("one"));
    std::vector<std::string> errors = ErrLines(one);
    // Only error lines count; warnings are dropped, so each input is either written or named by
    // exactly one error.
    std::erase_if(errors, [](const std::string& line) { return line.rfind("error: ", 0) != 0; });
    EXPECT_EQ(written.size() + errors.size(), inputs.size()) << one.Err;
    EXPECT_EQ(FilesIn(Path("two")), written);
    // Outputs get the permissions of any new file, however the jobs' writes meet.
    test::WriteFile(Path("new-file"), Bytes{});
    // The permissions of a freshly written file are the reference for every output.
    std::filesystem::perms usual = std::filesystem::status(Path("new-file")).permissions();
    for (const std::string& name : written) {
        EXPECT_EQ(test::ReadFile(Path("one/" + name)), test::ReadFile(Path("two/" + name))) << name;
        EXPECT_EQ(std::filesystem::status(Path("two/" + name)).permissions(), usual) << name;
    }
}

TEST_F(BatchCommand, AFailedFileIsNamedAndTheOthersAreStillConverted) {
    std::vector<std::string> inputs{Write("in/a.pcx", SmallPcx()), Write("in/bad.pcx", Bytes{10, 5, 1}),
                                    Write("in/b.bmp", SmallBmp()), Path("in/absent.pcx"),
                                    Write("in/c.pcx", SmallPcx())};
    // The file c.pcx still fails at the write, while a.pcx and b.bmp are converted.
    std::filesystem::create_directories(Path("out/c.png"));  // a folder where c.png goes: the rename fails
    test::TRunResult r = RunProgram(Args({"convert"}, inputs, {"-o", Path("out"), "-j", "2"}));
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(Sorted(ErrLines(r)),
              Sorted({"error: " + inputs[1] + ": Stream read error",
                      "error: " + inputs[3] + ": Cannot open file " + inputs[3],
                      "error: " + inputs[4] + ": Cannot write " + Path("out/c.png") + ": Is a directory"}));
    // The folder that blocked c.pcx is the entry named c.png.
    EXPECT_EQ(FilesIn(Path("out")), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
    // Row 0 holds indices 0, 1, 2 and row 1 holds 2, 2, 3, mapped through the palette of SmallPcx.
    EXPECT_EQ(test::ReadPng(Path("out/a.png")).Pixels, (Bytes{0, 0, 0, 9, 8, 7, 1, 2, 3, 1, 2, 3, 1, 2, 3, 200, 100, 50}));
}

TEST_F(BatchCommand, OutputsThatWouldClashAreRefusedBeforeAnythingIsConverted) {
    std::string a = Write("a/x.pcx", SmallPcx()), b = Write("b/x.bmp", SmallBmp()), y = Write("a/y.pcx", SmallPcx());
    std::string inPlace = Write("out/p.png", test::ReadFile(Write("p.pcx", SmallPcx())));
    std::string out = Path("out"), fresh = Path("fresh");
    struct Case {
        std::vector<std::string> Args;
        std::vector<std::string> Err;
    };
    // First case: x.pcx and x.bmp both map to x.png. Second case: the same file given twice is
    // named twice.
    for (const Case& c :
         {Case{{y, a, b, "-o", fresh}, {"error: " + fresh + "/x.png would be written from 2 files: " + a + ", " + b}},
          Case{{a, y, a, "-o", fresh, "--to", "tga"},
               {"error: " + fresh + "/x.tga would be written from 2 files: " + a + ", " + a}},
          Case{{y, inPlace, "-o", out}, {"error: " + inPlace + " would be overwritten by its own output " + out + "/p.png"}}}) {
        test::TRunResult r = RunProgram(Args({"convert"}, c.Args, {}));
        EXPECT_EQ(r.ExitCode, 2) << r.Err;
        std::vector<std::string> err = c.Err;
        // Every refusal ends with this line and exit code 2, and happens before any folder or file
        // is touched.
        err.push_back("error: nothing was converted");
        EXPECT_EQ(ErrLines(r), err);
        EXPECT_FALSE(std::filesystem::exists(fresh));
        EXPECT_EQ(FilesIn(out), std::vector<std::string>{"p.png"});
    }
}

// Each --to writes the bytes the single-file form writes for that extension.
TEST_F(BatchCommand, EachTargetFormatWritesWhatTheSingleFileFormWrites) {
    std::vector<std::string> inputs{Write("Soldier 0001.pcx", SmallPcx()), Write("b.bmp", SmallBmp())};
    for (const char* to : {"png", "tga", "pam", "ppm", "PPM"}) {
        SCOPED_TRACE(to);
        // "PPM" is accepted in upper case, but the files are written with the lower-case
        // extension.
        std::string extension = to == std::string("PPM") ? "ppm" : to;
        std::filesystem::remove_all(Path("out"));
        test::TRunResult r = RunProgram(Args({"convert"}, inputs, {"-o", Path("out"), "--to", to}));
        EXPECT_EQ(r.ExitCode, 0) << r.Err;
        EXPECT_EQ(r.Out + r.Err, "");  // no progress bar off a terminal
        EXPECT_EQ(FilesIn(Path("out")),
                  (std::vector<std::string>{"Soldier 0001." + extension, "b." + extension}));
        for (const char* base : {"Soldier 0001", "b"}) {
            // The single-file form picks its format from the output name's extension.
            std::string single = Path(std::string("single.") + extension);
            std::string input = base == std::string("b") ? inputs[1] : inputs[0];
            ASSERT_EQ(RunProgram({"convert", input, single}).ExitCode, 0);
            EXPECT_EQ(test::ReadFile(Path("out/" + std::string(base) + "." + extension)), test::ReadFile(single)) << base;
        }
    }
}

TEST_F(BatchCommand, TheFolderIsCreatedWhenMissingButNotItsParent) {
    std::string input = Write("a.pcx", SmallPcx());
    test::TRunResult created = RunProgram({"convert", input, "-o", Path("new")});
    EXPECT_EQ(created.ExitCode, 0) << created.Err;
    EXPECT_TRUE(std::filesystem::exists(Path("new/a.png")));

    struct Case {
        std::string Folder;
        std::string Reason;
    };
    // A missing parent gives "No such file or directory"; an existing file in the folder's place
    // gives "File exists".
    for (const Case& c : {Case{Path("no/such"), "No such file or directory"}, Case{input, "File exists"}}) {
        test::TRunResult r = RunProgram({"convert", input, "-o", c.Folder});
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_EQ(r.Err, "error: Cannot create folder " + c.Folder + ": " + c.Reason + "\n");
    }
    // The missing parent is never created.
    EXPECT_FALSE(std::filesystem::exists(Path("no")));
}

// Warnings raised by jobs running side by side come out as whole lines, each with its file.
TEST_F(BatchCommand, WarningsOfParallelJobsAreWholeLinesNamingTheirFile) {
    std::vector<std::string> inputs, expected;
    // Eight identical cut files give the two jobs many warnings to raise at the same time.
    for (int i = 0; i < 8; ++i) {
        inputs.push_back(Write("cut" + std::to_string(i) + ".tga", CutTarga));
        expected.push_back("warning: " + inputs.back() + ": " + CutTargaWarning);
    }
    test::TRunResult r = RunProgram(Args({"convert"}, inputs, {"-o", Path("out"), "-j", "2"}));
    EXPECT_EQ(r.ExitCode, 0);
    // The lines are compared sorted because the jobs finish in any order; each must still be whole
    // and name its own file.
    EXPECT_EQ(Sorted(ErrLines(r)), Sorted(expected));
    EXPECT_EQ(FilesIn(Path("out")).size(), inputs.size());
}

// On a terminal a bar counts the files done and is erased at the end.
TEST_F(BatchCommand, TheBarIsDrawnOnlyOnATerminal) {
    // Bitmaps: the picture container reads them without the image formats' registration.
    std::vector<std::string> inputs{Write("a.bmp", SmallBmp()), Write("bad.bmp", Bytes{'B', 'M', 1})};
    // This run is the terminal case, in contrast with
    // EachTargetFormatWritesWhatTheSingleFileFormWrites, where no bar appears.
    test::TRunResult r = test::RunInProcess(Args({"convert"}, inputs, {"-o", Path("out"), "-j", "1"}), true);
    EXPECT_EQ(r.ExitCode, 1);
    // The bar has 30 cells; 1 of 2 files done fills 30 * 1 / 2 = 15 of them.
    std::string empty = "[" + std::string(30, '-') + "] 0/2 files";
    std::string half = "[" + std::string(15, '#') + std::string(15, '-') + "] 1/2 files";
    std::string full = "[" + std::string(30, '#') + "] 2/2 files, 1 failed";
    // Each redraw starts with a carriage return and ends by clearing the rest of the line. Before
    // the error line the bar is erased and then drawn again after it, and at the end it is erased
    // for good.
    EXPECT_EQ(r.Err, "\r" + empty + "\x1b[K\r" + half + "\x1b[K\r\x1b[Kerror: " + inputs[1] + ": The bitmap file is too short for its header\n\r" +
                         full + "\x1b[K\r\x1b[K");
}
