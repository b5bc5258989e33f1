/*
 * Adds a preview column to Qt's own file dialog. Each currentChanged signal runs ShowPreviewOf,
 * which first resets the panel to "Picture:" and "(None)" and fills it only when the file loads
 * through TPicture and converts to a QImage. The full-size image and its path are kept for
 * OpenPreviewWindow, whose button is enabled only while a preview is shown.
 */
#include "PictureOpenDialog.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

#include "BitmapImage.h"
#include "FileFilters.h"
#include "PicturePreviewWindow.h"
#include "Platform/Format.h"
#include "Platform/Picture.h"

namespace kestrova::app {

PictureOpenDialog::PictureOpenDialog(const std::string& filterString, QWidget* parent) : QFileDialog(parent) {
    // The preview lives in the dialog's own layout, so the dialog must be Qt's.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    setNameFilters(QtNameFilters(filterString));
    // Clearing CaseSensitive lets a filter such as *.pcx also match a name such as A.PCX.
    setFilter(filter() & ~QDir::CaseSensitive);
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(BuildPreviewPanel(), 0, grid->columnCount(), grid->rowCount(), 1);
    connect(this, &QFileDialog::currentChanged, this, &PictureOpenDialog::ShowPreviewOf);
    ClearPreview();
}

QWidget* PictureOpenDialog::BuildPreviewPanel() {
    auto* panel = new QWidget;
    PictureLabel = new QLabel;
    PreviewButton = new QToolButton;
    PreviewButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    PreviewButton->setObjectName(QStringLiteral("PreviewButton"));
    PreviewButton->setToolTip(QStringLiteral("Preview"));
    connect(PreviewButton, &QToolButton::clicked, this, &PictureOpenDialog::OpenPreviewWindow);
    PreviewArea = new QLabel;
    PreviewArea->setFixedSize(PreviewSide, PreviewSide);
    PreviewArea->setAlignment(Qt::AlignCenter);
    PreviewArea->setFrameShape(QFrame::StyledPanel);
    PreviewArea->setFrameShadow(QFrame::Sunken);

    auto* top = new QHBoxLayout;
    top->addWidget(PictureLabel, 1);
    top->addWidget(PreviewButton);
    auto* layout = new QVBoxLayout(panel);
    layout->addLayout(top);
    layout->addWidget(PreviewArea);
    layout->addStretch(1);
    return panel;
}

void PictureOpenDialog::ClearPreview() {
    Preview = QImage();
    PreviewPath.clear();
    PictureLabel->setText(QStringLiteral("Picture:"));
    PreviewArea->setPixmap(QPixmap());
    PreviewArea->setText(QStringLiteral("(None)"));
    PreviewButton->setEnabled(false);
}

void PictureOpenDialog::ShowPreviewOf(const QString& path) {
    ClearPreview();
    // An empty selection or a directory keeps the cleared state.
    if (path.isEmpty() || !QFileInfo(path).isFile()) return;
    TPicture picture;
    try {
        picture.LoadFromFile(path.toStdString());
    } catch (const std::exception&) {
        return;
    }
    QImage image = ImageOfGraphic(picture.Graphic());
    if (image.isNull()) return;
    PictureLabel->setText(QString::fromStdString(Format(" (%dx%d)", {picture.Width(), picture.Height()})));
    const QSize area = PreviewArea->contentsRect().size();
    // Only a picture larger than the area's contents rect (inside its frame) in either direction
    // is scaled down, keeping its aspect ratio. For example, 300 x 100 is shown at the area's
    // width and a third of that in height, while 64 x 64 is shown as is.
    const bool fits = image.width() <= area.width() && image.height() <= area.height();
    const QImage shown = fits ? image : image.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    PreviewArea->setText(QString());
    PreviewArea->setPixmap(QPixmap::fromImage(shown));
    PreviewButton->setEnabled(true);
    // The unscaled image is kept, so that the preview window shows the picture at its own size.
    Preview = std::move(image);
    PreviewPath = path;
}

QString PictureOpenDialog::PictureLabelText() const { return PictureLabel->text(); }
QString PictureOpenDialog::PreviewAreaText() const { return PreviewArea->text(); }

void PictureOpenDialog::OpenPreviewWindow() {
    // Without a shown preview, the button is disabled and this call does nothing.
    if (Preview.isNull()) return;
    PicturePreviewWindow window(Preview, QFileInfo(PreviewPath).fileName(), this);
    window.exec();
}

}  // namespace kestrova::app
