#pragma once
// The playback toolbar: Play/Pause (Space), Step back (Left), Step forward (Right), Restart
// range (Home), the speed selector in milliseconds per frame and the frame indicator
// ("12  [8-15]"). The actions carry window-wide shortcuts; the window adds them to its menu.
#include <QStyle>
#include <QToolBar>
#include <array>

class QAction;
class QComboBox;
class QLabel;

namespace kestrova::app {

class PlaybackToolBar : public QToolBar {
public:
    static constexpr std::array<int, 6> FrameIntervals{25, 50, 100, 200, 400, 1000};  // ms
    static constexpr int DefaultFrameInterval = 100;

    explicit PlaybackToolBar(QWidget* parent = nullptr);

    QAction* PlayPause() const { return PlayPauseAction; }
    QAction* StepBack() const { return StepBackAction; }
    QAction* StepForward() const { return StepForwardAction; }
    QAction* Restart() const { return RestartAction; }
    QComboBox* Speed() const { return SpeedBox; }
    QLabel* FrameIndicator() const { return Indicator; }
    // The selected speed.
    int FrameInterval() const;

    // `active`: playing or paused, so the actions act; Play/Pause offers "Play" unless playing.
    void ShowPlayback(bool active, bool paused, const QString& indicator);

private:
    QAction* AddPlaybackAction(QStyle::StandardPixmap icon, const QString& text, Qt::Key key);
    void ShowPlayPause(bool playing);

    QAction* PlayPauseAction = nullptr;
    QAction* StepBackAction = nullptr;
    QAction* StepForwardAction = nullptr;
    QAction* RestartAction = nullptr;
    QComboBox* SpeedBox = nullptr;
    QLabel* Indicator = nullptr;
};

}  // namespace kestrova::app
