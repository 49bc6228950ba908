/*
 * Passes the words after the program name to RunWhiskerctl, says whether standard error is a
 * terminal, and exits with its code.
 */
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "commandline/Whiskerctl.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return whisker::commandline::RunWhiskerctl(arguments, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
}
