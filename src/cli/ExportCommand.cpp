// export: one loop of an action as an animated GIF or WebP, or a sprite sheet with its JSON.
#include "Commands.h"
#include "Writers/ActionExport.h"

namespace kestrova::cli {

void RunExport(const TExportOptions& options, TCommandContext& context) {
    TExportRequest request;
    request.ArtIni = options.ArtIni;
    request.FrameFile = options.FrameFile;
    request.Action = options.Action;
    request.Magnify = options.Magnify;
    request.DelayMs = options.Delay;
    request.Columns = options.Columns;
    request.Output = options.Output;
    for (const std::string& warning : ExportAction(request)) context.Err << "warning: " << warning << "\n";
    context.Err.flush();
}

}  // namespace kestrova::cli
