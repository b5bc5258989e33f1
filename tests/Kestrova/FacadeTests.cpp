// The library's public face, used as another program would use it.
#include <gtest/gtest.h>
#include <kestrova/Kestrova.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "Platform/ReferencePicture.h"
#include "support/TestSupport.h"

using kestrova::test::Bytes;
using kestrova::test::FixturePath;
namespace fs = std::filesystem;

namespace {

// A scratch folder removed with its files.
struct TScratch {
    // The process id is part of the name, so test processes running at the same time each get
    // their own folder.
    fs::path Path = fs::temp_directory_path() / ("kestrova-facade-" + std::to_string(::getpid()));
    TScratch() { fs::create_directories(Path); }
    // remove_all also takes the files that Write created, and it runs on scope exit even when an
    // ASSERT leaves the test early.
    ~TScratch() { fs::remove_all(Path); }
    // Returns the full path so a test can hand it straight to a loader.
    fs::path Write(const std::string& name, const Bytes& bytes) const {
        kestrova::test::WriteFile(Path / name, bytes);
        return Path / name;
    }
};

// Only kestrova::Error is caught, so any other exception still fails the test. "(no error)" is the
// result when work returns normally, and tests compare against that exact text.
std::string MessageOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const kestrova::Error& e) {
        return e.what();
    }
    return "(no error)";
}

// Every pixel as the reference decode has it; colours of fully transparent pixels are not compared.
::testing::AssertionResult SameAsReference(const kestrova::Image& image, const kestrova::test::ReferencePicture& r) {
    // The size is checked first so that the pixel loop below can index rgba by the reference's
    // width and height.
    if (image.Width() != r.Width || image.Height() != r.Height)
        return ::testing::AssertionFailure() << "size " << image.Width() << "x" << image.Height();
    const Bytes rgba = image.Rgba();
    for (int y = 0; y < r.Height; ++y)
        for (int x = 0; x < r.Width; ++x) {
            // Pixels are row-major at 4 bytes each. For example, x = 2, y = 1 at width 37 starts
            // at (37 + 2) * 4 = 156.
            const uint8_t* got = &rgba[(size_t(y) * r.Width + x) * 4];
            // The first three bytes are compared with what r.At gives only where the reference
            // alpha is non-zero. A fully transparent pixel may carry any colour.
            const bool colourOff = r.Alpha(x, y) != 0 && !std::equal(got, got + 3, r.At(x, y));
            // Alpha is always compared, including on transparent pixels.
            if (got[3] != r.Alpha(x, y) || colourOff)
                return ::testing::AssertionFailure() << "pixel (" << x << "," << y << ") differs";
        }
    return ::testing::AssertionSuccess();
}

// The project's fixtures, and the corpus's sample files when it is there.
std::vector<fs::path> PictureFiles() {
    std::vector<fs::path> files;
    auto collect = [&](const fs::path& root) {
        // The walk descends into subfolders, so format folders such as pcx/ and sgi/ are all
        // collected.
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            // Reference decodes are not what is tested.
            if (entry.is_regular_file() && !name.ends_with(".ref.png") && !name.ends_with(".pam"))
                files.push_back(entry.path());
        }
    };
    collect(FixturePath(""));
    // Corpus files are added only when the corpus exists, which is why the count threshold in the
    // header test depends on CorpusAvailable.
    if (kestrova::test::CorpusAvailable()) collect(kestrova::test::CorpusPath(""));
    // Directory iteration order is unspecified, so sorting keeps the order of files, and so of
    // failure messages, the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST(Facade, ListsEveryRegisteredExtensionWithItsDescriptionAndWhetherContentTellsIt) {
    const std::vector<kestrova::FormatInfo> formats = kestrova::Formats();
    // The count and the first and last extensions fix the whole list and its order, so adding or
    // removing a format must update these numbers.
    ASSERT_EQ(formats.size(), 41u);
    EXPECT_EQ(formats.front().Extension, "bmp");
    EXPECT_EQ(formats.back().Extension, "psb");
    std::set<std::string> seen;
    for (const kestrova::FormatInfo& f : formats) {
        // set::insert returns false in .second for an extension already present, which catches
        // duplicates.
        EXPECT_TRUE(seen.insert(f.Extension).second) << f.Extension << " listed twice";
        EXPECT_FALSE(f.Description.empty()) << f.Extension;
    }
    auto find = [&](const std::string& extension) {
        return *std::find_if(formats.begin(), formats.end(), [&](const auto& f) { return f.Extension == extension; });
    };
    EXPECT_EQ(find("pcc").Description, "ZSoft Paintbrush images");
    EXPECT_EQ(find("scr").Description, "Word 5.x screen capture images");
    // Reader holds the description of the reader that handles the extension. scr has its own
    // Description but is read by the PCX reader.
    EXPECT_EQ(find("scr").Reader, "ZSoft Paintbrush images");
    EXPECT_EQ(find("dib").Reader, find("bmp").Reader);
    EXPECT_EQ(find("pic").Reader, find("cel").Reader);
    EXPECT_NE(find("pic").Reader, find("pcx").Reader);
    // Signature is true where the content alone is enough to recognise the format.
    for (const char* told : {"pcx", "scr", "psd", "psp", "tif", "fax", "sgi", "bw", "rla", "pic", "pcd", "eps", "png", "bmp"})
        EXPECT_TRUE(find(told).Signature) << told;
    // These formats have no reliable signature and can only be picked by extension or by an
    // explicit name.
    for (const char* untold : {"tga", "win", "cut", "wmf", "emf"}) EXPECT_FALSE(find(untold).Signature) << untold;
}

TEST(Facade, ProbeTellsEachFormatWithASignatureAndNoOther) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"pcx/im_palette8.pcx", "pcx"},  {"sgi/im_rgb_rle.sgi", "sgi"},   {"psd/im_rgb8_RLE.psd", "psd"},
        {"tiff/lt_rgb_none_le.tif", "tiff"}, {"png/pil_rgb.png", "png"},  {"ppm/im_grey.pgm", "pgm"},
        {"ppm/im_bitmap.pbm", "pbm"},    {"ppm/im_pixel_plain.ppm", "ppm"}, {"platform/bmp24.bmp", "bmp"},
        {"platform/colour.jpg", "jpg"},  {"platform/icon4.ico", "ico"},   {"targa/im_rgb_raw.tga", ""},
        {"cut/halo.cut", ""},            {"cut/halo.pal", ""},            {"fax/g3.strip", ""},
    };
    for (const auto& [fixture, format] : cases) {
        SCOPED_TRACE(fixture);
        const Bytes bytes = kestrova::test::ReadFile(FixturePath(fixture));
        // The probed name can differ from the extension, as with "tiff" for a .tif file. An empty
        // string means no signature matched.
        EXPECT_EQ(kestrova::Probe(bytes.data(), bytes.size()), format);
        // ProbeFile must agree with Probe on the same bytes.
        EXPECT_EQ(kestrova::ProbeFile(FixturePath(fixture)), format);
    }
    // A null pointer with length 0 gives "" instead of throwing.
    EXPECT_EQ(kestrova::Probe(nullptr, 0), "");
}

TEST(Facade, ProbeOfTheFirstBytesTakesOffsetsAgainstTheWholeLength) {
    // The first directory of this file lies past the 8 bytes given.
    const Bytes tiff = kestrova::test::ReadFile(FixturePath("tiff/lt_rgb_none_le.tif"));
    // The third argument is the whole file's length. Offsets in the 8-byte header are checked
    // against it, not against the 8 bytes given.
    EXPECT_EQ(kestrova::Probe(tiff.data(), 8, tiff.size()), "tiff");
    EXPECT_EQ(kestrova::Probe(tiff.data(), 8), "");
    // A header cut short is not there, whatever the whole length.
    const Bytes pcx = kestrova::test::ReadFile(FixturePath("pcx/im_palette8.pcx"));
    EXPECT_EQ(kestrova::Probe(pcx.data(), 128, pcx.size()), "pcx");
    // 128 bytes are needed for the PCX header here; 100 is refused even though the whole length
    // covers the header.
    EXPECT_EQ(kestrova::Probe(pcx.data(), 100, pcx.size()), "");
}

TEST(Facade, CorpusFilesAreToldByTheirFolder) {
    // KESTROVA_CORPUS is the corpus location the build supplies; the test is skipped, not failed,
    // when it is absent.
    if (!kestrova::test::CorpusAvailable()) GTEST_SKIP() << "no corpus at " << KESTROVA_CORPUS;
    const std::vector<std::pair<const char*, std::set<std::string>>> folders = {
        {"psp", {"psp"}}, {"rla", {"rla"}}, {"autodesk", {"cel"}}, {"pcd", {"pcd"}}, {"eps", {"eps"}},
        {"sgi", {"sgi"}}, {"psd", {"psd"}}, {"tiff", {"tiff"}}, {"pnm", {"pbm", "pgm", "ppm"}}};
    for (const auto& [folder, formats] : folders) {
        for (const auto& entry : fs::directory_iterator(kestrova::test::CorpusPath(folder))) {
            // Reference decodes sit next to the samples and are PNGs, so they must not be probed
            // as members of the folder's format.
            if (entry.path().string().ends_with(".ref.png")) continue;
            const std::string probed = kestrova::ProbeFile(entry.path());
            // Damaged and malformed samples may carry no signature; none may look like another format.
            if (!probed.empty()) {
                EXPECT_TRUE(formats.count(probed)) << entry.path() << " probed as " << probed;
            }
        }
    }
}

TEST(Facade, PicturesDecodeAsTheirReferencesFromFilesAndFromMemory) {
    for (const char* name : {"targa/im_rgba_rle", "targa/im_palette_rle", "targa/pil_L_rle", "ppm/im_grey",
                             "sgi/im_rgba_rle", "psd/im_rgb8_RLE"}) {
        SCOPED_TRACE(name);
        // Each name is a fixture stem; its .pam file is the reference decode.
        const kestrova::test::ReferencePicture reference = kestrova::test::ReadPam(std::string(name) + ".pam");
        fs::path file;
        // The picture is the sibling with the same stem whose extension is not .pam. A name such
        // as "x.ref.png" has the stem "x.ref" and so never matches.
        for (const auto& entry : fs::directory_iterator(FixturePath(name).parent_path()))
            if (entry.path().stem() == FixturePath(name).filename() && entry.path().extension() != ".pam")
                file = entry.path();
        const kestrova::Image fromFile = kestrova::Image::LoadFromFile(file);
        EXPECT_TRUE(SameAsReference(fromFile, reference));
        const Bytes bytes = kestrova::test::ReadFile(file);
        const kestrova::Image fromMemory =
            kestrova::Image::LoadFromMemory(bytes.data(), bytes.size(), file.extension().string().substr(1));
        // The memory load is compared with the file load, which was itself already checked against
        // the reference.
        EXPECT_EQ(fromMemory.Rgba(), fromFile.Rgba());
    }
}

TEST(Facade, IndexedPicturesGiveTheirIndexesAndAPaletteEveryIndexFindsAnEntryIn) {
    for (const char* fixture : {"pcx/pil_1.pcx", "pcx/pil_P.pcx", "targa/im_palette_raw.tga"}) {
        SCOPED_TRACE(fixture);
        const kestrova::Image image = kestrova::Image::LoadFromFile(FixturePath(fixture));
        ASSERT_TRUE(image.IsIndexed());
        const std::vector<kestrova::Color> palette = image.Palette();
        // The palette lengths that these 1-, 4- and 8-bit fixtures are expected to give.
        EXPECT_TRUE(palette.size() == 2 || palette.size() == 16 || palette.size() == 256) << palette.size();
        const Bytes indexes = image.Indexes(), rgba = image.Rgba();
        // Indexes holds one byte per pixel and Rgba four, so the sizes differ by exactly 4.
        ASSERT_EQ(indexes.size() * 4, rgba.size());
        for (size_t i = 0; i < indexes.size(); ++i) {
            // An index of 255 or less must still fall inside the palette, whatever its length.
            ASSERT_LT(indexes[i], palette.size());
            const kestrova::Color& c = palette[indexes[i]];
            // Each expanded pixel must be exactly the palette entry its index names.
            ASSERT_EQ(kestrova::Color({rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]}), c) << i;
        }
        // A stride wider than the row leaves the bytes between rows alone.
        Bytes padded(size_t(image.Width() + 3) * image.Height(), 0xEE);
        image.CopyIndexes(padded.data(), image.Width() + 3);
        // Index Width is the first of the three padding bytes after row 0.
        EXPECT_EQ(padded[image.Width()], 0xEE);
        EXPECT_TRUE(std::equal(indexes.begin(), indexes.begin() + image.Width(), padded.begin()));
    }
    const kestrova::Image rgb = kestrova::Image::LoadFromFile(FixturePath("targa/im_rgb_raw.tga"));
    EXPECT_FALSE(rgb.HasAlpha());
    EXPECT_TRUE(kestrova::Image::LoadFromFile(FixturePath("targa/im_rgba_raw.tga")).HasAlpha());
    EXPECT_FALSE(rgb.IsIndexed());
    // A direct-colour image gives an empty Palette, but Indexes throws instead of returning
    // nothing.
    EXPECT_TRUE(rgb.Palette().empty());
    EXPECT_THROW(rgb.Indexes(), kestrova::Error);
}

TEST(Facade, FilesWithAnExtensionTheLibraryDoesNotKnowAreReadByTheirContent) {
    TScratch scratch;
    // ".dat" is no registered extension, so the loader falls back to the content and finds the SGI
    // signature.
    const fs::path file = scratch.Write("picture.dat", kestrova::test::ReadFile(FixturePath("sgi/im_rgb_rle.sgi")));
    const kestrova::Image image = kestrova::Image::LoadFromFile(file);
    EXPECT_EQ(image.Format(), "sgi");
    EXPECT_EQ(image.Rgba(), kestrova::Image::LoadFromFile(FixturePath("sgi/im_rgb_rle.sgi")).Rgba());
    // The format named outright wins over the extension.
    const fs::path named = scratch.Write("named.pcx", kestrova::test::ReadFile(FixturePath("targa/im_rgb_raw.tga")));
    // TGA content saved as .pcx loads as tga because the named format overrides the extension. The
    // upper-case name is accepted too.
    EXPECT_EQ(kestrova::Image::LoadFromFile(named, "TGA").Format(), "tga");
}

TEST(Facade, FailuresCarryTheLibrarysMessages) {
    TScratch scratch;
    const fs::path missing = scratch.Path / "missing.pcx";
    // The .txt extension is refused by name before any of the content is looked at.
    const fs::path text = scratch.Write("notes.txt", Bytes(200, 'x'));
    // Two hundred zero bytes with a known extension give a message that starts with the file's
    // path.
    const fs::path empty = scratch.Write("empty.pcx", Bytes(200, 0));
    const Bytes garbage(300, 0x77);
    // Only the first 40 bytes are passed below, so decoding runs out of data and gives "Stream
    // read error".
    const Bytes pngStart = kestrova::test::ReadFile(FixturePath("png/pil_rgb.png"));
    const std::vector<std::pair<std::string, std::function<void()>>> cases = {
        {"Cannot open file " + missing.string(), [&] { kestrova::Image::LoadFromFile(missing); }},
        {"Unknown picture file extension (.txt)", [&] { kestrova::Image::LoadFromFile(text); }},
        {empty.string() + " holds no picture", [&] { kestrova::Image::LoadFromFile(empty); }},
        {"Cannot tell the picture's format from its content",
         [&] { kestrova::Image::LoadFromMemory(garbage.data(), garbage.size()); }},
        {"Unknown picture file extension (.xyz)",
         [&] { kestrova::Image::LoadFromMemory(garbage.data(), garbage.size(), "xyz"); }},
        {"Stream read error", [&] { kestrova::Image::LoadFromMemory(pngStart.data(), 40, "png"); }},
        {"Cannot open file " + missing.string(), [&] { kestrova::ProbeFile(missing); }},
    };
    // Each case must throw kestrova::Error with exactly its message. "(no error)" or another text
    // fails the case.
    for (const auto& [message, work] : cases) EXPECT_EQ(MessageOf(work), message);
}

TEST(Facade, HeadersGiveTheSizeTheDecodeHasWithoutThePixels) {
    int compared = 0;
    for (const fs::path& file : PictureFiles()) {
        std::optional<kestrova::Image> image;
        try {
            // The optional lets the image be built inside the try and used after it, since Image
            // is created only by a load.
            image.emplace(kestrova::Image::LoadFromFile(file));
        } catch (const kestrova::Error&) {
            // Files that fail to load are skipped, as are companion files such as halo.pal.
            continue;  // not a picture the library reads whole
        }
        SCOPED_TRACE(file.string() + " as " + image->Format());
        const Bytes bytes = kestrova::test::ReadFile(file);
        // The format is passed explicitly, so this checks the header reader of the format the
        // decode used, not the prober.
        const kestrova::ImageHeader header = kestrova::Image::ReadHeader(bytes.data(), bytes.size(), image->Format());
        EXPECT_EQ(header.Format, image->Format());
        EXPECT_EQ(header.Width, image->Width());
        EXPECT_EQ(header.Height, image->Height());
        ++compared;
    }
    // The fixtures alone hold over a hundred pictures, with the corpus over two hundred.
    EXPECT_GT(compared, kestrova::test::CorpusAvailable() ? 200 : 100);
    // The header alone is enough: an SGI file cut after its header still tells its size.
    const Bytes sgi = kestrova::test::ReadFile(FixturePath("sgi/im_rgb_raw.sgi"));
    // No format is given, so ReadHeader must also probe the content from these 600 bytes.
    const kestrova::ImageHeader header = kestrova::Image::ReadHeader(sgi.data(), 600);
    EXPECT_EQ(header.Format, "sgi");
    EXPECT_EQ(header.Width, kestrova::Image::LoadFromMemory(sgi.data(), sgi.size()).Width());
}

// 37 x 23 of RGB: rows of 112 bytes, 2576 bytes of pixels.
TEST(Facade, ThePictureLimitHoldsEveryLoadOfTheProcess) {
    // The default limit is 2^30 bytes.
    EXPECT_EQ(kestrova::MaxPixelBytes(), uint64_t{1} << 30);
    // A limit of zero is refused with an Error.
    EXPECT_EQ(MessageOf([] { kestrova::SetMaxPixelBytes(0); }), "The picture memory limit must be more than 0 bytes");
    const Bytes png = kestrova::test::ReadFile(FixturePath("png/pil_rgb.png"));
    auto load = [&] { kestrova::Image::LoadFromMemory(png.data(), png.size()); };
    // One byte under the 2576 the picture needs is refused; exactly 2576 fits, so the limit is
    // inclusive.
    kestrova::SetMaxPixelBytes(2575);
    const std::string refused = MessageOf(load);
    kestrova::SetMaxPixelBytes(2576);
    const std::string fits = MessageOf(load);
    // The limit is process-wide, so the default is restored before the checks and later tests
    // still see it.
    kestrova::SetMaxPixelBytes(uint64_t{1} << 30);
    EXPECT_EQ(refused, "Picture too large: 37 x 23 pixels would need more than 2575 bytes");
    EXPECT_EQ(fits, "(no error)");
}

// KESTROVA_TEST_VERSION is supplied by the build, so Version() is checked against the project's
// own version string.
TEST(Facade, VersionIsTheProjects) { EXPECT_STREQ(kestrova::Version(), KESTROVA_TEST_VERSION); }
