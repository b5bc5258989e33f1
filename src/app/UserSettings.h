#pragma once
// What the window remembers per user between runs (QSettings under the application's
// organisation and name): the folders the open dialogs and the export's save dialog last
// chose from, and the Art.ini files loaded last, the latest first.
#include <QString>
#include <QStringList>

namespace kestrova::app {

class UserSettings {
public:
    static constexpr int RecentArtIniCount = 5;

    // Empty until a file was chosen.
    QString ArtIniFolder() const;
    QString FrameFolder() const;
    QString ExportFolder() const;
    void RememberArtIniFolderOf(const QString& file);
    void RememberFrameFolderOf(const QString& file);
    void RememberExportFolderOf(const QString& file);

    QStringList RecentArtIni() const;
    // Puts `file` first (once), keeping the latest RecentArtIniCount.
    void AddRecentArtIni(const QString& file);
    void RemoveRecentArtIni(const QString& file);
};

}  // namespace kestrova::app
