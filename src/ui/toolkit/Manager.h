#pragma once

#include <cstdint>
#include <string>

// Process-wide settings of the toolkit. The application name and the theme live in the
// application core (they name the lock, the registry branch and the skin folder); the
// toolkit forwards to it so that windows and the core never disagree.
namespace DUI {

class Manager {
public:
    static void SetInstance(void* instance);
    static void* GetInstance();

    static void SetDeviceName(const std::string& applicationName);
    static const std::string& GetDeviceName();
    static const std::string& GetTheme();

    // Font family used by every control that does not name its own.
    static void SetFontName(const std::string& family);
    static const std::string& GetFontName();

    // The accent colour (ARGB) of selections, focus rings and active items.
    static uint32_t m_select_color;
};

}  // namespace DUI
