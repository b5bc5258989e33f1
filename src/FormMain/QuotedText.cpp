/*
 * Builds the quoted form character by character: CR, LF, a double quote and a backslash become
 * two-character escapes, and all else is copied.
 */
#include "QuotedText.h"

namespace kestrova {

std::string QuotedText(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

}  // namespace kestrova
