// kestrova-thumbnailer as file managers run it (no display at all), its .thumbnailer file
// against the shared MIME database with the project's MIME package added, and the desktop
// entry's types.
#include <gtest/gtest.h>

#include <QImage>
#include <QMimeDatabase>
#include <kestrova/Kestrova.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "cli/CliTestSupport.h"

namespace fs = std::filesystem;
using kestrova::test::Bytes;
using kestrova::test::TRunResult;

namespace {

// Root of the source tree, from a compile-time macro; the .thumbnailer file, the MIME package and
// the desktop entry are read from here, not from an install.
const fs::path SourceDir = KESTROVA_SOURCE_DIR;

// The value of `key` in a desktop-entry style file, split at ';'.
std::vector<std::string> EntryList(const fs::path& file, const std::string& key) {
    std::ifstream in(file);
    std::vector<std::string> items;
    for (std::string line; std::getline(in, line);) {
        // rfind at position 0 keeps only lines that start with key followed by '='. So key Mime
        // does not match MimeType=, and MimeType does not match XMimeType=.
        if (line.rfind(key + "=", 0) != 0) continue;
        std::istringstream values(line.substr(key.size() + 1));
        // Splitting at ';' and dropping empty items means a list ending in ';' gives no empty
        // type. A key that appears twice adds its values to the same list.
        for (std::string item; std::getline(values, item, ';');)
            if (!item.empty()) items.push_back(item);
    }
    // A missing file or key gives an empty list, since a failed ifstream just ends the loop.
    return items;
}

// Read fresh from the source file on each call.
std::vector<std::string> ServedTypes() { return EntryList(SourceDir / "src/thumbnailer/kestrova.thumbnailer", "MimeType"); }

TRunResult Thumbnail(const std::vector<std::string>& arguments) {
    // The tests check the result's ExitCode and Err fields.
    return kestrova::test::RunProgramAt(KESTROVA_THUMBNAILER, arguments);
}

// Fixture whose suite-wide Share folder holds a MIME database built once for all its tests, while
// each test gets its own Scratch folder.
class Thumbnailer : public ::testing::Test {
protected:
    // The system's MIME database with the project's package added in a folder of its own, as
    // installing into a prefix does; no display, as in a thumbnailer's sandbox.
    static void SetUpTestSuite() {
        // Share lives until TearDownTestSuite, so XDG_DATA_DIRS keeps pointing at a folder that
        // exists for every test of the suite.
        Share = std::make_unique<kestrova::test::TTempDir>();
        const fs::path packages = Share->Path / "mime/packages";
        fs::create_directories(packages);
        // The package goes in mime/packages under the new folder, where update-mime-database looks
        // for package sources.
        fs::copy_file(SourceDir / "src/thumbnailer/kestrova-mime.xml", packages / "kestrova.xml");
        // The path is single-quoted for the shell so spaces in it survive; output is discarded and
        // only the exit status is checked.
        const std::string update = "update-mime-database '" + (Share->Path / "mime").string() + "' >/dev/null 2>&1";
        // A nonzero status makes ASSERT return from this function here, before the environment
        // variables are changed.
        ASSERT_EQ(std::system(update.c_str()), 0) << update;
        // The new folder comes before /usr/local/share and /usr/share, so its types are found
        // first. The value replaces any earlier one, and child processes inherit it as well as
        // QMimeDatabase here.
        setenv("XDG_DATA_DIRS", (Share->Path.string() + ":/usr/local/share:/usr/share").c_str(), 1);
        // With DISPLAY and WAYLAND_DISPLAY gone, QT_QPA_PLATFORM=xcb names a platform with nothing
        // to connect to. The thumbnailer passes only if it never opens a display.
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    // Removes the folder and the database built in it after the suite's last test.
    static void TearDownTestSuite() { Share.reset(); }

    static std::unique_ptr<kestrova::test::TTempDir> Share;
    // gtest builds a new fixture object for each test, so this folder and everything written into
    // it last one test only.
    kestrova::test::TTempDir Scratch;
};
std::unique_ptr<kestrova::test::TTempDir> Thumbnailer::Share;

}  // namespace

TEST_F(Thumbnailer, ListsTypesUnderTheNamesTheDatabaseGivesThem) {
    const QMimeDatabase database;
    std::vector<std::string> types = ServedTypes();
    // The desktop entry's types join those of the .thumbnailer file and are checked by the same
    // rules.
    const std::vector<std::string> desktop = EntryList(SourceDir / "src/app/desktop/kestrova.desktop", "MimeType");
    types.insert(types.end(), desktop.begin(), desktop.end());
    // A floor of ten types, so a file whose MimeType line was not found cannot pass the loop with
    // nothing in it.
    ASSERT_GE(types.size(), 10u);
    for (const std::string& type : types) {
        // An alias resolves to the type it stands for, whose name then differs.
        const QMimeType known = database.mimeTypeForName(QString::fromStdString(type));
        EXPECT_TRUE(known.isValid()) << type;
        EXPECT_EQ(known.name().toStdString(), type);
    }
    // The Exec line is split at ';' too, and it has none, so it comes back as one item. In it, %s,
    // %i and %o stand for the size, input and output a file manager fills in.
    EXPECT_EQ(EntryList(SourceDir / "src/thumbnailer/kestrova.thumbnailer", "Exec"),
              std::vector<std::string>{"kestrova-thumbnailer -s %s %i %o"});
}

TEST_F(Thumbnailer, SamplesOfEveryServedTypeAreRecognisedAndThumbnailed) {
    struct TSample {
        const char* File;
        bool Corpus;
        const char* Type;
    };
    // Samples marked Corpus are skipped when the corpus is absent. Each sample names the type the
    // database should give that file.
    const std::vector<TSample> samples = {
        {"pcx/pil_P.pcx", false, "image/vnd.zbrush.pcx"},
        {"targa/im_rgba_rle.tga", false, "image/x-tga"},
        {"sgi/im_rgb_rle.sgi", false, "image/x-sgi"},
        {"psd/im_rgb8_RLE.psd", false, "image/vnd.adobe.photoshop"},
        {"cut/halo.cut", false, "image/x-halo-cut"},
        {"tiff/lt_rgb_none_le.tif", false, "image/tiff"},
        {"eps/pil_1.eps", true, "image/x-eps"},
        {"sgi/pil_hopper16.rgb", true, "image/x-rgb"},
        {"psp/dv_PSP_RLE.psp", true, "image/x-paintshoppro"},
        {"psp/AllButtons.pspimage", true, "image/x-paintshoppro"},
        {"rla/ginsu_rgb_nc8.rla", true, "image/x-rla"},
        {"autodesk/ZIN.CEL", true, "image/x-autodesk-cel"},
        {"pcd/pil_hopper.pcd", true, "image/x-photo-cd"},
    };
    const std::vector<std::string> served = ServedTypes();
    std::set<std::string> covered;
    const QMimeDatabase database;
    for (const TSample& sample : samples) {
        if (sample.Corpus && !kestrova::test::CorpusAvailable()) continue;
        const fs::path file = sample.Corpus ? kestrova::test::CorpusPath(sample.File) : kestrova::test::FixturePath(sample.File);
        SCOPED_TRACE(file.string());
        // The type comes from the database set up for the suite, so this checks the project's MIME
        // package as well as the file.
        EXPECT_EQ(database.mimeTypeForFile(QString::fromStdString(file.string())).name().toStdString(), sample.Type);
        EXPECT_NE(std::find(served.begin(), served.end(), sample.Type), served.end());
        covered.insert(sample.Type);
        const fs::path output = Scratch / "thumbnail.png";
        const TRunResult run = Thumbnail({"-s", "64", file.string(), output.string()});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        // A null QImage means the output is missing or is not a picture Qt can read.
        EXPECT_FALSE(QImage(QString::fromStdString(output.string())).isNull());
    }
    // Only with the corpus do the samples reach every served type, so only then must the covered
    // set equal the served set.
    if (kestrova::test::CorpusAvailable()) {
        EXPECT_EQ(covered, std::set<std::string>(served.begin(), served.end()));
    }
}

TEST_F(Thumbnailer, ArtIniTypeClaimsTheAnimatorsNamesAndNoOtherIniOrPic) {
    const QMimeDatabase database;
    const std::vector<std::pair<std::string, bool>> names = {
        {"Art.ini", true}, {"ART.INI", true}, {"artmd.ini", true}, {"settings.ini", false}, {"rules.ini", false}};
    for (const auto& [name, art] : names) {
        // Every file holds the same small INI text, so only the name decides the type. Art.ini in
        // either case and artmd.ini are claimed; other .ini names are not.
        kestrova::test::WriteFile(Scratch / name, Bytes{'[', 'S', ']', '\n'});
        const std::string type = database.mimeTypeForFile(QString::fromStdString((Scratch / name).string())).name().toStdString();
        EXPECT_EQ(type == "text/x-art-ini", art) << name << " is " << type;
    }
    // A .pic file is claimed by its Autodesk identifier alone, not by its name.
    kestrova::test::WriteFile(Scratch / "scene.pic", Bytes(64, 0x20));
    // Identifier, 2 x 1 pixels at (0, 0), 8 bits, no compression; the palette; the pixels.
    kestrova::test::ByteWriter autodesk;
    // U16LE writes 0x9119 as the bytes 0x19 then 0x91. The header comes to 2+2+2+4+1+1+20 = 32
    // bytes; with 768 palette bytes and 2 pixels the file is 802 bytes.
    autodesk.U16LE(0x9119).U16LE(2).U16LE(1).Fill(4).U8(8).U8(0).Fill(20).Fill(768).Raw({1, 2});
    kestrova::test::WriteFile(Scratch / "frame.pic", autodesk.Data);
    // scene.pic has the .pic name but 64 spaces as contents, so it must come out as some other
    // type.
    EXPECT_NE(database.mimeTypeForFile(QString::fromStdString((Scratch / "scene.pic").string())).name(),
              "image/x-autodesk-cel");
    EXPECT_EQ(database.mimeTypeForFile(QString::fromStdString((Scratch / "frame.pic").string())).name(),
              "image/x-autodesk-cel");
    // The crafted frame must also decode, not only be recognised.
    const TRunResult run = Thumbnail({"-s", "8", Scratch / "frame.pic", Scratch / "frame.png"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
}

TEST_F(Thumbnailer, ThumbnailsKeepAspectAndAlphaAndAreNeverScaledUp) {
    struct TCase {
        const char* Fixture;
        int Size;
    };
    // A size of 4096 is larger than the picture, so that thumbnail must keep the picture's own
    // size.
    for (const TCase& c : {TCase{"targa/im_rgba_rle.tga", 16}, TCase{"pcx/pil_P.pcx", 20}, TCase{"psd/im_rgb8_RLE.psd", 7},
                           TCase{"targa/im_rgba_rle.tga", 4096}, TCase{"sgi/pil_RGBA.sgi", 33}}) {
        SCOPED_TRACE(std::string(c.Fixture) + " at " + std::to_string(c.Size));
        const kestrova::Image picture = kestrova::Image::LoadFromFile(kestrova::test::FixturePath(c.Fixture));
        const fs::path output = Scratch / "thumbnail.png";
        const TRunResult run = Thumbnail({"-s", std::to_string(c.Size), kestrova::test::FixturePath(c.Fixture), output});
        ASSERT_EQ(run.ExitCode, 0) << run.Err;
        const QImage thumbnail(QString::fromStdString(output.string()));
        const int longer = std::max(picture.Width(), picture.Height());
        // For example, a 100 x 50 picture at size 16 gives a 16 x 8 thumbnail. At size 4096 the
        // longer side is min(100, 4096) = 100, so nothing is scaled up.
        EXPECT_EQ(std::max(thumbnail.width(), thumbnail.height()), std::min(longer, c.Size));
        // The shorter side is the picture's, scaled by the same factor and rounded.
        const double scale = std::min(1.0, double(c.Size) / longer);
        // Up to one pixel off the exact scaled size is allowed, so rounding either way passes; for
        // example, 33 * 0.16 = 5.28 may give 5 or 6.
        EXPECT_NEAR(thumbnail.width(), picture.Width() * scale, 1.0);
        EXPECT_NEAR(thumbnail.height(), picture.Height() * scale, 1.0);
        // Alpha must be kept where the picture has it, and must not be added where it has none.
        EXPECT_EQ(thumbnail.hasAlphaChannel(), picture.HasAlpha());
    }
}

TEST_F(Thumbnailer, DownscalingAveragesPixelsInsteadOfPickingThem) {
    // A 64 x 64 checkerboard of single black and white pixels, as a plain PBM.
    std::string pbm = "P1\n64 64\n";
    // (x + y) % 2 alternates along each row and between rows, so every pixel differs from its four
    // neighbours.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) pbm += (x + y) % 2 ? "1 " : "0 ";
    kestrova::test::WriteFile(Scratch / "board.pbm", Bytes(pbm.begin(), pbm.end()));
    const TRunResult run = Thumbnail({"-s", "16", Scratch / "board.pbm", Scratch / "board.png"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    const QImage thumbnail(QString::fromStdString((Scratch / "board.png").string()));
    // 64 to 16 is a factor of 4, so each thumbnail pixel covers 4 x 4 source pixels: 8 black and 8
    // white.
    ASSERT_EQ(thumbnail.size(), QSize(16, 16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int grey = qGray(thumbnail.pixel(x, y));
            // Averaging half black and half white gives a grey near 128. Picking one source pixel
            // would give 0 or 255, outside 96 to 160.
            ASSERT_TRUE(grey > 96 && grey < 160) << "(" << x << "," << y << ") is " << grey;
        }
}

TEST_F(Thumbnailer, UnreadableInputsFailWithAMessageAndLeaveNoFile) {
    // The first byte is not a PCX marker, so this file is expected to hold no picture rather than
    // fail to open.
    kestrova::test::WriteFile(Scratch / "empty.pcx", kestrova::test::PcxNotAPicture());
    kestrova::test::WriteFile(Scratch / "notes.txt", Bytes(100, 'x'));
    const fs::path output = Scratch / "out.png";
    // The three cases are a missing file, a .pcx file with no picture, and an extension no format
    // claims.
    const std::vector<std::pair<fs::path, std::string>> inputs = {
        {Scratch / "missing.pcx", "Cannot open file " + (Scratch / "missing.pcx").string()},
        {Scratch / "empty.pcx", (Scratch / "empty.pcx").string() + " holds no picture"},
        {Scratch / "notes.txt", "Unknown picture file extension (.txt)"},
    };
    for (const auto& [input, message] : inputs) {
        const TRunResult run = Thumbnail({"-s", "64", input, output});
        EXPECT_EQ(run.ExitCode, 1);
        // Only the first error line is compared; it starts with the program name and the input
        // path.
        EXPECT_EQ(run.ErrFirstLine(), "kestrova-thumbnailer: " + input.string() + ": " + message);
        // The same output path is reused for every input, so a file left by any failed run would
        // show here.
        EXPECT_FALSE(fs::exists(output));
    }
    // Writing into a folder that does not exist fails; the message goes on to name the path, so
    // only its start is checked.
    const TRunResult unwritable = Thumbnail({"-s", "64", kestrova::test::FixturePath("pcx/pil_P.pcx"), Scratch / "no/such/folder.png"});
    EXPECT_EQ(unwritable.ExitCode, 1);
    EXPECT_EQ(unwritable.ErrFirstLine().rfind("kestrova-thumbnailer: Cannot write ", 0), 0u) << unwritable.Err;
    // Exit code 2 rather than 1 marks bad usage: first no -s option, then a size of 0.
    EXPECT_EQ(Thumbnail({kestrova::test::FixturePath("pcx/pil_P.pcx"), output}).ExitCode, 2);
    EXPECT_EQ(Thumbnail({"-s", "0", kestrova::test::FixturePath("pcx/pil_P.pcx"), output}).ExitCode, 2);
    // Only the two inputs may remain: no out.png, and no "no" folder from the unwritable run.
    EXPECT_EQ(Scratch.Files(), (std::vector<std::string>{"empty.pcx", "notes.txt"}));
}
