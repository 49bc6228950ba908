#pragma once

#include <cstdint>

// Numbers shared by windows and controls: notification codes, window messages and the
// show commands of ShowWindow.
namespace DUI {

using WPARAM = std::intptr_t;
using LPARAM = std::intptr_t;

// Notification codes a control passes to its dialog's OnMessage.
enum Notify : int {
    kNotifyClick = 2,          // clicked, or an item chosen
    kNotifyMore = 5,           // an item's more button (macro list)
    kNotifyMove = 8,           // a slider moved while dragged
    kNotifyItemMore = 9,       // a row's more button (record list), a stage colour (DPI list)
    kNotifyTextChanged = 26,   // edit text changed by the user
    kNotifyColorChanged = 27,  // palette colour changed
    kNotifyKillFocus = 29,     // edit (or in-place edit) lost focus
    kNotifySetFocus = 30,      // edit got focus
};

// Window messages with a meaning to the toolkit itself.
enum Message : unsigned {
    kWmClose = 0x0010,
    kWmCommand = 0x0111,
    kWmUser = 0x0400,
};

// ShowWindow commands.
enum ShowCommand : int {
    kSwHide = 0,
    kSwShowNormal = 1,
    kSwShowMinimized = 2,
    kSwMaximize = 3,
    kSwShow = 5,
    kSwMinimize = 6,
    kSwRestore = 9,
};

// Window styles the toolkit honours.
enum Style : uint32_t {
    kWsPopup = 0x80000000u,
    kWsVisible = 0x10000000u,
    kWsChild = 0x40000000u,
    kWsExTopmost = 0x00000008u,
    kWsExToolWindow = 0x00000080u,
    kWsExLayered = 0x00080000u,
};

// Hit-test answers of OnNcHitTest: the client area, the caption band, and the edges and
// corners by which a resizable window is resized.
enum HitTest : int {
    kHtClient = 1,
    kHtCaption = 2,
    kHtLeft = 10,
    kHtRight = 11,
    kHtTop = 12,
    kHtTopLeft = 13,
    kHtTopRight = 14,
    kHtBottom = 15,
    kHtBottomLeft = 16,
    kHtBottomRight = 17,
};

}  // namespace DUI
