#pragma once
// The plugin and its handler: Qt asks the plugin which devices it can read and gets a handler
// for each picture it reads.
#include <QImageIOHandler>
#include <QImageIOPlugin>
#include <optional>

namespace kestrova::qtplugin {

class KestrovaImagePlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "kestrova.json")

public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override;
    QImageIOHandler* create(QIODevice* device, const QByteArray& format = QByteArray()) const override;
};

class KestrovaImageHandler : public QImageIOHandler {
public:
    bool canRead() const override;
    bool read(QImage* image) override;
    bool supportsOption(ImageOption option) const override;
    QVariant option(ImageOption option) const override;

private:
    // The size from the picture's header, read once.
    mutable std::optional<QSize> HeaderSize;
};

// The extension of the reader for the device's picture, or an empty array when the plugin
// does not read it: the format the content's signature tells, or else `format` (the file's
// suffix) when that names a format of the plugin without a signature (Targa, Dr. Halo CUT).
// Content of a format Qt reads itself is left to Qt, unless `format` names a reader of the
// plugin's for it (a bitmap with a file header named .dib).
QByteArray FormatOfDevice(QIODevice* device, const QByteArray& format);

}  // namespace kestrova::qtplugin
