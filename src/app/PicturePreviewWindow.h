#pragma once
// The picture of the open dialog's preview, shown at its own size in a window of its own.
#include <QDialog>
#include <QImage>

namespace kestrova::app {

class PicturePreviewWindow : public QDialog {
public:
    PicturePreviewWindow(const QImage& image, const QString& title, QWidget* parent = nullptr);
};

}  // namespace kestrova::app
