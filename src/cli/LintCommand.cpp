// lint: every unit of a folder checked against an Art.ini, as text or JSON.
#include "Commands.h"
#include "FormMain/UnitCheck.h"
#include "Writers/LintJson.h"

namespace kestrova::cli {

int RunLint(const TLintOptions& options, TCommandContext& context) {
    const TLintReport report = CheckUnits(options.ArtIni, options.Folder, options.Units);
    if (report.Units.empty()) context.Err << "warning: " << options.Folder << " holds no frame files" << std::endl;
    context.Out << (options.Json ? LintReportJson(report) : LintReportText(report));
    context.Out.flush();
    return report.HasErrors() ? 1 : 0;
}

}  // namespace kestrova::cli
