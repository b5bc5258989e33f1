#pragma once
// The picture-open dialog: a file dialog with a preview of the selected file, loaded through
// the same picture container that plays the frames.
#include <QFileDialog>
#include <QImage>

class QLabel;
class QToolButton;

namespace kestrova::app {

class PictureOpenDialog : public QFileDialog {
public:
    // `filter` is a registry filter string ("All (...)|...|PCX image (*.pcx)|*.pcx|...").
    PictureOpenDialog(const std::string& filter, QWidget* parent = nullptr);

    // Loads `path` into the preview; the label shows " (WxH)" or, when the file cannot be
    // shown, "Picture:" and the area "(None)".
    void ShowPreviewOf(const QString& path);
    QString PictureLabelText() const;
    QString PreviewAreaText() const;
    bool PreviewShown() const { return !Preview.isNull(); }
    // Opens the previewed picture in a window of its own.
    void OpenPreviewWindow();

    static constexpr int PreviewSide = 150;

private:
    QWidget* BuildPreviewPanel();
    void ClearPreview();

    QLabel* PictureLabel = nullptr;
    QLabel* PreviewArea = nullptr;
    QToolButton* PreviewButton = nullptr;
    QImage Preview;
    QString PreviewPath;
};

}  // namespace kestrova::app
