#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>

#include "AppTestSupport.h"
#include "MessageBoxes.h"
#include "Platform/MessageBox.h"

namespace kestrova::app {
namespace {

TEST(MessageBoxTest, CarriageReturnsBreakLines) {
    EXPECT_EQ(BoxText("a\r\rb"), "a\n\nb");
    EXPECT_EQ(BoxText("a\r\nb\nc\r"), "a\nb\nc\n");
    EXPECT_EQ(BoxText("Error: Sequence [X] Missing\r\rPlaying All Frames"),
              "Error: Sequence [X] Missing\n\nPlaying All Frames");
}

TEST(MessageBoxTest, TheHookShowsQtBoxesWithTheKindsIcon) {
    InstallMessageBoxHook();
    test::BoxWatcher watcher;
    ShowMessageBox("Caption", "plain");
    ShowMessageBox("Careful", "warned", MessageBoxKind::Warning);
    ShowMessageBox("Broken", "failed", MessageBoxKind::Error);
    SetMessageBoxHook(nullptr);
    ASSERT_EQ(watcher.Boxes.size(), 3u);
    EXPECT_EQ(watcher.Boxes[0].Caption, "Caption");
    EXPECT_EQ(watcher.Boxes[0].Icon, QMessageBox::NoIcon);
    EXPECT_EQ(watcher.Boxes[1].Icon, QMessageBox::Warning);
    EXPECT_EQ(watcher.Boxes[2].Text, "failed");
    EXPECT_EQ(watcher.Boxes[2].Icon, QMessageBox::Critical);
}

// A failing frame on every tick opens a further error box from inside the open one; the
// nesting stops at MaxOpenErrorBoxes and every box is closed again in the end.
TEST(MessageBoxTest, NestedErrorBoxesAreCapped) {
    test::BoxWatcher watcher(30);
    int deepest = 0;
    int triesAtTheCap = 0;
    QTimer failing;
    failing.setInterval(5);
    // Posted, as the window posts its ticks, so that the timer fires inside the open boxes.
    // It goes on until boxes were asked for a while at the cap (or ten seconds have passed),
    // so that a busy machine, which runs the ticks slowly, still reaches the cap.
    QObject::connect(
        &failing, &QTimer::timeout, &failing,
        [&deepest, &triesAtTheCap, &failing] {
            deepest = std::max(deepest, OpenErrorBoxes());
            if (OpenErrorBoxes() >= MaxOpenErrorBoxes && ++triesAtTheCap >= 20) failing.stop();
            ShowDefaultErrorBox("Cannot load image.");
        },
        Qt::QueuedConnection);
    failing.start();
    QTimer::singleShot(10000, &failing, &QTimer::stop);
    while (failing.isActive()) test::RunEvents(50);
    while (OpenErrorBoxes() > 0) test::RunEvents(50);
    EXPECT_EQ(deepest, MaxOpenErrorBoxes);
    EXPECT_GE(watcher.Boxes.size(), static_cast<size_t>(MaxOpenErrorBoxes));
    EXPECT_EQ(watcher.Boxes.front().Caption, "Kestrova");
}

}  // namespace
}  // namespace kestrova::app
