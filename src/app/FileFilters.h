#pragma once
// Open-dialog filters: "Label|pattern;pattern|Label|pattern" strings as Qt name filters.
#include <QStringList>
#include <string>

namespace kestrova::app {

// One Qt filter per label|patterns pair: "Label (p1 p2)". Patterns the label already ends with
// in brackets are not repeated; a pair without patterns is dropped.
QStringList QtNameFilters(const std::string& filter);

}  // namespace kestrova::app
