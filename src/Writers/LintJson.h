#pragma once
// The unit check's report as one JSON document, through nlohmann-json.
#include <string>

#include "FormMain/UnitCheck.h"

namespace kestrova {

// {"units": [{"unit", "frames", "errors", "warnings", "actions": [{"index", "action", "first",
// "last"}], "problems": [{"severity", "kind", "action"?, "caption"?, "frames"?, "text"?}]}]},
// the keys in that order; "action" only for problems of one action, "caption" and "text" for
// a resolution problem ("text" also for an unreadable frame), "frames" wherever it lists frames.
std::string LintReportJson(const TLintReport& report);

}  // namespace kestrova
