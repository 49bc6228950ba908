/*
 * Turns the skin's packed colour values into QColor and back, gives the accent colour from
 * Manager::m_select_color, and builds fonts with fallback families for the current language. ARGB
 * values carry alpha in the top byte. Colour-ref values keep red in the low byte and carry no
 * alpha.
 */
#include "ui/toolkit/Theme.h"

#include <QStringList>
#include <cmath>

#include "app/Language.h"
#include "ui/toolkit/Manager.h"

namespace DUI::theme {

QColor Accent() {
    return FromArgb(Manager::m_select_color);
}

QColor AccentSoft(int alpha) {
    QColor colour = Accent();
    colour.setAlpha(alpha);
    return colour;
}

QColor FromArgb(uint32_t argb) {
    const int alpha = static_cast<int>((argb >> 24) & 0xFF);
    // An alpha of 0 counts as opaque, so a value with no alpha byte still shows. For example,
    // 0x00FF8000 gives (255, 128, 0, 255). ToArgb writes the alpha unchanged, so such a value
    // comes back as 0xFFFF8000.
    return QColor(static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
                  static_cast<int>(argb & 0xFF), alpha == 0 ? 255 : alpha);
}

uint32_t ToArgb(const QColor& colour) {
    return (static_cast<uint32_t>(colour.alpha()) << 24) | (static_cast<uint32_t>(colour.red()) << 16) |
           (static_cast<uint32_t>(colour.green()) << 8) | static_cast<uint32_t>(colour.blue());
}

QColor FromColorRef(uint32_t colorRef) {
    return QColor(static_cast<int>(colorRef & 0xFF), static_cast<int>((colorRef >> 8) & 0xFF),
                  static_cast<int>((colorRef >> 16) & 0xFF));
}

uint32_t ToColorRef(const QColor& colour) {
    return static_cast<uint32_t>(colour.red()) | (static_cast<uint32_t>(colour.green()) << 8) |
           (static_cast<uint32_t>(colour.blue()) << 16);
}

QFont MakeFont(const std::string& family, double pixelSize, bool bold) {
    QFont font;
    const std::string& chosen = family.empty() ? Manager::GetFontName() : family;
    // Family order: the given family (or the Manager font when empty), then Open Sans, then the
    // language's script families.
    font.setFamilies(QStringList{QString::fromStdString(chosen), QStringLiteral("Open Sans")} +
                     ScriptFamilies(whisker::CurrentLanguage()));
    // The pixel size is rounded and is at least 1.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferVerticalHinting);
    return font;
}

QStringList ScriptFamilies(int lcid) {
    // Han characters take different shapes in Chinese, Japanese and Korean, so the
    // language's own CJK family goes before the others.
    QString own;
    switch (lcid) {
        case 1028:
            own = QStringLiteral("Noto Sans CJK TC");
            break;
        case 1041:
            own = QStringLiteral("Noto Sans CJK JP");
            break;
        case 1042:
            own = QStringLiteral("Noto Sans CJK KR");
            break;
        default:
            own = QStringLiteral("Noto Sans CJK SC");
            break;
    }
    // In the default case the language's own family is already Noto Sans CJK SC, and
    // removeDuplicates drops the repeat.
    QStringList families{QStringLiteral("Noto Sans"), own, QStringLiteral("Noto Sans CJK SC"),
                         QStringLiteral("Noto Sans Thai"), QStringLiteral("Noto Sans Arabic")};
    families.removeDuplicates();
    return families;
}

}  // namespace DUI::theme
