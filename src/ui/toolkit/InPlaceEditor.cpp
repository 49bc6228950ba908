/*
 * Makes and shows the line editor a control lays over one of its parts, styled from the theme by a
 * style sheet.
 */
#include "ui/toolkit/InPlaceEditor.h"

#include <QLineEdit>

#include "ui/toolkit/Theme.h"

namespace DUI {

QLineEdit* MakeInPlaceEditor(QWidget* owner, int paddingPx, std::function<void()> onFinished) {
    auto* editor = new QLineEdit(owner);
    editor->setObjectName(QStringLiteral("inPlaceEditor"));
    QString style =
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 4px;")
            .arg(theme::Window().name(), theme::Text().name(), theme::Accent().name());
    if (paddingPx > 0) {
        style += QStringLiteral(" padding: 0 %1px;").arg(paddingPx);
    }
    editor->setStyleSheet(style + QStringLiteral(" }"));
    if (onFinished)
        QObject::connect(editor, &QLineEdit::editingFinished, owner, std::move(onFinished));
    return editor;
}

void ShowInPlaceEditor(QLineEdit* editor, const QRect& where, const QFont& font, const QString& text) {
    editor->setGeometry(where);
    editor->setFont(font);
    editor->setText(text);
    // The whole text is selected, so the first key typed replaces the old value.
    editor->selectAll();
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
}

}  // namespace DUI
