/*
 * Shows an image unscaled in a label inside a scroll area that fills the dialog, sized from the
 * image within limits.
 */
#include "PicturePreviewWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrova::app {

PicturePreviewWindow::PicturePreviewWindow(const QImage& image, const QString& title, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(title);
    auto* picture = new QLabel;
    picture->setPixmap(QPixmap::fromImage(image));
    auto* scroll = new QScrollArea;
    scroll->setWidget(picture);
    scroll->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    // As large as the picture, but no larger than most of the screen.
    QSize limit(800, 600);
    // Without a primary screen, the limit stays 800 x 600.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) limit = screen->availableSize() * 9 / 10;
    // The image size grows by 8 in each direction, is capped at the limit, and is raised to at
    // least 160 x 120; for example, 64 x 64 becomes 72 x 72 and then 160 x 120.
    resize(image.size().grownBy(QMargins(4, 4, 4, 4)).boundedTo(limit).expandedTo(QSize(160, 120)));
}

}  // namespace kestrova::app
