#pragma once

#include <string>
#include <vector>

#include "device_link/DeviceManager.h"

// What to tell a user whose mouse is plugged in but whose configuration interface the
// kernel will not let them open. Linux gives hidraw nodes to root only; the udev rule
// Whisker installs (70-whisker.rules, TAG+="uaccess") hands them to the user at the seat.
// Either that rule is missing, or it has not been applied to the node yet.
namespace whisker::link {

inline constexpr char kUdevRuleName[] = "70-whisker.rules";

// The folders udev reads its rules from, in its order of precedence.
std::vector<std::string> UdevRuleFolders();

// One paragraph naming the nodes, whether the rule is installed (looked for in
// `ruleFolders`), and what to do; empty when nothing was denied.
std::string DeniedAccessText(const std::vector<DeniedInterface>& denied,
                             const std::vector<std::string>& ruleFolders = UdevRuleFolders());

}  // namespace whisker::link
