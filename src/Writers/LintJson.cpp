/*
 * Turns a lint report into indented JSON text. Each unit becomes an object of counts, action
 * ranges and problems, and each problem becomes an object whose optional keys depend on its kind.
 * ordered_json keeps the keys in the order they are set.
 */
#include "LintJson.h"

#include <nlohmann/json.hpp>

namespace kestrova {
namespace {

using Json = nlohmann::ordered_json;

Json ProblemJson(const TLintProblem& problem) {
    Json json;
    // Any severity other than Error prints as "warning".
    json["severity"] = problem.Severity() == LintSeverity::Error ? "error" : "warning";
    json["kind"] = LintKindName(problem.Kind);
    // A negative Action means the problem belongs to no action. Otherwise Action indexes
    // ActionTable directly, so it must lie inside the table.
    if (problem.Action >= 0) json["action"] = ActionTable[static_cast<size_t>(problem.Action)].Caption;
    if (problem.Kind == LintKind::Resolution) json["caption"] = problem.Caption;
    if (!problem.Frames.empty()) json["frames"] = problem.Frames;
    if (problem.Kind == LintKind::Resolution || problem.Kind == LintKind::UnreadableFrame) json["text"] = problem.Text;
    return json;
}

Json UnitJson(const TUnitReport& unit) {
    Json json;
    json["unit"] = unit.Unit;
    json["frames"] = unit.Frames;
    json["errors"] = unit.Errors();
    json["warnings"] = unit.Warnings();
    // Starting from an empty array makes a unit with no actions print [] rather than null;
    // problems are built the same way.
    Json actions = Json::array();
    for (const TLintAction& action : unit.Actions) {
        Json entry;
        entry["index"] = action.Index;
        entry["action"] = ActionTable[static_cast<size_t>(action.Index)].Caption;
        entry["first"] = action.First;
        entry["last"] = action.Last;
        actions.push_back(std::move(entry));
    }
    json["actions"] = std::move(actions);
    Json problems = Json::array();
    for (const TLintProblem& problem : unit.Problems) problems.push_back(ProblemJson(problem));
    json["problems"] = std::move(problems);
    return json;
}

}  // namespace

std::string LintReportJson(const TLintReport& report) {
    Json units = Json::array();
    for (const TUnitReport& unit : report.Units) units.push_back(UnitJson(unit));
    Json json;
    json["units"] = std::move(units);
    // Names and messages are single-byte text; bytes that are not UTF-8 show as U+FFFD.
    return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace kestrova
