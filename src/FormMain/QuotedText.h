#pragma once
// Texts printed on one line: in double quotes, with \r, \n, \" and \\ escaped.
#include <string>

namespace kestrova {

std::string QuotedText(const std::string& text);

}  // namespace kestrova
