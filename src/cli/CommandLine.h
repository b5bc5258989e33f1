#pragma once
// The command line of kestrova-cli: parses the arguments, runs one command and answers the
// exit status (0 success, 1 a file could not be decoded or written or held no picture,
// 2 wrong usage).
#include <ostream>

namespace kestrova::cli {

// The image formats must be registered. Progress is shown on `err` only when
// `errIsTerminal`; library warnings are printed there as "warning: ..." lines.
int RunCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool errIsTerminal);

}  // namespace kestrova::cli
