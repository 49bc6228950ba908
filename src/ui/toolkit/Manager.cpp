/*
 * Holds process-wide UI settings: an untyped instance pointer, the font family (initially "Open
 * Sans") and the selection colour, while the device and theme names are passed through to whisker.
 */
#include "ui/toolkit/Manager.h"

#include "app/AppIdentity.h"

namespace DUI {

namespace {
void* g_instance = nullptr;
// A function-local static is built on first call, so it is usable even from other files' static
// initializers.
std::string& FontName() {
    static std::string name = "Open Sans";
    return name;
}
}  // namespace

uint32_t Manager::m_select_color = 0xFF22D3EEu;

void Manager::SetInstance(void* instance) {
    g_instance = instance;
}
void* Manager::GetInstance() {
    return g_instance;
}

// The device name is whisker's application name, so setting either changes both.
void Manager::SetDeviceName(const std::string& applicationName) {
    whisker::SetApplicationName(applicationName);
}
const std::string& Manager::GetDeviceName() {
    return whisker::ApplicationName();
}
const std::string& Manager::GetTheme() {
    return whisker::ThemeName();
}

void Manager::SetFontName(const std::string& family) {
    FontName() = family;
}
const std::string& Manager::GetFontName() {
    return FontName();
}

}  // namespace DUI
