#include "FileDrops.h"

#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

#include "Platform/Picture.h"

namespace kestrova::app {
namespace {

bool IsRegisteredPicture(const QString& suffix) {
    const std::string extension = suffix.toLower().toStdString();
    const auto& entries = PictureFormatRegistry::Instance().Entries();
    return std::any_of(entries.begin(), entries.end(),
                       [&extension](const TPictureFormatEntry& e) { return e.Extension == extension; });
}

}  // namespace

FileDrop ClassifyDrop(const QMimeData* mime, bool loadPcxEnabled) {
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1) return {};
    const QUrl url = mime->urls().front();
    if (!url.isLocalFile()) return {};
    const QFileInfo file(url.toLocalFile());
    if (!file.isFile()) return {};
    const QString suffix = file.suffix();
    const std::string name = file.filePath().toStdString();
    if (suffix.compare(QStringLiteral("ini"), Qt::CaseInsensitive) == 0)
        return {FileDrop::Command::LoadArtIni, name};
    if (loadPcxEnabled && IsRegisteredPicture(suffix)) return {FileDrop::Command::LoadPcx, name};
    return {};
}

}  // namespace kestrova::app
