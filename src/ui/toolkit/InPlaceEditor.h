#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <functional>

class QLineEdit;
class QWidget;

// The line editor a control shows over one of its parts while the user types a value in
// place (a DPI stage, a list row). One look for every control: the theme's well colour,
// its text colour and an accent border.
namespace DUI {

// Makes the hidden editor, child of `owner`; `onFinished`, when given, runs when the user
// ends the edit (Enter or focus leaving). A control that handles Enter, Escape and the
// focus leaving itself gives none. `paddingPx` is the horizontal inner padding.
QLineEdit* MakeInPlaceEditor(QWidget* owner, int paddingPx, std::function<void()> onFinished);

// Places the editor over `where`, fills it with `text` selected, shows it and focuses it.
void ShowInPlaceEditor(QLineEdit* editor, const QRect& where, const QFont& font, const QString& text);

}  // namespace DUI
