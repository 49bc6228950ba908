#pragma once

#include <string>
#include <vector>

class QWidget;

// Makes controls by their toolkit class name.
namespace DUI {

class MControl;
class MDialog;

// nullptr for a name the toolkit does not know.
MControl* MakeControl(const std::string& className, MDialog* owner, int id, QWidget* container);
// Class names of the kinds that hold other controls.
bool IsAreaClass(const std::string& className);
std::vector<std::string> KnownClassNames();

}  // namespace DUI
