#include "KestrovaImagePlugin.h"

#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <algorithm>
#include <kestrova/Kestrova.h>
#include <map>
#include <string>

#include "PluginFormats.h"

namespace kestrova::qtplugin {
namespace {

Q_LOGGING_CATEGORY(Log, "kestrova.imageformats", QtWarningMsg)

// Enough of the start of a file for every signature the library knows.
constexpr qint64 ProbeBytes = 8192;

bool IsPluginKey(const std::string& extension) {
    return std::find(PluginKeys.begin(), PluginKeys.end(), extension) != PluginKeys.end();
}

// The library's formats by extension.
const std::map<std::string, kestrova::FormatInfo>& LibraryFormats() {
    static const std::map<std::string, kestrova::FormatInfo> formats = [] {
        std::map<std::string, kestrova::FormatInfo> table;
        for (const kestrova::FormatInfo& format : kestrova::Formats()) table[format.Extension] = format;
        return table;
    }();
    return formats;
}

const kestrova::FormatInfo* FindFormat(const std::string& extension) {
    const auto found = LibraryFormats().find(extension);
    return found == LibraryFormats().end() ? nullptr : &found->second;
}

// The device's whole content without moving its position (what a sequential device has
// buffered, for those).
QByteArray PeekAll(QIODevice* device) {
    return device->peek(device->isSequential() ? device->bytesAvailable() : device->size() - device->pos());
}

QImage::Format TargetFormat(const kestrova::Image& picture) {
    if (picture.IsIndexed()) return QImage::Format_Indexed8;
    return picture.HasAlpha() ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888;
}

// The decoded picture as Qt holds it: indexed pictures with their colour table, the others
// as ARGB32 or RGB32.
bool ToQImage(const kestrova::Image& picture, QImage* image) {
    QImage result;
    if (!QImageIOHandler::allocateImage(QSize(picture.Width(), picture.Height()), TargetFormat(picture), &result))
        return false;
    if (picture.IsIndexed()) {
        picture.CopyIndexes(result.bits(), static_cast<size_t>(result.bytesPerLine()));
        QList<QRgb> table;
        for (const kestrova::Color& c : picture.Palette()) table.append(qRgb(c.Red, c.Green, c.Blue));
        result.setColorTable(table);
    } else {
        picture.CopyRgba(result.bits(), static_cast<size_t>(result.bytesPerLine()));
        result.convertTo(picture.HasAlpha() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    }
    *image = std::move(result);
    return true;
}

// A file on disk from its start is read by name, so that readers may look beside it (a
// Dr. Halo CUT file's palette); anything else from its bytes.
kestrova::Image Decode(QIODevice* device, const std::string& format) {
    auto* file = qobject_cast<QFile*>(device);
    if (file && file->handle() >= 0 && file->pos() == 0) {
        kestrova::Image picture = kestrova::Image::LoadFromFile(QFile::encodeName(file->fileName()).toStdString(), format);
        file->seek(file->size());
        return picture;
    }
    const QByteArray bytes = device->readAll();
    return kestrova::Image::LoadFromMemory(bytes.constData(), static_cast<size_t>(bytes.size()), format);
}

}  // namespace

QByteArray FormatOfDevice(QIODevice* device, const QByteArray& format) {
    if (!device || !device->isReadable()) return {};
    const QByteArray start = device->peek(ProbeBytes);
    const uint64_t total = device->isSequential() ? 0 : static_cast<uint64_t>(device->size() - device->pos());
    const std::string named = format.toLower().toStdString();
    try {
        const std::string probed = kestrova::Probe(start.constData(), static_cast<size_t>(start.size()), total);
        const kestrova::FormatInfo* ofName = IsPluginKey(named) ? FindFormat(named) : nullptr;
        // Content no signature tells (a format without one, or a variant its probe does not
        // know, such as a PCX file of version 4) goes to the reader the suffix names, as
        // kestrova-cli reads it; that reader refuses what is not its format.
        if (probed.empty()) return ofName ? QByteArray::fromStdString(named) : QByteArray();
        if (IsPluginKey(probed)) return QByteArray::fromStdString(probed);
        // Content Qt reads itself, unless the file's suffix names a reader of the plugin's for it.
        return ofName && ofName->Reader == FindFormat(probed)->Reader ? QByteArray::fromStdString(named) : QByteArray();
    } catch (const kestrova::Error& e) {
        qCWarning(Log, "%s", e.what());
    }
    return {};
}

QImageIOPlugin::Capabilities KestrovaImagePlugin::capabilities(QIODevice* device, const QByteArray& format) const {
    // Without a device Qt asks whether the format is one of the plugin's.
    if (!device) return IsPluginKey(format.toLower().toStdString()) ? CanRead : Capabilities();
    return FormatOfDevice(device, format).isEmpty() ? Capabilities() : CanRead;
}

QImageIOHandler* KestrovaImagePlugin::create(QIODevice* device, const QByteArray& format) const {
    auto* handler = new KestrovaImageHandler;
    handler->setDevice(device);
    const QByteArray found = FormatOfDevice(device, format);
    handler->setFormat(found.isEmpty() ? format : found);
    return handler;
}

bool KestrovaImageHandler::canRead() const {
    const QByteArray found = FormatOfDevice(device(), format());
    if (found.isEmpty()) return false;
    setFormat(found);
    return true;
}

bool KestrovaImageHandler::read(QImage* image) {
    try {
        return ToQImage(Decode(device(), format().toStdString()), image);
    } catch (const kestrova::Error& e) {
        qCWarning(Log, "%s", e.what());
        return false;
    }
}

bool KestrovaImageHandler::supportsOption(ImageOption option) const { return option == Size; }

QVariant KestrovaImageHandler::option(ImageOption option) const {
    if (option != Size || !device()) return {};
    if (!HeaderSize) {
        try {
            const QByteArray bytes = PeekAll(device());
            const kestrova::ImageHeader header =
                kestrova::Image::ReadHeader(bytes.constData(), static_cast<size_t>(bytes.size()), format().toStdString());
            HeaderSize = QSize(header.Width, header.Height);
        } catch (const kestrova::Error& e) {
            qCWarning(Log, "%s", e.what());
            HeaderSize = QSize();
        }
    }
    return HeaderSize->isValid() ? QVariant(*HeaderSize) : QVariant();
}

}  // namespace kestrova::qtplugin
