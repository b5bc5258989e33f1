#include "FrameView.h"

#include <QPaintEvent>
#include <QPainter>

namespace kestrova::app {

FrameView::FrameView(QWidget* parent) : QWidget(parent) {}

void FrameView::SetImage(QImage image) {
    Picture = std::move(image);
    update();
}

void FrameView::paintEvent(QPaintEvent* event) {
    if (Picture.isNull() || width() <= 0 || height() <= 0) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setClipRect(event->rect());
    painter.drawImage(QRectF(rect()), Picture, QRectF(Picture.rect()));
}

}  // namespace kestrova::app
