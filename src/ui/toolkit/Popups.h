#pragma once

#include <cstddef>
#include <functional>

// The windows that pop up over the main window (menus, message boxes, the wait dialog,
// the palette, ...) and must go when what the window shows changes under them: a mouse
// unplugged, another product opened, the device list rebuilt. Each open popup is listed
// here with how it goes: closed (a modal one ends as cancelled) or only hidden (a window
// made once and shown again later). UI thread only.
namespace DUI {

enum class PopupEnd { kClose, kHide };

class Popups {
public:
    // Lists `popup` (any address that names it) until Remove; a second Add replaces it.
    static void Add(const void* popup, PopupEnd how, std::function<void()> end);
    static void Remove(const void* popup);
    // Ends every listed popup the way it asked for. A popup that closes removes itself.
    static void EndAll();
    static std::size_t Count();
};

}  // namespace DUI
