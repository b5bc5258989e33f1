/*
 * Runs the command line on the standard streams, passing whether standard error is a terminal,
 * with a TImageFormatsScope alive for the whole run.
 */
#include <unistd.h>

#include <iostream>

#include "CommandLine.h"
#include "GraphicFormats/FileFormatList.h"

int main(int argc, char** argv) {
    kestrova::TImageFormatsScope formats;
    return kestrova::cli::RunCommandLine(argc, argv, std::cout, std::cerr, isatty(STDERR_FILENO) == 1);
}
