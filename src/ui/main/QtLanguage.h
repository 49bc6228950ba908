#pragma once

#include <QString>

// Qt's own texts and the application font follow the interface language: the desktop's
// file dialogs, standard buttons and the context menus of edits that Qt draws come from
// Qt's translations (the Debian package qt6-translations-l10n), not from the language
// packs.
namespace whisker::ui {

// The name of Qt's translation for an interface language, as in qtbase_<name>.qm
// ("zh_CN", "pt_BR"); empty for English, whose texts Qt's already are, and for a
// language Whisker does not ship.
QString QtTranslationName(int lcid);

// Loads Qt's translation for the language in place of the one loaded before, and sets the
// application font for its script. False when none is loaded: English, a language Qt has
// no translation for, or a translation that is not installed; Qt's texts are then English.
bool FollowInterfaceLanguage(int lcid);

}  // namespace whisker::ui
