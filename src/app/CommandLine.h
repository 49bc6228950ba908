#pragma once

#include <string>
#include <vector>

// The switches the program examines on its command line.
namespace whisker {

struct StartOptions {
    bool hidden = false;    // "-hide" anywhere, also inside a longer word: start in the tray
    bool autorun = false;   // "-autorun": started with the session (shown all the same)
    bool quit = false;      // "--quit": ask the running instance to end
    bool simulate = false;  // "--simulate[=STATE_FILE]": the built-in simulated mouse
    std::string simulationState;
    std::string traceHid;  // "--trace-hid FILE" or "--trace-hid=FILE": record every HID report
    bool help = false;
    bool version = false;
};

// The arguments after the program name.
StartOptions ParseStartOptions(const std::vector<std::string>& arguments);

// The whole command line as one text, the way the "-hide" search sees it.
std::string JoinCommandLine(const std::vector<std::string>& arguments);

}  // namespace whisker
