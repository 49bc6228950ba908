// The key page in the main window over the simulated mouse: every choice is checked in the
// store and in the key table the simulated mouse decoded from the frames it was sent.
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "app/Language.h"
#include "app/TextTable.h"
#include "gui/SessionWindowFixture.h"
#include "session/SessionEvents.h"
#include "ui/dialogs/MessageBoxDlg.h"
#include "ui/pages/keys/KeyPage.h"
#include "ui/toolkit/Buttons.h"
#include "ui/toolkit/ComboBoxes.h"
#include "ui/toolkit/Edits.h"
#include "ui/toolkit/FocusChain.h"
#include "ui/toolkit/ItemLists.h"
#include "ui/toolkit/SelectorControls.h"

namespace whisker::test {
namespace {

using ui::KeyPage;
using Slot = std::vector<int>;

class KeyPageTest : public SessionWindowTest {
protected:
    void SetUp() override {
        SessionWindowTest::SetUp();
        ASSERT_TRUE(StartWithMouse());
        // The state changes of the start reach the window as posted messages; a late one
        // would refresh the page (and close its panels) in the middle of a test.
        QTest::qWait(100);
        page_ = dynamic_cast<KeyPage*>(window_.PageOfItem(ui::kItemKeys));
        ASSERT_NE(page_, nullptr);
        ASSERT_TRUE(page_->IsShown());
        product_ = host_->Simulator()->ProductNames().front();
        window_.GetSafeHwnd()->activateWindow();
        ASSERT_TRUE(WaitFor([&] { return window_.GetSafeHwnd()->isActiveWindow(); }));
    }

    template <typename T>
    T* Control(int id) const {
        return window_.GetControlAs<T>(id);
    }
    // A click as the control sends it, through the window's routing.
    void Click(int id) { Control<DUI::ButtonBase>(id)->Click(); }
    void SelectKey(int keyValue) {
        auto* list = Control<DUI::MouseKeyCtrl>(KeyPage::kIdKeyList);
        for (int i = 0; i < list->GetItemCount(); ++i) {
            if (list->GetItemData(i) == keyValue)
                list->Choose(i);
        }
        ASSERT_EQ(page_->SelectedKey(), keyValue);
    }
    void ChooseInMenu(int menuId, int value) {
        auto* menu = Control<DUI::MComboBox>(menuId);
        for (int i = 0; i < menu->GetCount(); ++i) {
            if (menu->GetItemData(i) == value) {
                menu->Choose(i);
                return;
            }
        }
        FAIL() << "menu " << menuId << " has no item " << value;
    }
    std::string ListText(int keyValue) const {
        auto* list = Control<DUI::MouseKeyCtrl>(KeyPage::kIdKeyList);
        for (int i = 0; i < list->GetItemCount(); ++i) {
            if (list->GetItemData(i) == keyValue)
                return list->GetItemFunction(i);
        }
        return "(no such key)";
    }

    // What the mouse holds for a button, once every posted job has run.
    Slot MouseSlot(int keyValue) {
        EXPECT_TRUE(host_->Session().WaitIdle(5000));
        const auto settings = host_->Simulator()->Settings(product_);
        const auto& table = settings->key_table;
        const size_t at = static_cast<size_t>(3 * keyValue);
        return {table[at], table[at + 1], table[at + 2]};
    }
    std::optional<KeyAssignment> Row(int keyValue) {
        EXPECT_TRUE(host_->Session().WaitIdle(5000));
        KeyAssignment row;
        if (!host_->Store().GetKeyAssignment(host_->Session().State().profile, keyValue, row))
            return std::nullopt;
        return row;
    }
    int KeyTableFrames() {
        EXPECT_TRUE(host_->Session().WaitIdle(5000));
        int frames = 0;
        for (int command : WrittenCommands())
            frames += command == 0x09;
        return frames;
    }

    // The combination panel's key field with the keyboard focus, as a click gives it.
    QLineEdit* FocusKeyField() {
        QLineEdit* field = Control<DUI::MEdit>(KeyPage::kIdComboKey)->Editor();
        field->setFocus(Qt::MouseFocusReason);
        EXPECT_TRUE(WaitFor([&] { return field->hasFocus(); }));
        return field;
    }
    // A key pressed and released as the keyboard delivers it (XKB keycode).
    static void PressKey(QWidget* to, int qtKey, quint32 scanCode, Qt::KeyboardModifiers modifiers = {},
                         const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, qtKey, modifiers, scanCode, 0, 0, text);
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, qtKey, modifiers, scanCode, 0, 0, text);
        QApplication::sendEvent(to, &release);
    }

    KeyPage* page_ = nullptr;
    std::string product_;
};

TEST_F(KeyPageTest, ThePrimaryButtonIsLocked) {
    std::vector<ui::MessageRequest> shown;
    ui::ScopedMessageAnswer answer([&](const ui::MessageRequest& request) {
        shown.push_back(request);
        return ui::kMessageOk;
    });
    const int framesBefore = KeyTableFrames();
    const Slot before = MouseSlot(0);
    SelectKey(0);
    ChooseInMenu(KeyPage::kIdMultimediaMenu, 6);
    Click(KeyPage::kIdDisable);
    Click(KeyPage::kIdCombination);
    Click(KeyPage::kIdFireKey);

    ASSERT_EQ(shown.size(), 4u);
    for (const ui::MessageRequest& request : shown) {
        EXPECT_EQ(request.titleId, 177);
        EXPECT_EQ(request.messageId, 175);
        EXPECT_EQ(request.kind, ui::kMessageOneButton);
    }
    EXPECT_FALSE(Row(0));
    EXPECT_EQ(KeyTableFrames(), framesBefore);
    EXPECT_EQ(MouseSlot(0), before);
    // The editor still shows the left button's own function, and no panel opened.
    EXPECT_TRUE(Control<DUI::MComboBox>(KeyPage::kIdMouseMenu)->GetHighlight());
    EXPECT_FALSE(Control<DUI::MComboBox>(KeyPage::kIdMultimediaMenu)->GetHighlight());
    EXPECT_FALSE(Control<DUI::MButton>(KeyPage::kIdDisable)->GetCheck());
    EXPECT_FALSE(Control<DUI::MControl>(KeyPage::kIdComboKey)->IsVisible());
    EXPECT_FALSE(Control<DUI::MControl>(KeyPage::kIdFireOk)->IsVisible());
}

TEST_F(KeyPageTest, VolumeUpOnTheFourthButtonAndItsReset) {
    SelectKey(3);
    ChooseInMenu(KeyPage::kIdMultimediaMenu, 6);
    const std::optional<KeyAssignment> row = Row(3);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->macro_type, 3);
    EXPECT_EQ(row->macro_value, 6);
    EXPECT_EQ(MouseSlot(3), (Slot{0x80, 0xE9, 0x00}));
    EXPECT_EQ(ListText(3), GetText(117));
    EXPECT_TRUE(Control<DUI::MComboBox>(KeyPage::kIdMultimediaMenu)->GetHighlight());
    EXPECT_FALSE(Control<DUI::MComboBox>(KeyPage::kIdMouseMenu)->GetHighlight());

    // Reset asks; declined, nothing changes.
    std::vector<ui::MessageRequest> shown;
    int reply = ui::kMessageCancel;
    ui::ScopedMessageAnswer answer([&](const ui::MessageRequest& request) {
        shown.push_back(request);
        return reply;
    });
    const int frames = KeyTableFrames();
    Click(KeyPage::kIdResetKey);
    EXPECT_TRUE(Row(3));
    EXPECT_EQ(KeyTableFrames(), frames);
    reply = ui::kMessageOk;
    Click(KeyPage::kIdResetKey);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].titleId, 171);
    EXPECT_EQ(shown[1].kind, ui::kMessageTwoButtons);
    EXPECT_FALSE(Row(3));
    EXPECT_EQ(MouseSlot(3), (Slot{0x10, 0x08, 0x00}));  // the back button again
    EXPECT_EQ(ListText(3), GetText(110));
}

TEST_F(KeyPageTest, FireNumbersAreClampedEvenWhenOkComesStraightAfterTyping) {
    SelectKey(2);
    Click(KeyPage::kIdFireKey);
    ASSERT_TRUE(Control<DUI::MControl>(KeyPage::kIdFireOk)->IsVisible());
    // Typed, and OK clicked without the fields ever losing the focus.
    Control<DUI::MEdit>(KeyPage::kIdFireInterval)->SetTitle("300");
    Control<DUI::MEdit>(KeyPage::kIdFireCount)->SetTitle("3");
    Click(KeyPage::kIdFireOk);

    const std::optional<KeyAssignment> row = Row(2);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->macro_type, 7);
    EXPECT_EQ(row->macro_value, 255);
    EXPECT_EQ(row->macro_value2, 3);
    EXPECT_EQ(MouseSlot(2), (Slot{0x30, 0xFF, 0x03}));
    EXPECT_EQ(Control<DUI::MEdit>(KeyPage::kIdFireInterval)->GetTitle(), "255");
    EXPECT_EQ(ListText(2), GetText(161));
    EXPECT_TRUE(Control<DUI::MButton>(KeyPage::kIdFireKey)->GetCheck());

    // Leaving a field clamps it on the spot.
    Control<DUI::MEdit>(KeyPage::kIdFireCount)->SetTitle("999");
    window_.OnMessage(KeyPage::kIdFireCount, DUI::kNotifyKillFocus, 0, 0);
    EXPECT_EQ(Control<DUI::MEdit>(KeyPage::kIdFireCount)->GetTitle(), "255");
}

TEST_F(KeyPageTest, CtrlAltAFromTheKeyboard) {
    SelectKey(4);
    // A key captured before is gone when the panel opens again.
    Click(KeyPage::kIdCombination);
    QLineEdit* field = FocusKeyField();
    ASSERT_TRUE(page_->CaptureArmed());
    PressKey(field, Qt::Key_Q, 24);
    EXPECT_EQ(page_->CapturedName(), "Q");
    Click(KeyPage::kIdCombination);
    EXPECT_EQ(page_->CapturedCode(), 0);
    EXPECT_TRUE(field->text().isEmpty());

    field = FocusKeyField();
    PressKey(field, Qt::Key_A, 38, {}, QStringLiteral("a"));
    // Holding Ctrl for the key does not replace it.
    PressKey(field, Qt::Key_Control, 37, Qt::ControlModifier);
    EXPECT_EQ(page_->CapturedCode(), 0x41);
    EXPECT_EQ(field->text(), "A");
    Click(KeyPage::kIdComboCtrl);
    Click(KeyPage::kIdComboAlt);
    Click(KeyPage::kIdComboOk);

    const std::optional<KeyAssignment> row = Row(4);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->macro_type, 2);
    EXPECT_EQ(row->macro_value, 4);
    EXPECT_EQ(row->macro_value2, 5);
    EXPECT_EQ(row->macro_desc, "Ctrl + Alt + A");
    EXPECT_EQ(MouseSlot(4), (Slot{0x70, 0x05, 0x04}));
    EXPECT_EQ(ListText(4), "Ctrl + Alt + A");
    // The panel stays open after storing.
    EXPECT_TRUE(Control<DUI::MControl>(KeyPage::kIdComboOk)->IsVisible());
    EXPECT_TRUE(Control<DUI::MButton>(KeyPage::kIdCombination)->GetCheck());
}

TEST_F(KeyPageTest, AShortcutPressedWholeIsTakenWithItsModifiers) {
    SelectKey(4);
    Click(KeyPage::kIdCombination);
    QLineEdit* field = FocusKeyField();
    auto toggles = [&] {
        std::vector<int> checked;
        for (int id :
             {KeyPage::kIdComboCtrl, KeyPage::kIdComboWin, KeyPage::kIdComboAlt, KeyPage::kIdComboShift})
            checked.push_back(Control<DUI::MButton>(id)->GetCheck());
        return checked;  // Ctrl, Win, Alt, Shift
    };
    // Ctrl and Shift go down first, then F5.
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier, 37, 0, 0);
    QApplication::sendEvent(field, &ctrl);
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, ctrlShift, 50, 0, 0);
    QApplication::sendEvent(field, &shift);
    PressKey(field, Qt::Key_F5, 71, ctrlShift);
    EXPECT_EQ(field->text(), "F5");
    EXPECT_EQ(toggles(), (std::vector<int>{1, 0, 0, 1}));
    Click(KeyPage::kIdComboOk);
    const std::optional<KeyAssignment> row = Row(4);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->macro_value, 0x3E);
    EXPECT_EQ(row->macro_value2, 0x03);
    EXPECT_EQ(row->macro_desc, "Ctrl + Shift + F5");
    EXPECT_EQ(MouseSlot(4), (Slot{0x70, 0x03, 0x3E}));
    EXPECT_EQ(ListText(4), "Ctrl + Shift + F5");

    // Another shortcut replaces the whole one; a key alone keeps the toggles as they are.
    PressKey(field, Qt::Key_D, 40, Qt::MetaModifier | Qt::AltModifier);
    EXPECT_EQ(toggles(), (std::vector<int>{0, 1, 1, 0}));
    PressKey(field, Qt::Key_Exclam, 10, Qt::ShiftModifier);
    EXPECT_EQ(field->text(), "1");
    EXPECT_EQ(toggles(), (std::vector<int>{0, 0, 0, 1}));
    PressKey(field, Qt::Key_F6, 72);
    EXPECT_EQ(field->text(), "F6");
    EXPECT_EQ(toggles(), (std::vector<int>{0, 0, 0, 1}));
}

// The WCAG contrast ratio of two opaque colours.
double ContrastRatio(const QColor& a, const QColor& b) {
    auto luminance = [](const QColor& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `over` drawn with its alpha on the opaque `under`.
QColor Blend(const QColor& over, const QColor& under) {
    const double alpha = over.alphaF();
    auto mix = [alpha](double top, double bottom) { return top * alpha + bottom * (1 - alpha); };
    return QColor::fromRgbF(static_cast<float>(mix(over.redF(), under.redF())),
                            static_cast<float>(mix(over.greenF(), under.greenF())),
                            static_cast<float>(mix(over.blueF(), under.blueF())));
}

TEST_F(KeyPageTest, TheKeyFieldsHintReadsOnTheField) {
    SelectKey(2);
    Click(KeyPage::kIdCombination);
    auto* field = Control<DUI::MEdit>(KeyPage::kIdComboKey);
    ASSERT_TRUE(field->Editor()->text().isEmpty());
    EXPECT_EQ(field->Editor()->placeholderText().toStdString(), GetText(162));
    // The field's own surface, beside the centred hint, as it is drawn.
    const QImage drawn = field->grab().toImage();
    const QColor well = drawn.pixelColor(6, drawn.height() / 2);
    const QColor hint = Blend(field->Editor()->palette().color(QPalette::PlaceholderText), well);
    EXPECT_GE(ContrastRatio(hint, well), 4.5)
        << hint.name().toStdString() << " on " << well.name().toStdString();
}

TEST_F(KeyPageTest, OnlyTheMenuOfTheBoundFunctionShowsAValue) {
    SelectKey(3);
    ChooseInMenu(KeyPage::kIdMultimediaMenu, 6);  // Volume Up
    SelectKey(2);
    SelectKey(3);
    auto value = [&](int id) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(window_.GetControl(id));
        return iface ? iface->text(QAccessible::Value).toStdString() : std::string();
    };
    for (int id : {KeyPage::kIdMouseMenu, KeyPage::kIdMultimediaMenu, KeyPage::kIdMacroMenu,
                   KeyPage::kIdSystemMenu, KeyPage::kIdDpiMenu, KeyPage::kIdSpecialMenu}) {
        auto* menu = Control<DUI::MComboBox>(id);
        if (id == KeyPage::kIdMultimediaMenu) {
            EXPECT_TRUE(menu->GetHighlight());
            EXPECT_EQ(menu->GetItemData(menu->GetCurSel()), 6);
            EXPECT_EQ(value(id), GetText(117));
            continue;
        }
        // Nothing of theirs is chosen, and they say so to the eye and to a reader alike.
        EXPECT_FALSE(menu->GetHighlight()) << id;
        EXPECT_EQ(menu->GetCurSel(), -1) << id;
        EXPECT_EQ(menu->Box()->placeholderText().toStdString(), GetText(740)) << id;
        EXPECT_EQ(value(id), GetText(740)) << id;
    }

    // A function the menu does not offer (wheel up, from an imported profile) is named in
    // its family's menu; choosing from a menu still works with nothing selected before.
    KeyAssignment wheel;
    wheel.profile = host_->Session().State().profile;
    wheel.key_code = 4;
    wheel.macro_type = 1;
    wheel.macro_value = 7;
    ASSERT_NE(host_->Store().SetKeyAssignment(wheel), 0);
    SelectKey(4);
    EXPECT_TRUE(Control<DUI::MComboBox>(KeyPage::kIdMouseMenu)->GetHighlight());
    EXPECT_EQ(value(KeyPage::kIdMouseMenu), GetText(112));
    ChooseInMenu(KeyPage::kIdSystemMenu, 3);  // Calculator
    EXPECT_EQ(Row(4)->macro_type, 8);
    EXPECT_EQ(value(KeyPage::kIdSystemMenu), GetText(129));
    EXPECT_EQ(value(KeyPage::kIdMouseMenu), GetText(740));
}

TEST_F(KeyPageTest, ShiftAloneAndNothingAtAll) {
    SelectKey(1);
    const int frames = KeyTableFrames();
    // Nothing chosen: nothing stored, nothing sent.
    Click(KeyPage::kIdCombination);
    Click(KeyPage::kIdComboOk);
    EXPECT_FALSE(Row(1));
    EXPECT_EQ(KeyTableFrames(), frames);

    Click(KeyPage::kIdComboShift);
    Click(KeyPage::kIdComboOk);
    const std::optional<KeyAssignment> row = Row(1);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->macro_value, 0);
    EXPECT_EQ(row->macro_value2, 2);
    EXPECT_EQ(row->macro_desc, "Shift");
    EXPECT_EQ(MouseSlot(1), (Slot{0x70, 0x02, 0x00}));
}

TEST_F(KeyPageTest, KeysAreTakenOnlyWhileTheFieldHasTheFocusInTheActiveWindow) {
    SelectKey(2);
    Click(KeyPage::kIdCombination);
    QLineEdit* field = Control<DUI::MEdit>(KeyPage::kIdComboKey)->Editor();
    // Without the focus nothing is armed, and a key sent to the field is not taken.
    EXPECT_FALSE(page_->CaptureArmed());
    PressKey(field, Qt::Key_B, 56);
    EXPECT_EQ(page_->CapturedCode(), 0);

    field = FocusKeyField();
    // Another window active: keys are not taken although the field keeps its focus.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return other.isActiveWindow(); }));
    ASSERT_EQ(window_.GetSafeHwnd()->focusWidget(), field);
    PressKey(field, Qt::Key_B, 56);
    EXPECT_EQ(page_->CapturedCode(), 0);
    other.hide();
    window_.GetSafeHwnd()->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return window_.GetSafeHwnd()->isActiveWindow(); }));
    field = FocusKeyField();
    PressKey(field, Qt::Key_B, 56);
    EXPECT_EQ(page_->CapturedCode(), 'B');

    // Leaving the field disarms the capture; the key it took stays.
    Control<DUI::MComboBox>(KeyPage::kIdMouseMenu)->Box()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(WaitFor([&] { return !page_->CaptureArmed(); }));
    EXPECT_EQ(page_->CapturedCode(), 'B');
}

TEST_F(KeyPageTest, AMacroGoesToTheMouseBeforeTheKeyTable) {
    const int macro = host_->Store().AddMacro("Custom 1");
    ASSERT_NE(macro, 0);
    // A down, 20 ms, A up.
    host_->Store().AddMacroEvents(
        {{0, macro, 2, 0, 0x41, 0, "A"}, {0, macro, 1, 1, 20, 0, ""}, {0, macro, 3, 2, 0x41, 0, "A"}});
    // Without macros the menu has nothing to offer; the macro page's change fills it.
    EXPECT_FALSE(Control<DUI::MComboBox>(KeyPage::kIdMacroMenu)->IsEnabled());
    window_.ShowSessionState(session::kStateMacros);
    ASSERT_EQ(Control<DUI::MComboBox>(KeyPage::kIdMacroMenu)->GetCount(), 1);
    EXPECT_TRUE(Control<DUI::MComboBox>(KeyPage::kIdMacroMenu)->IsEnabled());

    SelectKey(3);
    EXPECT_TRUE(host_->Session().WaitIdle(5000));
    const size_t before = WrittenCommands().size();
    ChooseInMenu(KeyPage::kIdMacroMenu, macro);
    EXPECT_TRUE(host_->Session().WaitIdle(5000));
    std::vector<int> sent = WrittenCommands();
    sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent.front(), 0x08);
    EXPECT_EQ(sent.back(), 0x09);
    EXPECT_EQ(Row(3)->macro_value, macro);
    EXPECT_EQ(MouseSlot(3)[0], 0x90);
    EXPECT_FALSE(host_->Simulator()->Settings(product_)->macros.at(3).empty());
    EXPECT_EQ(ListText(3), "Custom 1");
}

TEST_F(KeyPageTest, EveryControlIsNamedAndReachedByTheKeyboard) {
    SelectKey(2);
    Click(KeyPage::kIdCombination);
    const std::vector<DUI::MControl*> chain = DUI::FocusChain(window_.GetControls());
    auto inChain = [&](int id) {
        return std::find(chain.begin(), chain.end(), window_.GetControl(id)) != chain.end();
    };
    const int reachable[] = {KeyPage::kIdResetAll,    KeyPage::kIdKeyList,  KeyPage::kIdResetKey,
                             KeyPage::kIdMouseMenu,   KeyPage::kIdDpiMenu,  KeyPage::kIdSpecialMenu,
                             KeyPage::kIdCombination, KeyPage::kIdFireKey,  KeyPage::kIdDisable,
                             KeyPage::kIdComboClose,  KeyPage::kIdComboKey, KeyPage::kIdComboCtrl,
                             KeyPage::kIdComboShift,  KeyPage::kIdComboOk};
    for (int id : reachable)
        EXPECT_TRUE(inChain(id)) << id;
    // The key list comes before the editor, whose menus go top to bottom.
    auto at = [&](int id) {
        return std::find(chain.begin(), chain.end(), window_.GetControl(id)) - chain.begin();
    };
    EXPECT_LT(at(KeyPage::kIdKeyList), at(KeyPage::kIdMouseMenu));
    EXPECT_LT(at(KeyPage::kIdMouseMenu), at(KeyPage::kIdMultimediaMenu));
    EXPECT_LT(at(KeyPage::kIdDisable), at(KeyPage::kIdComboKey));

    auto name = [&](int id) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(window_.GetControl(id));
        return iface ? iface->text(QAccessible::Name).toStdString() : std::string();
    };
    for (int id = KeyPage::kIds.first; id <= KeyPage::kIds.last; ++id) {
        DUI::MControl* control = window_.GetControl(id);
        if (control && control->IsVisible() && control->focusPolicy() != Qt::NoFocus) {
            EXPECT_FALSE(name(id).empty()) << id;
        }
    }
    EXPECT_EQ(name(KeyPage::kIdComboKey), GetText(160));
    EXPECT_EQ(name(KeyPage::kIdMultimediaMenu), GetText(116));
    EXPECT_EQ(name(KeyPage::kIdResetKey), GetText(104));

    // In Chinese: the page's texts, the menus' items and the buttons' functions follow.
    SetCurrentLanguage(kLcidChineseSimplified);
    window_.PostMessage(ui::kMsgLanguage, 0, 0);
    ASSERT_TRUE(
        WaitFor([&] { return Control<DUI::MControl>(KeyPage::kIdTitle)->GetTitle() == GetText(100); }));
    EXPECT_EQ(GetText(100), "按键设置");
    EXPECT_EQ(name(KeyPage::kIdMultimediaMenu), "多媒体");
    EXPECT_EQ(Control<DUI::MComboBox>(KeyPage::kIdMouseMenu)->GetItemText(0), "左键");
    EXPECT_EQ(ListText(1), "右键");
    SetCurrentLanguage(kLcidEnglish);
}

}  // namespace
}  // namespace whisker::test
