// The Qt image plugin as Qt programs meet it: QImageReader, with QT_PLUGIN_PATH pointing at the
// build, compared pixel for pixel with what kestrova-cli convert writes.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <kestrova/Kestrova.h>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>

#include "cli/CliTestSupport.h"

namespace fs = std::filesystem;
using kestrova::test::Bytes;

namespace {

// Qt reads the variable when it first looks for plugins.
const bool PluginPathSet = setenv("QT_PLUGIN_PATH", KESTROVA_PLUGIN_PATH, 1) == 0;

std::string Lower(std::string s) {
    // Each char goes through `unsigned char` first, because `std::tolower` on a negative value
    // other than EOF is undefined.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

QByteArray FixtureBytes(const std::string& fixture) {
    const Bytes bytes = kestrova::test::ReadFile(kestrova::test::FixturePath(fixture));
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// The size is read before `read()`, so it is what the header alone tells. One test compares it
// with the decoded image's size.
QImage ReadThroughQt(const fs::path& file, QSize* headerSize = nullptr) {
    QImageReader reader(QString::fromStdString(file.string()));
    if (headerSize) *headerSize = reader.size();
    return reader.read();
}

// The picture kestrova-cli writes, as ARGB32; a null image when it cannot convert the file.
// A file whose extension the command line does not know is converted from a copy named with
// the extension its content tells.
QImage ConvertedByCommandLine(const fs::path& file, const kestrova::test::TTempDir& scratch) {
    fs::path input = file;
    const std::string probed = kestrova::ProbeFile(file);
    bool known = false;
    // `path::extension` keeps the dot, so the library's extensions get one prepended, and the
    // file's extension is lower-cased before comparing.
    for (const kestrova::FormatInfo& f : kestrova::Formats()) known |= "." + f.Extension == Lower(file.extension());
    // Only files whose extension is unknown but whose content names a format are copied. Otherwise
    // the original path is given to convert as it is.
    if (!known && !probed.empty()) {
        input = scratch / ("copy." + probed);
        // The scratch folder is reused for every file of a folder, so the copy overwrites the one
        // before.
        fs::copy_file(file, input, fs::copy_options::overwrite_existing);
    }
    const fs::path output = scratch / "converted.png";
    // Each conversion starts with no output present.
    fs::remove(output);
    if (kestrova::test::RunProgram({"convert", input.string(), output.string()}).ExitCode != 0) return {};
    const kestrova::test::TPngImage png = kestrova::test::ReadPng(output);
    // Each PNG pixel starts at (y*width + x)*channels. Three-channel pictures get alpha 255, so
    // both kinds compare as ARGB32.
    QImage image(png.Width, png.Height, QImage::Format_ARGB32);
    for (int y = 0; y < png.Height; ++y)
        for (int x = 0; x < png.Width; ++x) {
            const uint8_t* p = &png.Pixels[(size_t(y) * png.Width + x) * png.Channels];
            image.setPixel(x, y, qRgba(p[0], p[1], p[2], png.Channels == 4 ? p[3] : 255));
        }
    return image;
}

// A test folder: its name, and whether it lies in the corpus or in the fixtures.
struct TFolder {
    const char* Name;
    bool Corpus;
};

// gtest uses this to print a parameter as its folder path in failure messages.
void PrintTo(const TFolder& folder, std::ostream* out) { *out << (folder.Corpus ? "corpus/" : "fixtures/") << folder.Name; }

class QtPluginFolder : public ::testing::TestWithParam<TFolder> {};

}  // namespace

// Each sample is copied under each of its reader's extensions, and Qt must read every copy. Corpus
// samples are skipped when there is no corpus, and metafiles have no sample, but both still count
// as covered. Every extension the library lists must be in that set.
TEST(QtPlugin, QtReadsAFileOfEveryExtensionOfTheLibraryThroughItOrByItself) {
    ASSERT_TRUE(PluginPathSet);
    // A picture of each reader, copied under each of its extensions (metafiles are registered
    // only to be refused).
    const std::vector<std::pair<std::vector<std::string>, std::string>> samples = {
        {{"bmp", "rle", "dib"}, "platform/bmp24.bmp"},
        {{"ico"}, "platform/icon4.ico"},
        {{"jfif", "jpg", "jpe", "jpeg"}, "platform/colour.jpg"},
        {{"win", "vst", "vda", "tga", "icb"}, "targa/im_rgb_rle.tga"},
        {{"tiff", "tif", "fax"}, "tiff/lt_rgb_none_le.tif"},
        {{"pcx", "pcc", "scr"}, "pcx/pil_P.pcx"},
        {{"sgi", "rgba", "rgb", "bw"}, "sgi/im_rgb_rle.sgi"},
        {{"psd", "pdd"}, "psd/im_rgb8_RLE.psd"},
        {{"psb"}, "corpus:psd/pt_16bit5x5.psb"},
        {{"ppm", "pgm", "pbm"}, "ppm/im_pixel.ppm"},
        {{"cut"}, "cut/halo.cut"},
        {{"png"}, "png/pil_rgb.png"},
        {{"cel", "pic"}, "corpus:autodesk/ZIN.CEL"},
        {{"rpf", "rla"}, "corpus:rla/ginsu_rgb_nc8.rla"},
        {{"eps"}, "corpus:eps/pil_1.eps"},
        {{"pcd"}, "corpus:pcd/pil_hopper.pcd"},
        {{"psp", "pspimage"}, "corpus:psp/dv_PSP_RLE.psp"},
        {{"wmf", "emf"}, ""},
    };
    std::set<std::string> covered;
    kestrova::test::TTempDir scratch;
    for (const auto& [extensions, sample] : samples) {
        covered.insert(extensions.begin(), extensions.end());
        // "corpus:" is seven characters, which `substr(7)` strips before looking the path up.
        const bool corpus = sample.rfind("corpus:", 0) == 0;
        if (sample.empty() || (corpus && !kestrova::test::CorpusAvailable())) continue;
        const fs::path file = corpus ? kestrova::test::CorpusPath(sample.substr(7)) : kestrova::test::FixturePath(sample);
        for (const std::string& extension : extensions) {
            SCOPED_TRACE(sample + " as ." + extension);
            fs::copy_file(file, scratch / ("sample." + extension));
            EXPECT_FALSE(ReadThroughQt(scratch / ("sample." + extension)).isNull());
        }
    }
    for (const kestrova::FormatInfo& format : kestrova::Formats()) EXPECT_TRUE(covered.count(format.Extension)) << format.Extension;

    // The plugin's MIME types must appear among those Qt reports.
    const QList<QByteArray> mimeTypes = QImageReader::supportedMimeTypes();
    for (const char* type : {"image/vnd.zbrush.pcx", "image/x-tga", "image/vnd.adobe.photoshop", "image/x-paintshoppro"})
        EXPECT_TRUE(mimeTypes.contains(type)) << type;
}

// Qt and kestrova-cli must agree on which files they can read. For each file both read, the header
// size must match the image, and the Qt format must follow the picture: Indexed8, else ARGB32 with
// alpha, else RGB32. As ARGB32, Qt's pixels must equal the converted PNG's.
TEST_P(QtPluginFolder, ReadsEachPictureAsTheCommandLineConvertsIt) {
    const TFolder folder = GetParam();
    if (folder.Corpus && !kestrova::test::CorpusAvailable()) GTEST_SKIP() << "no corpus at " << KESTROVA_CORPUS;
    const fs::path root = folder.Corpus ? kestrova::test::CorpusPath(folder.Name) : kestrova::test::FixturePath(folder.Name);
    kestrova::test::TTempDir scratch;
    int read = 0;
    for (const auto& entry : fs::directory_iterator(root)) {
        const fs::path file = entry.path();
        const std::string extension = Lower(file.extension());
        // References, palettes and scripts beside the pictures are not pictures of the plugin's.
        if (file.string().ends_with(".ref.png") || extension == ".pam" || extension == ".ppm" ||
            extension == ".pal" || extension == ".sh")
            continue;
        SCOPED_TRACE(file.string());
        QSize headerSize;
        const QImage image = ReadThroughQt(file, &headerSize);
        const QImage expected = ConvertedByCommandLine(file, scratch);
        EXPECT_EQ(image.isNull(), expected.isNull()) << "Qt and the command line disagree on reading it";
        if (image.isNull() || expected.isNull()) continue;
        ++read;
        EXPECT_EQ(headerSize, image.size());
        const kestrova::Image picture = kestrova::Image::LoadFromFile(file);
        if (picture.IsIndexed()) {
            EXPECT_EQ(image.format(), QImage::Format_Indexed8);
        } else {
            EXPECT_EQ(image.format(), picture.HasAlpha() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        }
        EXPECT_EQ(image.convertToFormat(QImage::Format_ARGB32), expected);
    }
    // At least one picture per folder must read, so a folder where nothing decodes fails.
    EXPECT_GT(read, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, QtPluginFolder,
    ::testing::Values(TFolder{"pcx", false}, TFolder{"targa", false}, TFolder{"sgi", false}, TFolder{"psd", false},
                      TFolder{"tiff", false}, TFolder{"cut", false}, TFolder{"pcx", true}, TFolder{"tga", true},
                      TFolder{"sgi", true}, TFolder{"cut", true}, TFolder{"rla", true}, TFolder{"autodesk", true},
                      TFolder{"eps", true}, TFolder{"tiff", true}, TFolder{"psd", true}, TFolder{"psp", true},
                      TFolder{"pcd", true}),
    [](const ::testing::TestParamInfo<TFolder>& info) {
        // Gives test names such as fixtures_pcx and corpus_pcx, telling apart the two folders of
        // the same name.
        return std::string(info.param.Corpus ? "corpus_" : "fixtures_") + info.param.Name;
    });

TEST(QtPlugin, PicturesInMemoryAreToldByTheirSignatureOrByTheFormatNamed) {
    QByteArray pcx = FixtureBytes("pcx/pil_P.pcx");
    QBuffer byContent(&pcx);
    QImageReader pcxReader(&byContent);
    // A buffer has no file name, so Qt picks the plugin from the PCX content alone.
    EXPECT_EQ(pcxReader.format(), "pcx");
    EXPECT_EQ(pcxReader.read(), ReadThroughQt(kestrova::test::FixturePath("pcx/pil_P.pcx")));

    // Targa files carry no signature: only the format named reads them.
    QByteArray tga = FixtureBytes("targa/im_rgb_rle.tga");
    QBuffer unnamed(&tga);
    // Without a name, Qt gets nothing from the Targa bytes; named "tga", it reads them as it reads
    // the file.
    EXPECT_TRUE(QImageReader(&unnamed).read().isNull());
    QBuffer named(&tga);
    EXPECT_EQ(QImageReader(&named, "tga").read(), ReadThroughQt(kestrova::test::FixturePath("targa/im_rgb_rle.tga")));

    // The size comes from the header: a file cut after it still tells it.
    QByteArray sgi = FixtureBytes("sgi/im_rgb_rle.sgi").left(600);
    QBuffer cut(&sgi);
    // The 600 bytes that are kept are enough for the size, which must equal that of the full
    // file's image.
    EXPECT_EQ(QImageReader(&cut).size(), ReadThroughQt(kestrova::test::FixturePath("sgi/im_rgb_rle.sgi")).size());
}
