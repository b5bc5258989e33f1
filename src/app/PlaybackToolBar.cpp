/*
 * Builds a fixed toolbar of four playback actions, a speed selector and a frame indicator. The
 * state shown is set from outside: ShowPlayback sets the actions' enabled state, the Play/Pause
 * face and the indicator text in one call. FrameInterval reads the speed from the selected item's
 * data, not from its text.
 */
#include "PlaybackToolBar.h"

#include <QAction>
#include <QComboBox>
#include <QKeySequence>
#include <QLabel>
#include <QStyle>

namespace kestrova::app {
namespace {

// Builds a tooltip such as "Play (Space)" from the action's text and its shortcut in the
// platform's notation.
QString WithShortcut(const QAction* action) {
    return action->text() + QStringLiteral(" (") + action->shortcut().toString(QKeySequence::NativeText) +
           QStringLiteral(")");
}

}  // namespace

PlaybackToolBar::PlaybackToolBar(QWidget* parent) : QToolBar(QStringLiteral("Playback"), parent) {
    setObjectName(QStringLiteral("PlaybackToolBar"));
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(16, 16));

    PlayPauseAction = AddPlaybackAction(QStyle::SP_MediaPlay, QStringLiteral("Play"), Qt::Key_Space);
    StepBackAction = AddPlaybackAction(QStyle::SP_MediaSeekBackward, QStringLiteral("Step back"), Qt::Key_Left);
    StepForwardAction = AddPlaybackAction(QStyle::SP_MediaSeekForward, QStringLiteral("Step forward"), Qt::Key_Right);
    RestartAction = AddPlaybackAction(QStyle::SP_MediaSkipBackward, QStringLiteral("Restart range"), Qt::Key_Home);
    addSeparator();

    SpeedBox = new QComboBox;
    SpeedBox->setToolTip(QStringLiteral("Speed: milliseconds per frame"));
    // Each item's data holds its interval as an int, which FrameInterval reads back.
    for (int ms : FrameIntervals) SpeedBox->addItem(QStringLiteral("%1 ms").arg(ms), ms);
    // DefaultFrameInterval, 100, is among FrameIntervals, so findData selects the "100 ms" item.
    SpeedBox->setCurrentIndex(SpeedBox->findData(DefaultFrameInterval));
    addWidget(SpeedBox);
    addSeparator();

    Indicator = new QLabel;
    Indicator->setTextFormat(Qt::PlainText);
    Indicator->setToolTip(QStringLiteral("Frame  [range]"));
    Indicator->setContentsMargins(4, 0, 4, 0);
    // Room for common frame numbers, so that the toolbar does not shift on every tick.
    Indicator->setMinimumWidth(Indicator->fontMetrics().horizontalAdvance(QStringLiteral("8888  [8888-8888]")) + 8);
    addWidget(Indicator);
    // Starts inactive: all four actions disabled, "Play" shown and an empty indicator.
    ShowPlayback(false, false, QString());
}

QAction* PlaybackToolBar::AddPlaybackAction(QStyle::StandardPixmap icon, const QString& text, Qt::Key key) {
    QAction* action = addAction(style()->standardIcon(icon), text);
    action->setShortcut(QKeySequence(key));
    action->setToolTip(WithShortcut(action));
    return action;
}

int PlaybackToolBar::FrameInterval() const { return SpeedBox->currentData().toInt(); }

void PlaybackToolBar::ShowPlayback(bool active, bool paused, const QString& indicator) {
    for (QAction* a : {PlayPauseAction, StepBackAction, StepForwardAction, RestartAction}) a->setEnabled(active);
    // Paused and inactive both show "Play"; only an active, unpaused state shows "Pause".
    ShowPlayPause(active && !paused);
    Indicator->setText(indicator);
}

void PlaybackToolBar::ShowPlayPause(bool playing) {
    const QString text = playing ? QStringLiteral("Pause") : QStringLiteral("Play");
    // An unchanged face returns early, so the icon and tooltip are not reset on every call.
    if (PlayPauseAction->text() == text) return;
    PlayPauseAction->setText(text);
    PlayPauseAction->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    // The tooltip is rebuilt because it embeds the text, as in "Pause (Space)".
    PlayPauseAction->setToolTip(WithShortcut(PlayPauseAction));
}

}  // namespace kestrova::app
