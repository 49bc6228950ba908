#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>
#include <cstdint>
#include <string>

// The colours and fonts every control draws with when its skin gives no image: a dark
// surface in a few steps of depth and one accent colour (Manager::m_select_color).
namespace DUI::theme {

QColor Accent();
QColor AccentSoft(int alpha = 60);
inline QColor Window() {
    return QColor(0x0D, 0x0F, 0x13);
}
inline QColor Surface() {
    return QColor(0x15, 0x18, 0x1F);
}
inline QColor Raised() {
    return QColor(0x1C, 0x20, 0x29);
}
inline QColor Hover() {
    return QColor(0x25, 0x2A, 0x35);
}
inline QColor Border() {
    return QColor(0x2B, 0x31, 0x3D);
}
inline QColor Text() {
    return QColor(0xE8, 0xEB, 0xF1);
}
inline QColor Muted() {
    return QColor(0x8C, 0x95, 0xA6);
}
inline QColor Disabled() {
    return QColor(0x55, 0x5C, 0x69);
}
// Text and marks drawn on the accent colour (a selected item, a ticked box).
inline QColor OnAccent() {
    return QColor(0x0B, 0x0D, 0x11);
}
inline QColor Danger() {
    return QColor(0xFF, 0x4D, 0x5E);
}

// ARGB as the toolkit's text colours are given; an alpha of 0 means opaque.
QColor FromArgb(uint32_t argb);
uint32_t ToArgb(const QColor& colour);
// Device colours: red in the low byte, blue in the high byte.
QColor FromColorRef(uint32_t colorRef);
uint32_t ToColorRef(const QColor& colour);

// The font of a control: the family (or the toolkit's default), a pixel size already scaled.
// Characters that family lacks come from Open Sans, then from ScriptFamilies of the
// interface language, so that no language's text (nor a name typed in another script)
// shows empty boxes; a family the system lacks is skipped, and fontconfig's own fallback
// still follows.
QFont MakeFont(const std::string& family, double pixelSize, bool bold);

// The families that write the scripts of the interface languages (Latin, Cyrillic and
// Vietnamese, CJK, Thai, Arabic; packaged as fonts-noto-core and fonts-noto-cjk), with the
// CJK family of the language `lcid` first among the CJK ones.
QStringList ScriptFamilies(int lcid);

}  // namespace DUI::theme
