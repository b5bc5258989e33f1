#pragma once
// Files dropped on the window: an .ini file runs "Load Art.ini" with it, a picture the frame
// dialog offers runs "Load PCX" with it while that command is enabled. Anything else (several
// files, a folder, a remote address, another kind of file) is refused.
#include <string>

class QMimeData;

namespace kestrova::app {

struct FileDrop {
    enum class Command { None, LoadArtIni, LoadPcx };
    Command What = Command::None;
    std::string FileName;
};

FileDrop ClassifyDrop(const QMimeData* mime, bool loadPcxEnabled);

}  // namespace kestrova::app
