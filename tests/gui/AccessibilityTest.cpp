// What assistive technology reads from the toolkit's controls through Qt's accessibility
// interfaces (the same ones the AT-SPI bridge serves to screen readers): role, name,
// description, value, state, children and actions, the keyboard's way through a dialog,
// and the main window as a screen reader finds it.
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>

#include "GuiFixture.h"
#include "app/AppIdentity.h"
#include "app/AppRegistry.h"
#include "app/Language.h"
#include "app/TextTable.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/WaitDlg.h"
#include "ui/main/DeviceMainDlg.h"
#include "ui/main/FrameIds.h"
#include "ui/pages/macro/RecordEditDlg.h"
#include "ui/pages/performance/PaletteDlg.h"
#include "ui/pages/profile/ProfileDlg.h"
#include "ui/toolkit/BasicControls.h"
#include "ui/toolkit/Buttons.h"
#include "ui/toolkit/ComboBoxes.h"
#include "ui/toolkit/DeviceControls.h"
#include "ui/toolkit/DpiControl.h"
#include "ui/toolkit/Edits.h"
#include "ui/toolkit/ItemLists.h"
#include "ui/toolkit/MenuWnd.h"
#include "ui/toolkit/Palette.h"
#include "ui/toolkit/Progress.h"
#include "ui/toolkit/RecordList.h"
#include "ui/toolkit/SelectorControls.h"
#include "ui/toolkit/Sliders.h"
#include "ui/toolkit/TabCtrl.h"

namespace whisker::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using A = QAccessibleActionInterface;

// Every helper goes through Qt's lookup, which returns the same interface object for the same
// QObject, so the tests below can compare these pointers for identity.
QAccessibleInterface* Iface(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

std::string Name(QAccessibleInterface* iface) {
    return iface ? iface->text(QAccessible::Name).toStdString() : std::string("<none>");
}

// Interfaces without an action interface give an empty list, which is what cases expecting no
// actions compare against.
QStringList Actions(QAccessibleInterface* iface) {
    return iface->actionInterface() ? iface->actionInterface()->actionNames() : QStringList();
}

// A failed ASSERT here returns only from this helper, not from the calling test, so the caller
// goes on running. The streamed messages name the interface and the missing action.
void Do(QAccessibleInterface* iface, const QString& action) {
    ASSERT_NE(iface->actionInterface(), nullptr) << Name(iface);
    ASSERT_TRUE(Actions(iface).contains(action)) << Name(iface) << " lacks " << action.toStdString();
    iface->actionInterface()->doAction(action);
    // A click asked for this way runs from the event loop, once the request has returned.
    QApplication::processEvents();
}

std::vector<std::string> ChildNames(QAccessibleInterface* iface) {
    std::vector<std::string> names;
    for (int i = 0; i < iface->childCount(); ++i)
        names.push_back(Name(iface->child(i)));
    return names;
}

// The first interface under `root` (itself included) with this role and name, depth first.
QAccessibleInterface* Find(QAccessibleInterface* root, QAccessible::Role role, const QString& name) {
    // child(i) may give null, so each level of the recursion starts with this guard.
    if (!root)
        return nullptr;
    if (root->role() == role && root->text(QAccessible::Name) == name)
        return root;
    for (int i = 0; i < root->childCount(); ++i) {
        if (QAccessibleInterface* found = Find(root->child(i), role, name))
            return found;
    }
    return nullptr;
}

class AccessibilityTest : public GuiTest {
protected:
    void SetUp() override {
        Open();
        // Focus, Tab and key tests need an active window, so every test starts only once the
        // fixture's dialog has become the active one.
        dialog_.GetSafeHwnd()->activateWindow();
        ASSERT_TRUE(WaitFor([&] { return dialog_.GetSafeHwnd()->isActiveWindow(); }));
    }

    // Notices of one control, as (code, wParam).
    std::vector<std::pair<int, DUI::WPARAM>> NoticesOf(int id) const {
        // The dialog's order of notices is kept, so two controls driven the same way compare equal
        // only when their sequences match one for one.
        std::vector<std::pair<int, DUI::WPARAM>> seen;
        for (const Notice& notice : dialog_.notices) {
            if (notice.id == id)
                seen.emplace_back(notice.code, notice.wParam);
        }
        return seen;
    }
};

// ---- Controls by kind ----

// One control kind as a listener should find it: made with a title and tooltip, then set
// up; the name, description, value, actions (the default first) and check state read back.
struct KindCase {
    // The case is built fluently: every setter returns the case itself. Fields left unset keep the
    // defaults below, which are what a plain control is expected to read.
    KindCase(const char* kind, QAccessible::Role expectedRole) : className(kind), role(expectedRole) {}
    KindCase& Title(const char* text) {
        title = text;
        return *this;
    }
    KindCase& Tip(const char* text) {
        tooltip = text;
        return *this;
    }
    KindCase& Then(std::function<void(DUI::MControl*)> step) {
        setup = std::move(step);
        return *this;
    }
    KindCase& Reads(const char* expectedName, const char* expectedValue = "",
                    const char* expectedDescription = "") {
        name = expectedName;
        value = expectedValue;
        description = expectedDescription;
        return *this;
    }
    KindCase& Acts(QStringList expectedActions) {
        actions = std::move(expectedActions);
        return *this;
    }
    KindCase& Checks(bool isChecked) {
        checkable = true;
        checked = isChecked;
        return *this;
    }

    const char* className;
    QAccessible::Role role;
    std::string title, tooltip, name, value, description;
    // The default does nothing, so cases without Then run through the same loop unchanged.
    std::function<void(DUI::MControl*)> setup = [](DUI::MControl*) {};
    QStringList actions;
    // Both stay false unless Checks is called. The loop compares them with the interface's
    // checkable and checked state for every kind, so a kind that wrongly reports checkable fails.
    bool checkable = false;
    bool checked = false;
};

template <typename T>
std::function<void(DUI::MControl*)> As(std::function<void(T*)> step) {
    // The cast is not checked, so a case must pass a class name whose control really is a T.
    return [step](DUI::MControl* control) { step(static_cast<T*>(control)); };
}

TEST_F(AccessibilityTest, EveryKindHasItsRoleNameValueStateAndActions) {
    // Each list puts the default action first and ends with setFocus. Every kind that has any
    // action lists setFocus.
    const QStringList press{A::pressAction(), A::setFocusAction()};
    const QStringList toggle{A::toggleAction(), A::setFocusAction()};
    const QStringList focus{A::setFocusAction()};
    const std::vector<KindCase> cases = {
        KindCase("MText", QAccessible::StaticText).Title("Battery").Reads("Battery"),
        KindCase("MPicture", QAccessible::Graphic).Tip("The mouse").Reads("The mouse"),
        KindCase("MButton", QAccessible::Button)
            .Title("Apply")
            .Tip("Send it to the mouse")
            .Reads("Apply", "", "Send it to the mouse")
            .Acts(press),
        KindCase("CImageButton", QAccessible::Button).Tip("Close").Reads("Close").Acts(press),
        KindCase("CTextButton", QAccessible::Link).Title("Website").Reads("Website").Acts(press),
        KindCase("MButton2", QAccessible::Button)
            .Title("Lift-off")
            .Then(As<DUI::ButtonBase>([](auto* b) { b->SetCheck(1); }))
            .Reads("Lift-off")
            .Acts(press)
            .Checks(true),
        KindCase("CRadioButton", QAccessible::RadioButton)
            .Title("Left-handed")
            .Then(As<DUI::ButtonBase>([](auto* b) { b->SetCheck(1); }))
            .Reads("Left-handed")
            .Acts(toggle)
            .Checks(true),
        KindCase("CCheckButton", QAccessible::CheckBox)
            .Title("Snap")
            .Reads("Snap")
            .Acts(toggle)
            .Checks(false),
        KindCase("CColorButton", QAccessible::RadioButton)
            .Tip("Stage colour")
            .Then(As<DUI::CColorButton>([](auto* swatch) {
                swatch->SetGroupName("slots");
                // Reading the low byte as red gives red 0xFF, green 0x80 and blue 0x00, which
                // reads back as "#FF8000". The palette below follows the same order, so 0x0000FF
                // reads "#FF0000".
                swatch->SetColor(0x0080FF);  // red in the low byte
            }))
            .Reads("Stage colour", "#FF8000")
            .Acts(press)
            .Checks(false),
        KindCase("MEdit", QAccessible::EditableText)
            .Title("Profile 1")
            .Tip("Profile name")
            .Reads("Profile name", "Profile 1")
            .Acts(focus),
        KindCase("MComboBox", QAccessible::ComboBox)
            .Tip("Polling rate")
            .Then(As<DUI::MComboBox>([](auto* combo) {
                combo->AddString("125 Hz");
                combo->AddString("500 Hz");
                combo->SetCurSel(1);
            }))
            .Reads("Polling rate", "500 Hz")
            .Acts({A::showMenuAction(), A::setFocusAction()}),
        KindCase("MPalette", QAccessible::ColorChooser)
            .Tip("Colour")
            .Then(As<DUI::MPalette>([](auto* palette) { palette->SetSelectColor(0x0000FF); }))
            .Reads("Colour", "#FF0000"),
        KindCase("CArea", QAccessible::Grouping).Title("Lighting").Reads("Lighting"),
        KindCase("CRoundArea", QAccessible::Pane),
        KindCase("MTabLayout", QAccessible::Pane),
        KindCase("MTabCtrl", QAccessible::PageTabList).Acts(focus),
        KindCase("MProgress", QAccessible::ProgressBar)
            .Tip("Upgrade")
            .Then(As<DUI::MProgress>([](auto* bar) { bar->SetPos(40); }))
            .Reads("Upgrade", "40%"),
        KindCase("LightSlider", QAccessible::Slider)
            .Tip("Brightness")
            .Then(As<DUI::SliderBase>([](auto* slider) { slider->SetPos(3); }))
            .Reads("Brightness", "3")
            .Acts({A::increaseAction(), A::decreaseAction(), A::setFocusAction()}),
        KindCase("DPIControl", QAccessible::List)
            .Tip("DPI stages")
            .Then(As<DUI::DPIControl>([](auto* dpi) {
                dpi->AddStage(800, 0xFF);
                dpi->AddStage(1600, 0xFF00);
                dpi->SetCurSel(1);
            }))
            .Reads("DPI stages", "1600")
            .Acts(focus),
        KindCase("ReporteCtrl", QAccessible::List)
            .Tip("Report rate")
            .Then(As<DUI::ReporteCtrl>([](auto* rates) {
                rates->AddItem("500Hz", 2, 0xFF);
                rates->AddItem("1000Hz", 1, 0xFF);
                rates->SetCurSel(0);
            }))
            .Reads("Report rate", "500Hz")
            .Acts(focus),
        KindCase("MacroList", QAccessible::List).Tip("Macros").Reads("Macros").Acts(focus),
        KindCase("CDeviceList", QAccessible::List).Acts(focus),
        KindCase("MouseCtrl", QAccessible::List).Tip("Buttons").Reads("Buttons"),
        KindCase("BatteryCtrl", QAccessible::ProgressBar)
            .Tip("Battery")
            .Then(As<DUI::BatteryCtrl>([](auto* battery) { battery->SetValue(80); }))
            .Reads("Battery", "80%"),
        KindCase("CDeviceState", QAccessible::StaticText).Title("USB").Reads("USB"),
    };
    // The id is pre-incremented, so the first control gets 101 and each case gets a fresh id.
    int id = 100;
    for (const KindCase& c : cases) {
        // Every case's control is created over the same rectangle. Cases without Title pass an
        // empty title.
        DUI::MControl* control = dialog_.CreateControl(c.className, ++id, QRect(10, 10, 300, 40), c.title);
        ASSERT_NE(control, nullptr) << c.className;
        control->SetTooltip(c.tooltip);
        // Setup runs after the tooltip is set and before the interface is fetched, so the reads
        // below see the fully configured control.
        c.setup(control);
        QAccessibleInterface* iface = Iface(control);
        ASSERT_NE(iface, nullptr) << c.className;
        EXPECT_EQ(iface->role(), c.role) << c.className;
        EXPECT_EQ(Name(iface), c.name) << c.className;
        EXPECT_EQ(iface->text(QAccessible::Description).toStdString(), c.description) << c.className;
        EXPECT_EQ(iface->text(QAccessible::Value).toStdString(), c.value) << c.className;
        EXPECT_EQ(Actions(iface), c.actions) << c.className;
        EXPECT_EQ(iface->state().checkable, c.checkable) << c.className;
        EXPECT_EQ(iface->state().checked, c.checked) << c.className;
        // A control is focusable exactly when its case lists actions: every non-empty list above
        // holds setFocus, while kinds such as MText or MProgress list none.
        EXPECT_EQ(iface->state().focusable, !c.actions.isEmpty()) << c.className;
        EXPECT_FALSE(iface->state().disabled) << c.className;
        // The same interface is read again after each change, so its state must follow the control
        // live rather than hold a snapshot.
        control->SetEnabled(false);
        EXPECT_TRUE(iface->state().disabled) << c.className;
        // Nothing is clickable while disabled.
        for (const QString& action : {A::pressAction(), A::toggleAction(), A::showMenuAction()})
            EXPECT_FALSE(Actions(iface).contains(action)) << c.className;
        // Each control ends disabled and hidden before the next case is created over the same
        // rectangle.
        control->SetVisible(false);
        EXPECT_TRUE(iface->state().invisible) << c.className;
    }
}

TEST_F(AccessibilityTest, NameIsTheTitleElseTheTooltipElseTheCaptionBeforeIt) {
    // A label left of a slider, a label above an edit, a label then a button then a
    // combo (the button is between: no caption), a picture between label and list.
    dialog_.CreateControl("MText", 1, QRect(10, 10, 100, 30), "Brightness");
    // The slider sits on the same row as the "Brightness" text and to its right. With no title or
    // tooltip of its own, it takes that text as its name.
    auto* slider = dialog_.CreateControl("LightSlider", 2, QRect(120, 10, 200, 30), {});
    dialog_.CreateControl("MText", 3, QRect(10, 60, 200, 20), "Profile name");
    auto* edit = dialog_.CreateControl("MEdit", 4, QRect(10, 85, 200, 30), "Office");
    dialog_.CreateControl("MText", 5, QRect(10, 130, 100, 30), "Sensor");
    auto* button = dialog_.CreateControl("MButton", 6, QRect(120, 130, 80, 30), "Reset");
    // The combo shares a row with "Sensor", but the Reset button lies between them, so the combo
    // gets no caption.
    auto* combo = dialog_.CreateControl("MComboBox", 7, QRect(210, 130, 100, 30), {});
    dialog_.CreateControl("MText", 8, QRect(10, 200, 100, 30), "Macros");
    // A 4-pixel picture sits between "Macros" and the list. Pictures are passed over when looking
    // for the caption.
    dialog_.CreateControl("MPicture", 9, QRect(10, 230, 300, 4), {});
    auto* list = dialog_.CreateControl("MacroList", 10, QRect(10, 240, 300, 200), {});
    dialog_.CreateControl("MText", 11, QRect(400, 300, 100, 30), "Far below");
    auto* below = dialog_.CreateControl("LightSlider", 12, QRect(380, 10, 100, 30), {});  // above its text

    EXPECT_EQ(Name(Iface(slider)), "Brightness");
    EXPECT_EQ(Name(Iface(edit)), "Profile name") << "an edit's title is its text, not its name";
    EXPECT_EQ(Iface(edit)->text(QAccessible::Value).toStdString(), "Office");
    EXPECT_EQ(Name(Iface(button)), "Reset");
    EXPECT_EQ(Name(Iface(combo)), "") << "the button stands between the text and the combo";
    EXPECT_EQ(Name(Iface(list)), "Macros") << "a picture between them does not count";
    EXPECT_EQ(Name(Iface(below)), "") << "a text after the control does not caption it";

    // A tooltip goes before the caption and becomes the description under a title.
    combo->SetTooltip("Lift-off distance");
    // With no title, the tooltip becomes the name.
    EXPECT_EQ(Name(Iface(combo)), "Lift-off distance");
    button->SetTooltip("Back to the factory settings");
    // With a title, the title stays the name and the tooltip moves to the description.
    EXPECT_EQ(Name(Iface(button)), "Reset");
    EXPECT_EQ(Iface(button)->text(QAccessible::Description).toStdString(), "Back to the factory settings");
    // Titles change with the language: the name is read anew.
    button->SetTitle("重置");
    // The name is read from the current title on every query, so a title set after creation shows
    // at once.
    EXPECT_EQ(Name(Iface(button)), "重置");
}

// ---- Actions do what a click does ----

TEST_F(AccessibilityTest, ButtonActionsDoWhatAClickDoes) {
    struct Case {
        const char* className;
        QString action;
    };
    const Case cases[] = {
        {"MButton", A::pressAction()},       {"MButton2", A::pressAction()},
        {"CImageButton", A::pressAction()},  {"CTextButton", A::pressAction()},
        {"CRadioButton", A::toggleAction()}, {"CCheckButton", A::toggleAction()},
        {"CColorButton", A::pressAction()},
    };
    // Mouse twins get ids from 11 up and action twins the same id plus 100, so no two ids collide
    // across the cases.
    int id = 10;
    for (const Case& c : cases) {
        // Twins: one clicked with the mouse, one through its action.
        auto* clicked = Make<DUI::ButtonBase>(c.className, ++id, QRect(10, 10, 120, 40), "Go");
        auto* acted = Make<DUI::ButtonBase>(c.className, id + 100, QRect(10, 60, 120, 40), "Go");
        QTest::mouseClick(clicked, Qt::LeftButton);
        Do(Iface(acted), c.action);
        // Equal notices alone would pass if neither twin sent any, so the next check also demands
        // exactly one.
        EXPECT_EQ(NoticesOf(id + 100), NoticesOf(id)) << c.className;
        EXPECT_EQ(NoticesOf(id).size(), 1u) << c.className;
        // For the toggling kinds both twins flip, and the interface's checked state must agree
        // with the control's.
        EXPECT_EQ(acted->GetCheck(), clicked->GetCheck()) << c.className;
        EXPECT_EQ(Iface(acted)->state().checked, clicked->GetCheck() != 0) << c.className;
    }
}

TEST_F(AccessibilityTest, SliderValueMovesAsTheKeysDoAndProgressIsReadOnly) {
    auto* slider = Make<DUI::LightSlider>("LightSlider", 1, QRect(10, 10, 200, 30));
    slider->SetPos(2);
    QAccessibleValueInterface* value = Iface(slider)->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    // The slider's range is 0 to 4, in steps of 1.
    EXPECT_EQ(value->maximumValue().toInt(), 4);
    EXPECT_EQ(value->minimumStepSize().toInt(), 1);
    // The increase moves the slider from 2 to 3.
    Do(Iface(slider), A::increaseAction());
    EXPECT_EQ(slider->GetPos(), 3);
    value->setCurrentValue(9);  // clamped, as a drag to the end
    EXPECT_EQ(value->currentValue().toInt(), 4);
    Do(Iface(slider), A::decreaseAction());
    EXPECT_EQ(slider->GetPos(), 3);
    // The increase, the clamped set and the decrease each send one click, three in all.
    EXPECT_THAT(dialog_.CodesOf(1), ElementsAre(DUI::kNotifyClick, DUI::kNotifyClick, DUI::kNotifyClick));

    auto* bar = Make<DUI::MProgress>("MProgress", 2, QRect(10, 60, 200, 30));
    // With a range of 200, position 50 reads as 50/200 = 25%. The value interface still reports
    // the raw 50 and the maximum 200.
    bar->SetRange(200);
    bar->SetPos(50);
    QAccessibleValueInterface* progress = Iface(bar)->valueInterface();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->currentValue().toInt(), 50);
    EXPECT_EQ(progress->maximumValue().toInt(), 200);
    EXPECT_EQ(Iface(bar)->text(QAccessible::Value).toStdString(), "25%");
    // A progress bar is read-only: setting its value through the interface leaves the position at
    // 50.
    progress->setCurrentValue(100);
    EXPECT_EQ(bar->GetPos(), 50);
    EXPECT_TRUE(Iface(bar)->state().readOnly);
    // Plain text offers no value interface at all.
    EXPECT_EQ(Iface(Make<DUI::MText>("MText", 3, QRect(0, 0, 9, 9), "x"))->valueInterface(), nullptr);
}

TEST_F(AccessibilityTest, EditTextIsReadAndTypedThroughTheInterfaceAndItsFieldSpeaksForIt) {
    auto* edit = Make<DUI::MEdit>("MEdit", 1, QRect(10, 10, 200, 30), "Office");
    edit->SetTooltip("Profile name");
    QAccessibleInterface* iface = Iface(edit);
    ASSERT_NE(iface->textInterface(), nullptr);
    ASSERT_NE(iface->editableTextInterface(), nullptr);
    // "Office" has 6 characters, and text(0, 3) returns the first three.
    EXPECT_EQ(iface->textInterface()->characterCount(), 6);
    EXPECT_EQ(iface->textInterface()->text(0, 3).toStdString(), "Off");
    // Inserting at offset 6, the end of the text, appends to it.
    iface->editableTextInterface()->insertText(6, " 2");
    EXPECT_EQ(edit->Editor()->text().toStdString(), "Office 2");
    EXPECT_EQ(iface->text(QAccessible::Value).toStdString(), "Office 2");
    // Exactly one text-changed notice arrives.
    EXPECT_THAT(dialog_.CodesOf(1), ElementsAre(DUI::kNotifyTextChanged)) << "as typing does";
    // Setting the Value text sets the edit's title, because the title is the edit's text.
    iface->setText(QAccessible::Value, "Home");
    EXPECT_EQ(edit->GetTitle(), "Home");
    edit->SetReadOnly(true);
    EXPECT_TRUE(iface->state().readOnly);
    // Read-only also blocks deletion through the interface, so the title stays "Home".
    iface->editableTextInterface()->deleteText(0, 4);
    EXPECT_EQ(edit->GetTitle(), "Home");
    // The edit lists no children, yet its inner field reports the edit as its parent below. A
    // reader that lands on the field can climb up, and the field is never counted twice.
    EXPECT_EQ(iface->childCount(), 0);

    // The focus lands on the inner field: it answers as the edit does.
    QAccessibleInterface* field = Iface(edit->Editor());
    EXPECT_EQ(field->role(), QAccessible::EditableText);
    EXPECT_EQ(Name(field), "Profile name");
    EXPECT_EQ(field->parent(), iface);
    // OnFocus moves the keyboard focus into the inner field, and then both the edit and the field
    // report focused.
    edit->OnFocus(1);
    ASSERT_TRUE(WaitFor([&] { return edit->Editor()->hasFocus(); }));
    EXPECT_TRUE(iface->state().focused);
    EXPECT_TRUE(field->state().focused);

    auto* combo = Make<DUI::MComboBox>("MComboBox", 2, QRect(10, 60, 200, 30));
    combo->SetTooltip("Sensor");
    // The combo's inner box answers with the combo role and the control's tooltip as its name.
    QAccessibleInterface* box = Iface(combo->Box());
    EXPECT_EQ(box->role(), QAccessible::ComboBox);
    EXPECT_EQ(Name(box), "Sensor");
    EXPECT_EQ(box->childCount(), 0) << "the items hang under the control once";
}

// ---- Items ----

TEST_F(AccessibilityTest, ItemControlsListTheirItemsAndChooseThemAsAClickDoes) {
    struct Case {
        const char* className;
        std::function<void(DUI::MControl*)> fill;
        QAccessible::Role itemRole;
        std::vector<std::string> names;
        const char* firstDescription;
        QStringList itemActions;
    };
    // Each case fills three items and checks the second. firstDescription is what the first item
    // is expected to describe itself as, and it is empty for most kinds.
    const Case cases[] = {
        {"MTabCtrl",
         [](DUI::MControl* c) {
             auto* tabs = static_cast<DUI::MTabCtrl*>(c);
             for (const char* title : {"Home", "Buttons", "Lighting"})
                 tabs->AddItem(1, title, {}, nullptr);
         },
         QAccessible::PageTab,
         {"Home", "Buttons", "Lighting"},
         "",
         {A::pressAction()}},
        {"CDeviceList",
         [](DUI::MControl* c) {
             auto* tiles = static_cast<DUI::CDeviceList*>(c);
             tiles->AddDevice(1001, "Whisker M1", {});
             tiles->AddDevice(1002, "Whisker M2", {});
             tiles->AddDevice(1003, "Whisker M3", {});
             // Only tile 1001 gets a state and a version, which its description is expected to
             // report together.
             tiles->SetDeviceState(1001, 1, true);
             tiles->SetDeviceVersion(1001, "1.05");
         },
         QAccessible::ListItem,
         {"Whisker M1", "Whisker M2", "Whisker M3"},
         "2.4 GHz, Version 1.05",
         {A::pressAction()}},
        {"MacroList",
         [](DUI::MControl* c) {
             for (const char* name : {"Burst", "Copy", "Paste"})
                 static_cast<DUI::ItemList*>(c)->AddString(name);
         },
         QAccessible::ListItem,
         {"Burst", "Copy", "Paste"},
         "",
         {A::pressAction(), A::showMenuAction()}},
        {"MouseKeyCtrl",
         [](DUI::MControl* c) {
             auto* keys = static_cast<DUI::MouseKeyCtrl*>(c);
             keys->AddKey("Left button", "Left click", 1);
             keys->AddKey("Right button", "Right click", 2);
             keys->AddKey("Wheel", "Middle click", 3);
         },
         QAccessible::ListItem,
         {"Left button", "Right button", "Wheel"},
         "Left click",
         {A::pressAction()}},
        {"CRecordList",
         [](DUI::MControl* c) {
             auto* events = static_cast<DUI::CRecordList*>(c);
             events->AddString("Press A", 1, 4, 0);
             events->AddString("Delay 20 ms", 3, 20, 1);
             events->AddString("Release A", 2, 4, 2);
         },
         QAccessible::ListItem,
         {"Press A", "Delay 20 ms", "Release A"},
         "",
         {A::pressAction(), A::showMenuAction()}},
        {"DPIControl",
         [](DUI::MControl* c) {
             for (int dpi : {400, 800, 1600})
                 static_cast<DUI::DPIControl*>(c)->AddStage(dpi, 0xFF);
         },
         QAccessible::ListItem,
         {"400", "800", "1600"},
         "",
         {A::pressAction(), A::showMenuAction()}},
        {"ReporteCtrl",
         [](DUI::MControl* c) {
             for (const char* rate : {"125Hz", "500Hz", "1000Hz"})
                 static_cast<DUI::ReporteCtrl*>(c)->AddItem(rate, 1, 0xFF);
         },
         QAccessible::ListItem,
         {"125Hz", "500Hz", "1000Hz"},
         "",
         {A::pressAction()}},
        {"MComboBox",
         [](DUI::MControl* c) {
             for (const char* sensor : {"Low", "Medium", "High"})
                 static_cast<DUI::MComboBox*>(c)->AddString(sensor);
         },
         QAccessible::ListItem,
         {"Low", "Medium", "High"},
         "",
         {A::pressAction()}},
    };
    int id = 10;
    for (const Case& c : cases) {
        // One large rectangle is used for every kind, and the item rectangles are checked against
        // it below.
        DUI::MControl* control = dialog_.CreateControl(c.className, ++id, QRect(10, 10, 1000, 400), {});
        ASSERT_NE(control, nullptr) << c.className;
        c.fill(control);
        QAccessibleInterface* iface = Iface(control);
        EXPECT_THAT(ChildNames(iface), ElementsAreArray(c.names)) << c.className;
        QAccessibleInterface* second = iface->child(1);
        ASSERT_NE(second, nullptr) << c.className;
        EXPECT_EQ(second->role(), c.itemRole) << c.className;
        EXPECT_EQ(second->parent(), iface) << c.className;
        EXPECT_EQ(iface->indexOfChild(second), 1) << c.className;
        // Asking for the same index twice must give the same pointer, not a fresh interface.
        EXPECT_EQ(iface->child(1), second) << c.className << ": one interface per item";
        // There are three items, so index 3 is out of range and gives null.
        EXPECT_EQ(iface->child(3), nullptr) << c.className;
        EXPECT_EQ(iface->child(0)->text(QAccessible::Description).toStdString(), c.firstDescription)
            << c.className;
        EXPECT_EQ(Actions(second), c.itemActions) << c.className;
        EXPECT_FALSE(second->state().selected) << c.className;

        // The item's action chooses it as a click does: selected, and the dialog hears 2
        // with its index.
        Do(second, A::pressAction());
        // The press sends one click notice, whose wParam is the chosen index, 1.
        EXPECT_EQ(NoticesOf(id), (std::vector<std::pair<int, DUI::WPARAM>>{{DUI::kNotifyClick, 1}}))
            << c.className;
        EXPECT_TRUE(second->state().selected) << c.className;
        EXPECT_FALSE(iface->child(0)->state().selected) << c.className;
        if (std::string(c.className) != "MComboBox") {  // its entries show in its popup list
            const QRect where = second->rect();
            EXPECT_TRUE(QRect(control->mapToGlobal(QPoint(0, 0)), control->size()).contains(where.center()))
                << c.className << ": the item sits inside its control";
            EXPECT_EQ(iface->childAt(where.center().x(), where.center().y()), second) << c.className;
        }
        // The focus is on the chosen item while the control has it.
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(WaitFor([&] {
            // Some controls hand focus to an inner widget, their focus proxy, so the wait checks
            // whichever widget actually takes the focus.
            return (control->focusProxy() ? control->focusProxy() : control)->hasFocus();
        })) << c.className;
        // The focused child is the chosen item at index 1, not the first one.
        EXPECT_EQ(iface->focusChild(), second) << c.className;
        EXPECT_TRUE(second->state().focused) << c.className;
        // The control is hidden before the next case creates its own in the same rectangle.
        control->SetVisible(false);
    }
}

// A control made only here: a row of chips, each chosen by a click. It answers
// AccessibleControl and nothing more, yet a listener reads and drives it as it does the
// toolkit's own item controls.
class ChipRow : public DUI::MControl {
public:
    static constexpr const char* kClassName = "ChipRow";
    ChipRow(DUI::MDialog* owner, int id, QWidget* container) : MControl(owner, id, container) {
        // Strong focus lets both Tab and clicks focus the row, which the focus checks at the end
        // of its test need.
        setFocusPolicy(Qt::StrongFocus);
    }

    QAccessible::Role A11yRole() const override { return QAccessible::List; }
    CaptionPart A11yCaptionPart() const override { return CaptionPart::Captioned; }
    // The value is empty until a chip is chosen, since current_ starts at -1.
    QString A11yValue() const override { return current_ >= 0 ? A11yItemName(current_) : QString(); }
    bool A11yHasItems() const override { return true; }
    int A11yItemCount() const override { return static_cast<int>(chips_.size()); }
    int A11yCurrentItem() const override { return current_; }
    QString A11yItemName(int index) const override {
        // at() throws for any index outside 0 to 3, the positions of the four chips.
        return QString::fromStdString(chips_.at(static_cast<std::size_t>(index)));
    }
    // 100 pixels a chip, side by side: the fourth lies past the right edge of a row 300 wide.
    QRectF A11yItemRect(int index) const override { return QRectF(index * 100, 0, 100, height()); }
    // The choice is recorded first, then a click notice goes out with the index as its wParam. The
    // row itself never checks whether it is enabled.
    void A11yChooseItem(int index) override {
        current_ = index;
        Notify(DUI::kNotifyClick, static_cast<DUI::WPARAM>(index));
    }

private:
    std::vector<std::string> chips_{"Small", "Medium", "Large", "Huge"};
    // -1 means no chip has been chosen.
    int current_ = -1;
};

TEST_F(AccessibilityTest, ANewControlIsReadAndDrivenThroughTheInterfaceAlone) {
    dialog_.CreateControl("MText", 1, QRect(10, 10, 100, 30), "Size");
    // The row is placed right of the "Size" text on the same row, so that text becomes its name.
    auto* chips = dialog_.Create<ChipRow>(2, QRect(120, 10, 300, 30));
    ASSERT_NE(chips, nullptr);
    QAccessibleInterface* iface = Iface(chips);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::List);
    EXPECT_EQ(Name(iface), "Size") << "named by the text captioning it";
    // The row itself only takes focus; choosing happens through each item's own action.
    EXPECT_EQ(Actions(iface), QStringList{A::setFocusAction()});
    EXPECT_THAT(ChildNames(iface), ElementsAre("Small", "Medium", "Large", "Huge"));
    QAccessibleInterface* large = iface->child(2);
    EXPECT_EQ(large->role(), QAccessible::ListItem);
    EXPECT_EQ(iface->indexOfChild(large), 2);
    EXPECT_FALSE(large->state().offscreen);
    EXPECT_TRUE(iface->child(3)->state().offscreen) << "drawn past the control's edge";
    // The centre of "Large" hit-tests back to that same item.
    const QPoint centre = large->rect().center();
    EXPECT_EQ(iface->childAt(centre.x(), centre.y()), large);

    Do(large, A::pressAction());
    EXPECT_EQ(NoticesOf(2), (std::vector<std::pair<int, DUI::WPARAM>>{{DUI::kNotifyClick, 2}}));
    EXPECT_TRUE(large->state().selected);
    EXPECT_EQ(iface->text(QAccessible::Value).toStdString(), "Large");
    chips->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(WaitFor([&] { return chips->hasFocus(); }));
    EXPECT_EQ(iface->focusChild(), large);
    EXPECT_TRUE(large->state().focused);
    chips->SetEnabled(false);
    // Disabling the row removes its items' actions, even though ChipRow never checks its enabled
    // state.
    EXPECT_TRUE(Actions(large).isEmpty()) << "nothing is chosen while the control is disabled";
}

TEST_F(AccessibilityTest, TabAndTileItemsKeepUpWithTheirControl) {
    auto* tabs = Make<DUI::MTabCtrl>("MTabCtrl", 1, QRect(10, 10, 190, 300));
    tabs->AddItem(1, "Home", {}, nullptr);
    tabs->AddItem(2, "Lighting", {}, nullptr);
    QAccessibleInterface* lighting = Iface(tabs)->child(1);
    // The interface fetched before the rename reads the new title.
    tabs->SetItemTitle(1, "灯光");
    EXPECT_EQ(Name(lighting), "灯光");
    // A hidden tab keeps its press action, but pressing it sends no notice.
    tabs->SetItemVisible(1, false);
    EXPECT_TRUE(lighting->state().invisible);
    EXPECT_FALSE(Actions(lighting).isEmpty());
    Do(lighting, A::pressAction());
    EXPECT_TRUE(dialog_.notices.empty()) << "a hidden tab is not chosen, as it cannot be clicked";
    tabs->SetCurSel(0);
    EXPECT_TRUE(Iface(tabs)->child(0)->state().selected);

    auto* tiles = Make<DUI::CDeviceList>("CDeviceList", 2, QRect(10, 400, 1000, 380));
    tiles->AddDevice(1001, "Whisker M1", {});
    QAccessibleInterface* tile = Iface(tiles)->child(0);
    // Before any state is set, a tile describes itself as not connected.
    EXPECT_EQ(tile->text(QAccessible::Description).toStdString(), "Not Connected");
    tiles->SetDeviceState(1001, 0, true);
    EXPECT_EQ(tile->text(QAccessible::Description).toStdString(), "USB");
    // Clearing the list drops every item, and the interface kept from before then reports itself
    // invalid.
    tiles->ResetContent();
    EXPECT_EQ(Iface(tiles)->childCount(), 0);
    EXPECT_FALSE(tile->isValid()) << "an item that went away says so";
}

TEST_F(AccessibilityTest, ListRowsScrolledAwayAreOffscreenAndTheMoreButtonIsAnAction) {
    auto* list = Make<DUI::MacroList>("MacroList", 1, QRect(10, 10, 300, 88));  // two rows of 44
    for (const char* name : {"A", "B", "C", "D"})
        list->AddString(name);
    QAccessibleInterface* iface = Iface(list);
    EXPECT_FALSE(iface->child(0)->state().offscreen);
    // Rows 2 and 3 lie below the 88-pixel height, so row 3 reads as offscreen.
    EXPECT_TRUE(iface->child(3)->state().offscreen);
    // The More action on row 3 sends kNotifyMore with index 3 and scrolls that row into view.
    Do(iface->child(3), A::showMenuAction());
    EXPECT_EQ(NoticesOf(1), (std::vector<std::pair<int, DUI::WPARAM>>{{DUI::kNotifyMore, 3}}));
    EXPECT_FALSE(iface->child(3)->state().offscreen) << "the list scrolled to the row";
}

TEST_F(AccessibilityTest, PopupMenuItemsAreMenuItemsThatChooseAndCloseTheMenu) {
    DUI::MenuWnd menu;
    menu.Create(&dialog_, QPoint(10, 10), DUI::kWmCommand, 120);
    menu.AddMenu("Export", 7);
    menu.AddMenu({}, -1);
    menu.AddMenu("Delete", 8);
    menu.Show();
    // The menu shows asynchronously, so the test waits before reading its interface.
    ASSERT_TRUE(WaitFor([&] { return menu.Menu()->isVisible(); }));
    QAccessibleInterface* iface = Iface(menu.Menu());
    EXPECT_EQ(iface->role(), QAccessible::PopupMenu);
    // The item is found by role and name anywhere under the menu, not by a child index.
    QAccessibleInterface* remove = Find(iface, QAccessible::MenuItem, "Delete");
    ASSERT_NE(remove, nullptr);
    Do(remove, A::pressAction());
    // The command comes as a message after the press returns, so the test waits for it.
    ASSERT_TRUE(WaitFor([&] { return !dialog_.messages.empty(); }));
    // The last field is 8, the id passed for "Delete". The menu has closed by then.
    EXPECT_EQ(dialog_.messages.front(), (Notice{DUI::kWmCommand, 0, 0, 8}));
    EXPECT_FALSE(menu.Menu()->isVisible());
}

// ---- The keyboard ----

TEST_F(AccessibilityTest, TabGoesRoundTheControlsInReadingOrder) {
    // Made in a muddled order: a sidebar column on the left, a page on the right with two
    // rows, a footer link, and a caption button at the top right.
    dialog_.CreateControl("CTextButton", 1, QRect(1000, 756, 276, 32), "Website");
    // This area is the page on the right; the controls passed it as their last argument are
    // created inside it.
    DUI::MControl* page = dialog_.CreateArea("MTabLayout", 2, QRect(236, 80, 1048, 660), {});
    dialog_.CreateControl("MButton", 3, QRect(700, 400, 100, 40), "Row 2 right", page);
    dialog_.CreateControl("MEdit", 4, QRect(300, 400, 200, 40), {}, page);
    dialog_.CreateControl("LightSlider", 5, QRect(300, 100, 300, 40), {}, page);
    // Static text takes no focus, so id 6 drops out even though it shares a row with the combo.
    dialog_.CreateControl("MText", 6, QRect(700, 100, 100, 40), "no focus", page);
    dialog_.CreateControl("MComboBox", 7, QRect(700, 100, 200, 40), {}, page);
    dialog_.CreateControl("MButton", 8, QRect(15, 700, 190, 40), "Reset");
    dialog_.CreateControl("MTabCtrl", 9, QRect(15, 84, 190, 360), {});
    dialog_.CreateControl("CImageButton", 10, QRect(1244, 14, 40, 36), {});
    dialog_.CreateControl("MButton", 11, QRect(15, 646, 190, 40), "Disabled")->SetEnabled(false);
    dialog_.CreateControl("MButton", 12, QRect(15, 600, 190, 40), "Hidden")->SetVisible(false);
    // The expected reading order runs: 10 at the top right (y 14); then the left column from top
    // to bottom (9 at y 84, 8 at y 700); then the page row by row, left to right (5 and 7 at y
    // 100, then 4 and 3 at y 400); then the footer link 1. Disabled 11 and hidden 12 never take
    // part.
    const std::vector<int> order = {10, 9, 8, 5, 7, 4, 3, 1};

    auto focusedId = [&]() -> int {
        // The walk goes up from the focus widget, since focus may rest on a control's inner
        // widget, such as an edit's field.
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
            if (auto* control = dynamic_cast<DUI::MControl*>(w))
                return control->GetId();
        }
        return 0;
    };
    std::vector<int> seen;
    // There is one press more than there are controls, so the last press wraps round to the first.
    for (std::size_t i = 0; i <= order.size(); ++i) {
        // Before the first press nothing may have focus, so the key then goes to the dialog.
        QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : dialog_.GetSafeHwnd();
        QTest::keyClick(from, Qt::Key_Tab);
        seen.push_back(focusedId());
    }
    std::vector<int> expected = order;
    expected.push_back(order.front());  // round the end
    EXPECT_EQ(seen, expected);
    seen.clear();
    for (std::size_t i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        seen.push_back(focusedId());
    }
    // The wrap left focus on 10, so going backwards gives the reversed order, starting at the
    // footer link.
    EXPECT_EQ(seen, (std::vector<int>{1, 3, 4, 7, 5, 8, 9, 10}));
    // The page hidden: its controls leave the round.
    page->SetVisible(false);
    seen.clear();
    // From 10 again the round goes 9, 8, then straight to 1, because the hidden page's controls
    // are gone, and back to 10.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen.push_back(focusedId());
    }
    EXPECT_EQ(seen, (std::vector<int>{9, 8, 1, 10}));
}

TEST_F(AccessibilityTest, EnterAndSpaceActivateTheFocusedButtonTileAndTab) {
    auto* button = Make<DUI::MButton>("CImageButton", 1, QRect(10, 10, 40, 40));
    auto* tiles = Make<DUI::CDeviceList>("CDeviceList", 2, QRect(10, 60, 1000, 300));
    tiles->AddDevice(1001, "Whisker M1", {});
    tiles->AddDevice(1002, "Whisker M2", {});
    auto* tabs = Make<DUI::MTabCtrl>("MTabCtrl", 3, QRect(10, 400, 190, 300));
    tabs->AddItem(1, "Home", {}, nullptr);
    tabs->AddItem(2, "Buttons", {}, nullptr);
    tabs->SetCurSel(1);

    // Each of the three keys clicks the focused button once.
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, key);
    }
    EXPECT_THAT(dialog_.CodesOf(1), ElementsAre(DUI::kNotifyClick, DUI::kNotifyClick, DUI::kNotifyClick));

    // A tile list reached by the keyboard starts on its first tile.
    tiles->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(tiles->GetCurSel(), 0);
    EXPECT_TRUE(dialog_.CodesOf(2).empty()) << "selecting to start from is not a choice";
    QTest::keyClick(tiles, Qt::Key_Enter);
    QTest::keyClick(tiles, Qt::Key_Right);
    // Enter chooses tile 0, Right only moves to tile 1, and Space chooses tile 1, giving two
    // notices.
    QTest::keyClick(tiles, Qt::Key_Space);
    EXPECT_EQ(NoticesOf(2),
              (std::vector<std::pair<int, DUI::WPARAM>>{{DUI::kNotifyClick, 0}, {DUI::kNotifyClick, 1}}));

    tabs->setFocus(Qt::TabFocusReason);
    // Tab 1 was selected, so Return chooses it. Up moves to tab 0 and, unlike the tiles' arrows,
    // sends a choice. Space then chooses tab 0 again.
    QTest::keyClick(tabs, Qt::Key_Return);
    QTest::keyClick(tabs, Qt::Key_Up);
    QTest::keyClick(tabs, Qt::Key_Space);
    EXPECT_EQ(NoticesOf(3), (std::vector<std::pair<int, DUI::WPARAM>>{
                                {DUI::kNotifyClick, 1}, {DUI::kNotifyClick, 0}, {DUI::kNotifyClick, 0}}));

    // A mouse click on the tile list selects what it hits, not the first tile.
    tiles->SetCurSel(-1);
    tiles->clearFocus();
    // Focus by a mouse click leaves the tiles unselected, at -1.
    tiles->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(tiles->GetCurSel(), -1);
}

// ---- The main window ----

class MainWindowAccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application name and languages are set before the window is created, starting in
        // English.
        SetApplicationName("Whisker");
        SetSupportedLanguages({kLcidEnglish, kLcidChineseSimplified});
        SetCurrentLanguage(kLcidEnglish);
        window_.Create(nullptr, "Whisker", 0x96000000u, 0, QRect(0, 0, ui::kDesignWidth, ui::kDesignHeight));
        window_.ShowWindow(DUI::kSwShow);
    }
    void TearDown() override {
        // Tests switch to Chinese, so each one ends back in English. Processing events after the
        // window is destroyed lets the events it queued run before the next test begins.
        SetCurrentLanguage(kLcidEnglish);
        window_.DestroyWindow();
        QApplication::processEvents();
    }
    QAccessibleInterface* Window() const { return Iface(window_.GetSafeHwnd()); }
    QAccessibleInterface* Tabs() const { return Iface(window_.GetControl(ui::kIdTabs)); }
    QAccessibleInterface* Tiles() const { return Iface(window_.GetControl(ui::kIdDeviceList)); }
    static bool WaitFor(const std::function<bool()>& done) {
        // The check is polled up to 400 times, 5 ms apart (about 2 seconds), and the final check
        // is returned, so a late success still counts.
        for (int i = 0; i < 400 && !done(); ++i)
            QTest::qWait(5);
        return done();
    }
    // The device frame, as the session shows it when a mouse is open.
    void ShowDeviceFrame() {
        // These controls are hidden on the home screen. Showing them and choosing tab 1 gives the
        // device frame.
        for (int id :
             {ui::kIdTabs, ui::kIdTabBackground, ui::kIdDeviceState, ui::kIdProfile, ui::kIdFactoryReset})
            window_.GetControl(id)->SetVisible(true);
        window_.GetControlAs<DUI::MTabCtrl>(ui::kIdTabs)->Choose(1);
    }

    // home_ is declared before window_, so the XDG home is in place before the window is built and
    // outlives it, since members are destroyed in reverse order.
    ScopedXdgHome home_;
    ui::DeviceMainDlg window_;
};

TEST_F(MainWindowAccessibilityTest, AScreenReaderFindsTheWindowTabsTilesAndSystemButtons) {
    QAccessibleInterface* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Window);
    // The window is named by the title passed to Create in SetUp.
    EXPECT_EQ(Name(window), "Whisker");
    // The system buttons by their tooltips.
    for (int text : {5, 6, 7, 11}) {
        // Buttons are looked up by their language texts, so the expected names follow the text
        // tables rather than literals.
        QAccessibleInterface* button =
            Find(window, QAccessible::Button, QString::fromStdString(GetText(text)));
        ASSERT_NE(button, nullptr) << GetText(text);
        EXPECT_EQ(Actions(button).value(0), A::pressAction()) << GetText(text);
    }
    // The tabs, hidden on the home screen, and the tiles of the catalogue's mice.
    EXPECT_THAT(ChildNames(Tabs()),
                ElementsAre("Home", "Buttons", "Performance", "Macros", "Lighting", "Device Info"));
    // Although hidden on the home screen, the tabs still list all their items, with the first one
    // selected.
    EXPECT_TRUE(Tabs()->state().invisible);
    EXPECT_TRUE(Tabs()->child(0)->state().selected);
    EXPECT_THAT(ChildNames(Tiles()), ElementsAre("Whisker M1", "Whisker M2"));
    EXPECT_EQ(Tiles()->child(0)->text(QAccessible::Description).toStdString(), GetText(50));
    EXPECT_EQ(Find(window, QAccessible::ListItem, "Whisker M2"), Tiles()->child(1));
    EXPECT_EQ(Find(window, QAccessible::Button, QString::fromStdString(GetText(85))),
              Iface(window_.GetControl(ui::kIdDevicePrevious)));

    ShowDeviceFrame();
    EXPECT_FALSE(Tabs()->state().invisible);
    // The Choose(1) in ShowDeviceFrame selected the second tab.
    EXPECT_TRUE(Tabs()->child(1)->state().selected);
    EXPECT_EQ(Find(window, QAccessible::PageTab, "Lighting"), Tabs()->child(4));
}

TEST_F(MainWindowAccessibilityTest, NamesFollowTheLanguage) {
    SetCurrentLanguage(kLcidChineseSimplified);
    // The language change is posted, not sent, so the test waits until the tab's name has changed.
    window_.PostMessage(ui::kMsgLanguage, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return Name(Tabs()->child(0)) == GetText(71); }));
    EXPECT_EQ(GetText(71), "首页");
    EXPECT_EQ(Name(Iface(window_.GetControl(ui::kIdClose))), "关闭");
    EXPECT_EQ(Tiles()->child(1)->text(QAccessible::Description).toStdString(), "未连接");
    EXPECT_NE(Find(Window(), QAccessible::Button, QStringLiteral("设置")), nullptr);
}

TEST_F(MainWindowAccessibilityTest, TheActionsOfTabsTilesAndButtonsDoWhatTheirClicksDo) {
    ShowDeviceFrame();
    // A tab: its page opens.
    Do(Tabs()->child(2), A::pressAction());
    // Pressing tab 2 opens the performance page and makes that tab the selected one.
    EXPECT_EQ(window_.CurrentPage(), ui::kItemPerformance);
    EXPECT_TRUE(window_.GetControl(ui::kIdPagePerformance)->IsVisible());
    EXPECT_TRUE(Tabs()->child(2)->state().selected);
    // Home through the first tab, then a tile: chosen as a click chooses it.
    Do(Tabs()->child(0), A::pressAction());
    EXPECT_EQ(window_.CurrentPage(), ui::kItemHome);
    // Back on the home screen, the tabs are hidden again.
    EXPECT_TRUE(Tabs()->state().invisible);
    Do(Tiles()->child(1), A::pressAction());
    EXPECT_EQ(window_.GetControlAs<DUI::CDeviceList>(ui::kIdDeviceList)->GetCurSelType(), 1002);
    EXPECT_TRUE(Tiles()->child(1)->state().selected);
    // The previous button deselects the tiles, as its click does.
    Do(Iface(window_.GetControl(ui::kIdDevicePrevious)), A::pressAction());
    // The previous button's action clears the tile selection to -1.
    EXPECT_EQ(window_.GetControlAs<DUI::CDeviceList>(ui::kIdDeviceList)->GetCurSel(), -1);
    // The settings button shows the settings page.
    Do(Iface(window_.GetControl(ui::kIdSettings)), A::pressAction());
    EXPECT_TRUE(window_.GetControl(ui::kIdPageSettings)->IsVisible());
}

TEST_F(MainWindowAccessibilityTest, EveryDialogIsNamedWithItsLanguageText) {
    // Each round creates the dialogs after switching language, so their names are read in that
    // language. They are destroyed before the next round.
    for (int lcid : {kLcidEnglish, kLcidChineseSimplified}) {
        SetCurrentLanguage(lcid);
        ui::AboutDlg about(ui::AboutInfo{});
        ui::WaitDlg wait(GetText(592));
        ui::MousePaletteDlg palette(0xFF0000u);
        ui::RecordEditDlg record;
        ui::ProfileDlg profiles(nullptr, 0);
        ASSERT_TRUE(about.Create(&window_));
        ASSERT_TRUE(wait.Create(&window_));
        ASSERT_TRUE(palette.Create(&window_));
        ASSERT_TRUE(record.Create(&window_));
        ASSERT_TRUE(profiles.CreateAbove(&window_, QRect(20, 600, 190, 44)));
        const struct {
            DUI::MDialog* dialog;
            std::string name;
        } dialogs[] = {
            {&about, GetText(673) + " Whisker"},
            {&wait, GetText(592)},
            {&palette, GetText(538)},
            {&record, GetText(397)},
            {&profiles, GetText(672)},
        };
        for (const auto& d : dialogs) {
            // The about dialog's expected name is its language text followed by the application
            // name; the others are their language text alone.
            EXPECT_EQ(Name(Iface(d.dialog->GetSafeHwnd())), d.name)
                << d.dialog->GetWindowName() << " " << lcid;
            d.dialog->DestroyWindow();
        }
    }
}

TEST_F(MainWindowAccessibilityTest, TabOrderFollowsTheScreen) {
    window_.GetSafeHwnd()->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return window_.GetSafeHwnd()->isActiveWindow(); }));
    // Only the focus widget itself is checked, not its parents, so each step must land on a
    // control; anything else records 0.
    auto round = [&](int steps) {
        std::vector<int> ids;
        for (int i = 0; i < steps; ++i) {
            QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : window_.GetSafeHwnd();
            QTest::keyClick(from, Qt::Key_Tab);
            auto* control = dynamic_cast<DUI::MControl*>(QApplication::focusWidget());
            ids.push_back(control ? control->GetId() : 0);
        }
        return ids;
    };
    // Home: the caption's buttons, the tiles between their arrows, the footer link.
    EXPECT_EQ(round(8), (std::vector<int>{ui::kIdSettings, ui::kIdMinimize, ui::kIdMaximize, ui::kIdClose,
                                          ui::kIdDevicePrevious, ui::kIdDeviceList, ui::kIdDeviceNext,
                                          ui::kIdWebsite}));
    // A device page: the sidebar before the page, the footer last.
    ShowDeviceFrame();
    // Focus goes to the footer link, the last stop on the home screen, so the next round starts
    // again at the caption's settings button.
    window_.GetControl(ui::kIdWebsite)->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(round(7), (std::vector<int>{ui::kIdSettings, ui::kIdMinimize, ui::kIdMaximize, ui::kIdClose,
                                          ui::kIdTabs, ui::kIdProfile, ui::kIdFactoryReset}));
}

}  // namespace
}  // namespace whisker::test
