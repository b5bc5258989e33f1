/*
 * Keeps each remembered value under its own key, opening a fresh default QSettings on every call,
 * so calls share state only through the settings store. Folders are stored as the absolute folder
 * of the chosen file; the recent Art.ini list holds absolute paths, newest first, without
 * duplicates.
 */
#include "UserSettings.h"

#include <QFileInfo>
#include <QSettings>

namespace kestrova::app {
namespace {

const QString ArtIniFolderKey = QStringLiteral("ArtIniFolder");
const QString FrameFolderKey = QStringLiteral("FrameFolder");
const QString ExportFolderKey = QStringLiteral("ExportFolder");
const QString RecentArtIniKey = QStringLiteral("RecentArtIni");

// Both resolve against the working directory: for "units/Art.ini" run from /work, AbsolutePath
// gives /work/units/Art.ini and FolderOf gives /work/units.
QString AbsolutePath(const QString& file) { return QFileInfo(file).absoluteFilePath(); }
QString FolderOf(const QString& file) { return QFileInfo(file).absolutePath(); }

}  // namespace

QString UserSettings::ArtIniFolder() const { return QSettings().value(ArtIniFolderKey).toString(); }

QString UserSettings::FrameFolder() const { return QSettings().value(FrameFolderKey).toString(); }

QString UserSettings::ExportFolder() const { return QSettings().value(ExportFolderKey).toString(); }

void UserSettings::RememberArtIniFolderOf(const QString& file) {
    QSettings().setValue(ArtIniFolderKey, FolderOf(file));
}

void UserSettings::RememberFrameFolderOf(const QString& file) {
    QSettings().setValue(FrameFolderKey, FolderOf(file));
}

void UserSettings::RememberExportFolderOf(const QString& file) {
    QSettings().setValue(ExportFolderKey, FolderOf(file));
}

QStringList UserSettings::RecentArtIni() const { return QSettings().value(RecentArtIniKey).toStringList(); }

// Example with [a, b, c, d, e]: adding c gives [c, a, b, d, e]; adding f gives [f, a, b, c, d],
// the trim dropping e.
void UserSettings::AddRecentArtIni(const QString& file) {
    const QString path = AbsolutePath(file);
    QStringList recent = RecentArtIni();
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > RecentArtIniCount) recent.removeLast();
    QSettings().setValue(RecentArtIniKey, recent);
}

void UserSettings::RemoveRecentArtIni(const QString& file) {
    QStringList recent = RecentArtIni();
    // Writes back only when the absolute path was in the list, so an unknown file leaves the store
    // untouched.
    if (recent.removeAll(AbsolutePath(file)) > 0) QSettings().setValue(RecentArtIniKey, recent);
}

}  // namespace kestrova::app
