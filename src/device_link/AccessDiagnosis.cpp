/*
 * Builds the paragraph shown when a supported mouse's configuration node could not be opened for
 * lack of permission. NodeList names each denied node with its role and ids, InstalledRule looks
 * for the rule file in the given folders in order, and DeniedAccessText picks one of two
 * instructions depending on whether that file was found.
 */
#include "device_link/AccessDiagnosis.h"

#include <cstdio>

#include "platform/Folders.h"

namespace whisker::link {

namespace {

// Returns the path in the first folder that holds the rule as a regular file, so with the default
// list a copy in /etc/udev/rules.d is named over one in /usr/lib/udev/rules.d; empty when no
// folder has it.
std::string InstalledRule(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        std::string path = folder + "/" + kUdevRuleName;
        if (platform::IsRegularFile(path)) {
            return path;
        }
    }
    return {};
}

std::string NodeList(const std::vector<DeniedInterface>& denied) {
    std::string text;
    for (const DeniedInterface& d : denied) {
        // Two four-digit hex ids and a colon need 10 bytes with the terminator; a vid of 0x1209
        // and a pid of 7 print as 1209:0007.
        char ids[32];
        std::snprintf(ids, sizeof ids, "%04x:%04x", static_cast<unsigned>(d.vid),
                      static_cast<unsigned>(d.pid));
        // Entries are joined by a comma and a space, each like "/dev/hidraw3 (cable 1209:0007)";
        // any mode other than the receiver is called a cable.
        text += (text.empty() ? "" : ", ") + d.path + " (" +
                (d.mode == kModeReceiver ? "receiver " : "cable ") + ids + ")";
    }
    return text;
}

}  // namespace

std::vector<std::string> UdevRuleFolders() {
    return {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/local/lib/udev/rules.d", "/usr/lib/udev/rules.d",
            "/lib/udev/rules.d"};
}

std::string DeniedAccessText(const std::vector<DeniedInterface>& denied,
                             const std::vector<std::string>& ruleFolders) {
    if (denied.empty()) {
        return {};
    }
    const std::string reload = "sudo udevadm control --reload && sudo udevadm trigger";
    std::string text = "a supported mouse is connected, but you may not open its configuration interface: " +
                       NodeList(denied) + ". ";
    const std::string rule = InstalledRule(ruleFolders);
    if (rule.empty()) {
        return text + "The udev rule that gives it to the user at the seat (" + kUdevRuleName +
               ") is not installed. Install the Whisker package, or copy packaging/" + kUdevRuleName +
               " to /etc/udev/rules.d as root; then run '" + reload + "' and plug the mouse in again.";
    }
    return text + "The udev rule " + rule + " is installed but has not been applied to it: run '" + reload +
           "' and plug the mouse in again. It gives the mouse to the user logged in at the computer's own "
           "seat, not to a login over SSH.";
}

}  // namespace whisker::link
