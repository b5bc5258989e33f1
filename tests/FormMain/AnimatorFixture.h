#pragma once
// A TFrmMain on a FakeView, created as the window creates it, with a scratch folder for the
// Art.ini text and the frame files of each test.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FakeView.h"
#include "FormMain/FrmMain.h"
#include "GraphicFormats/FileFormatList.h"
#include "support/PcxBuilder.h"
#include "support/TestSupport.h"

namespace kestrova::test {

// An 8-bit run-length PCX frame whose pixels all have the colour `rgb`.
inline Bytes SolidPcxFrame(int width, int height, Rgb rgb) {
    PcxHeader header;
    header.Layout(1, 8, width, height);
    const Bytes rows = PcxRows(header, [](int, int, int) { return 1u; });
    return Concat({header.Build(), PcxRle(rows), PcxPaletteBlock({Rgb{0, 0, 0}, rgb})});
}

class Animator {
public:
    Animator() : Folder(MakeFolder()) { Form.FormCreate(); }
    ~Animator() { std::filesystem::remove_all(Folder); }
    Animator(const Animator&) = delete;
    Animator& operator=(const Animator&) = delete;

    static std::filesystem::path MakeFolder() {
        static int serial = 0;
        std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("kestrova-animator-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        return dir;
    }

    // "Load Art.ini" with a file holding `text`.
    void LoadIni(const std::string& text) {
        const std::filesystem::path path = Folder / "Art.ini";
        WriteFile(path, Bytes(text.begin(), text.end()));
        View.IniAnswers.push_back(path.string());
        Form.LoadIni1Click();
    }
    // "Load PCX" choosing `name` in the scratch folder (the file need not exist).
    void LoadPcx(const std::string& name) {
        View.PictureAnswers.push_back((Folder / name).string());
        Form.Open1Click();
    }
    void AddFrames(const std::string& base, int first, int count, int width = 8, int height = 6) {
        for (int i = first; i < first + count; ++i)
            WriteFile(Folder / (base + " " + TFrmMain::FrameNumberText(static_cast<uint32_t>(i)) + ".pcx"),
                      SolidPcxFrame(width, height, Rgb{static_cast<uint8_t>(i), 20, 30}));
    }
    void Touch(const std::string& name) { WriteFile(Folder / name, Bytes{1, 2, 3}); }
    // Runs `n` ticks and answers the frame number each one showed.
    std::vector<uint32_t> Ticks(int n) {
        std::vector<uint32_t> frames;
        for (int i = 0; i < n; ++i) {
            Form.frametimerTimer();
            frames.push_back(Form.State().CurrentFrame);
        }
        return frames;
    }

    TImageFormatsScope Formats;
    std::filesystem::path Folder;
    FakeView View;
    TFrmMain Form{View};
};

}  // namespace kestrova::test

namespace kestrova::test {

class AnimatorTest : public ::testing::Test, public Animator {};

}  // namespace kestrova::test
