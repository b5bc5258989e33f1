#pragma once
// Image1: shows its picture stretched to its own size. Pixels are repeated, never smoothed,
// so a frame magnified m times shows each pixel as a crisp m x m block.
#include <QImage>
#include <QWidget>

namespace kestrova::app {

class FrameView : public QWidget {
public:
    explicit FrameView(QWidget* parent = nullptr);

    void SetImage(QImage image);
    const QImage& Image() const { return Picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage Picture;
};

}  // namespace kestrova::app
