/*
 * Parses the start switches from the arguments after the program name. Unknown arguments are
 * ignored; a repeated flag stays true, and a repeated trace or simulation file keeps the last one
 * given.
 */
#include "app/CommandLine.h"

namespace whisker {

std::string JoinCommandLine(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        // One space between arguments and none before the first: {"a", "b"} gives "a b".
        if (!line.empty()) {
            line += ' ';
        }
        line += argument;
    }
    return line;
}

StartOptions ParseStartOptions(const std::vector<std::string>& arguments) {
    StartOptions options;
    // The tray start is recognised as a substring of the whole line, as autorun entries
    // written by earlier versions rely on.
    options.hidden = JoinCommandLine(arguments).find("-hide") != std::string::npos;
    const std::string simulatePrefix = "--simulate=";
    const std::string tracePrefix = "--trace-hid=";
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // The next argument is taken as the file whatever it is: "--trace-hid --quit" records to a
        // file named "--quit" and does not quit. A bare "--trace-hid" at the end matches no branch
        // and is ignored.
        if (argument == "--trace-hid" && i + 1 < arguments.size()) {
            options.traceHid = arguments[++i];
        } else if (argument.rfind(tracePrefix, 0) == 0) {
            options.traceHid = argument.substr(tracePrefix.size());
        } else if (argument == "-autorun") {
            options.autorun = true;
        } else if (argument == "--quit") {
            options.quit = true;
        } else if (argument == "--simulate") {
            options.simulate = true;
        } else if (argument.rfind(simulatePrefix, 0) == 0) {
            // "--simulate=" with nothing after it still turns simulation on, with an empty state
            // file.
            options.simulate = true;
            options.simulationState = argument.substr(simulatePrefix.size());
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        }
    }
    return options;
}

}  // namespace whisker
