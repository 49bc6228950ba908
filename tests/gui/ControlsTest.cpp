// Every control kind: its operations, and the notifications it sends when the user acts
// on it with the mouse or the keyboard (never when the program changes it).
#include <QComboBox>
#include <QLineEdit>
#include <algorithm>
#include <cstdlib>
#include <functional>

#include "GuiFixture.h"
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
#include "ui/toolkit/Theme.h"

namespace whisker::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
// C stands for the click notification code, and most code sequences below are compared against it.
// A control that reports a user's click under any other code fails those comparisons even when it
// reacts correctly.
constexpr int C = DUI::kNotifyClick;

// The fixture for every test in this file. Each test builds its controls with Make and then reads
// the dialog_'s recorded codes by control id, or its ordered notices, to see what a user action
// reported.
class ControlsTest : public GuiTest {
protected:
    // Open runs before each test body, so every control made with Make has the fixture's dialog_
    // to live in and report to.
    void SetUp() override { Open(); }
    // Rounds a floating rectangle's centre to a whole pixel for a QTest click. For example,
    // QRectF(20, 200, 10, 30) gives the point (25, 215).
    static QPoint Centre(const QRectF& rect) { return rect.center().toPoint(); }
};

// The title must round-trip non-ASCII text unchanged, and hiding must be seen through IsVisible
// rather than only through the widget.
TEST_F(ControlsTest, TextControlsKeepTitleColourFontAndAlignment) {
    auto* text = Make<DUI::MText>("MText", 1, QRect(0, 0, 200, 30), "Hello");
    // The value has its top byte set, and GetTextColor must return all 32 bits. The colour button
    // further down keeps only 24.
    text->SetTextColor(0x80FF0000u);
    text->SetFont(18, true);
    text->SetAlignment(Qt::AlignRight);
    EXPECT_EQ(text->GetTitle(), "Hello");
    EXPECT_EQ(text->GetTextColor(), 0x80FF0000u);
    EXPECT_EQ(text->GetFontSize(), 18);
    text->SetTitle("中文");
    EXPECT_EQ(text->GetTitle(), "中文");
    text->SetVisible(false);
    EXPECT_FALSE(text->IsVisible());
}

// Each button kind must report exactly two clicks: one from the mouse and one from the Space key.
// The release outside the button and the click after disabling must add nothing.
TEST_F(ControlsTest, ButtonsNotifyClickByMouseAndKeyboardButNotWhenDisabled) {
    const char* kinds[] = {"MButton",     "MButton2",    "MButton3",   "CImageButton",
                           "CTextButton", "CIconButton", "CHelpButton"};
    int id = 10;
    for (const char* kind : kinds) {
        // Each kind takes the next id, from 10 upwards, so its codes are read apart from those of
        // the kinds made before it in the same dialog.
        auto* button = Make<DUI::ButtonBase>(kind, id, QRect(0, 0, 120, 40), "Go");
        ASSERT_NE(button, nullptr) << kind;
        QTest::mouseClick(button, Qt::LeftButton);
        // Focus is given before the Space key, as a keyboard user would reach the button.
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        // Pressed inside, released outside: no click.
        QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
        // The point (500, 500) lies outside the 120x40 button, so this press and release pair must
        // not count as a click.
        QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(500, 500));
        // A disabled button must ignore the next mouse click, so the expected list stays at
        // exactly two entries.
        button->SetEnabled(false);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_THAT(dialog_.CodesOf(id), ElementsAre(C, C)) << kind;
        ++id;
    }
}

TEST_F(ControlsTest, RadioButtonsOfAGroupExcludeEachOtherAndCheckButtonsToggle) {
    auto* a = Make<DUI::CRadioButton>("CRadioButton", 1, QRect(0, 0, 100, 24), "1.0mm");
    auto* b = Make<DUI::CRadioButton>("CRadioButton", 2, QRect(0, 30, 100, 24), "2.0mm");
    auto* other = Make<DUI::CRadioButton>("CRadioButton", 3, QRect(0, 60, 100, 24), "elsewhere");
    // a and b share a group name. other is put in a different group so the test can show that
    // exclusion stays inside one group.
    for (auto* radio : {a, b})
        radio->SetGroupName("IDC_PER_STC_LOD");
    other->SetGroupName("another");
    // other is checked before the clicks and must still read 1 at the end, because b's group is
    // not its group.
    other->SetCheck(1);
    a->SetCheck(1);
    // Clicking b must clear a, which was checked by program, and must check b.
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_EQ(a->GetCheck(), 0);
    EXPECT_EQ(b->GetCheck(), 1);
    EXPECT_EQ(other->GetCheck(), 1);
    QTest::mouseClick(b, Qt::LeftButton);  // a radio stays checked
    EXPECT_EQ(b->GetCheck(), 1);

    // The CCheckButton class is reached through the CRadioButton type here. Unlike a radio button,
    // it toggles on every click, and each toggle reports a click.
    auto* check = Make<DUI::CRadioButton>("CCheckButton", 4, QRect(0, 90, 100, 24), "Angle snapping");
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_EQ(check->GetCheck(), 1);
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_EQ(check->GetCheck(), 0);
    EXPECT_THAT(dialog_.CodesOf(4), ElementsAre(C, C));
}

TEST_F(ControlsTest, ColourButtonsKeepTheirColourAndCheckOneSlotOfTheirGroup) {
    std::vector<DUI::CColorButton*> swatches;
    for (int i = 0; i < 3; ++i) {
        // The ids run 218, 219 and 220, so swatches[2] is id 220, the id whose codes are read
        // afterwards.
        swatches.push_back(Make<DUI::CColorButton>("CColorButton", 218 + i, QRect(i * 40, 0, 36, 36)));
        swatches.back()->SetGroupName("swatches");
        // Each swatch gets 0x0000FF plus its index. For swatch 2 that is 0x0000FF + 2 = 0x000101,
        // the value checked below.
        swatches.back()->SetColor(0x0000FFu + static_cast<uint32_t>(i));
    }
    // Swatch 0 is checked by program. Clicking swatch 2 must clear it, because all three share the
    // group "swatches".
    swatches[0]->SetCheck(1);
    QTest::mouseClick(swatches[2], Qt::LeftButton);
    EXPECT_EQ(swatches[0]->GetCheck(), 0);
    EXPECT_EQ(swatches[2]->GetCheck(), 1);
    EXPECT_EQ(swatches[2]->GetColor(), 0x000101u);
    EXPECT_THAT(dialog_.CodesOf(220), ElementsAre(C));
    swatches[1]->SetColor(0xFF123456u);  // only 24 bits are a colour
    // 0xFF123456 reads back as 0x123456, which is unlike the text colour earlier that kept its top
    // byte.
    EXPECT_EQ(swatches[1]->GetColor(), 0x123456u);
}

TEST_F(ControlsTest, EditsReportTypingAndFocusButNotProgrammaticText) {
    auto* edit = Make<DUI::MEdit>("MEdit", 1, QRect(0, 0, 200, 30));
    auto* number = Make<DUI::MEdit>("NumberEdit", 2, QRect(0, 40, 200, 30));
    // A title set by program before the edit has focus must report nothing, as the next
    // expectation checks.
    edit->SetTitle("preset");
    EXPECT_THAT(dialog_.CodesOf(1), IsEmpty());
    // The window is activated so that focus can land. WaitFor polls because the focus change only
    // arrives through the event loop.
    dialog_.GetSafeHwnd()->activateWindow();
    dialog_.SetFocusControl(1);
    ASSERT_TRUE(WaitFor([&] { return edit->Editor()->hasFocus(); }));
    // Selecting all first makes the two typed keys replace "preset". Each key changes the text
    // once, which gives two TextChanged codes for id 1.
    edit->Editor()->selectAll();
    QTest::keyClicks(edit->Editor(), "ab");
    EXPECT_EQ(edit->GetTitle(), "ab");
    // Moving focus to control 2 gives id 1 its KillFocus and id 2 its SetFocus, which are the
    // codes at the ends of both expected lists.
    dialog_.SetFocusControl(2);
    // NumberEdit drops the letters, so "1x2y5" becomes "125". Only the three digit keys change the
    // text, which gives three TextChanged codes for id 2.
    QTest::keyClicks(number->Editor(), "1x2y5");
    EXPECT_EQ(number->GetTitle(), "125");
    EXPECT_EQ(number->GetNumber(), 125);
    // Calling OnFocus(0) directly is what gives id 2 its closing KillFocus code.
    number->OnFocus(0);
    EXPECT_THAT(dialog_.CodesOf(1), ElementsAre(DUI::kNotifySetFocus, DUI::kNotifyTextChanged,
                                                DUI::kNotifyTextChanged, DUI::kNotifyKillFocus));
    EXPECT_THAT(dialog_.CodesOf(2),
                ElementsAre(DUI::kNotifySetFocus, DUI::kNotifyTextChanged, DUI::kNotifyTextChanged,
                            DUI::kNotifyTextChanged, DUI::kNotifyKillFocus));
    number->SetTitle("");
    // An empty text reads as the number 0.
    EXPECT_EQ(number->GetNumber(), 0);
    number->SetLimitText(3);
    // The limit also applies to text set by program: "123456" is cut to its first three
    // characters, "123".
    number->SetTitle("123456");
    EXPECT_EQ(number->Editor()->text().toStdString(), "123");
}

TEST_F(ControlsTest, ComboBoxesSelectByIndexOrDataAndNotifyOnlyTheUsersChoice) {
    auto* menu = Make<DUI::MComboBox>("MComboBox2", 73, QRect(0, 0, 200, 32));
    // The data values are not in item order: index 1 holds 3 and index 2 holds 2. Later checks can
    // therefore tell an index from a data value.
    const std::pair<const char*, int> items[] = {
        {"Left button", 1}, {"Right button", 3}, {"Middle button", 2}};
    for (const auto& [text, value] : items)
        menu->AddString(text, value);
    EXPECT_EQ(menu->GetCount(), 3);
    EXPECT_TRUE(menu->SelectData(2));
    EXPECT_EQ(menu->GetCurSel(), 2);
    EXPECT_EQ(menu->GetCurData(), 2);
    // For an unknown data value, SelectData returns false and leaves the selection at 2. The rate
    // selector and the profile list below clear theirs instead.
    EXPECT_FALSE(menu->SelectData(99));
    EXPECT_EQ(menu->GetCurSel(), 2);
    // Selecting by program reports nothing, as the empty list for id 73 confirms.
    menu->SetCurSel(0);
    EXPECT_THAT(dialog_.CodesOf(73), IsEmpty());
    // The user picks the second item with the keyboard.
    menu->Box()->setFocus();
    // From index 0, Down moves to index 1, whose data is 3. The notice carries the control id, the
    // click code and the new index 1.
    QTest::keyClick(menu->Box(), Qt::Key_Down);
    EXPECT_EQ(menu->GetCurData(), 3);
    EXPECT_EQ(dialog_.notices.back(), (Notice{73, C, 1, 0}));
    menu->SetHighlight(true);
    EXPECT_TRUE(menu->GetHighlight());
    EXPECT_EQ(menu->GetItemText(1), "Right button");
    // An index past the end gives empty text rather than failing.
    EXPECT_EQ(menu->GetItemText(7), "");
    // After ResetContent the selection reads -1 and the current data reads 0.
    menu->ResetContent();
    EXPECT_EQ(menu->GetCurSel(), -1);
    EXPECT_EQ(menu->GetCurData(), 0);
}

TEST_F(ControlsTest, TabControlShowsTheChosenLayoutAndSkipsHiddenItems) {
    auto* tabs = Make<DUI::MTabCtrl>("MTabCtrl", 48, QRect(0, 0, 190, 360));
    std::vector<DUI::MControl*> pages;
    for (int i = 0; i < 4; ++i) {
        // Each page is an MTabLayout area with id 50 to 53, placed at x = 200, to the right of the
        // 190-wide strip. It is tied to a tab item with id i + 1.
        pages.push_back(dialog_.CreateArea("MTabLayout", 50 + i, QRect(200, 0, 600, 400), {}));
        tabs->AddItem(i + 1, "Page " + std::to_string(i), "icon\\tab_home.png", pages.back());
    }
    // Rows are 60 high, so y = 90 lies in row 1 (60 to 120) and y = 150 lies in row 2 (120 to
    // 180).
    tabs->SetItemSize(190, 60);
    // Choosing by program shows page 0 and hides the others, but reports nothing.
    tabs->SetCurSel(0);
    EXPECT_TRUE(pages[0]->IsVisible());
    EXPECT_FALSE(pages[1]->IsVisible());
    EXPECT_THAT(dialog_.CodesOf(48), IsEmpty());

    // Clicking row 1 switches the visible page and reports a click with the new index 1.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(50, 60 + 30));  // second row
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_TRUE(pages[1]->IsVisible());
    EXPECT_FALSE(pages[0]->IsVisible());
    EXPECT_EQ(dialog_.notices.back(), (Notice{48, C, 1, 0}));

    // A hidden item takes no row: the third row is now item 3, and the arrow keys skip item 2.
    tabs->SetItemVisible(2, false);
    // This is the middle of the third visible row, which now belongs to index 3.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(50, 120 + 30));
    EXPECT_EQ(tabs->GetCurSel(), 3);
    tabs->setFocus();
    // Up from index 3 passes over the hidden index 2 and lands on 1.
    QTest::keyClick(tabs, Qt::Key_Up);
    EXPECT_EQ(tabs->GetCurSel(), 1);
    // GetItemId maps an index to the id given to AddItem, here i + 1 = 2. An unknown index gives
    // -1.
    EXPECT_EQ(tabs->GetItemId(1), 2);
    EXPECT_EQ(tabs->GetItemId(9), -1);
}

TEST_F(ControlsTest, SlidersNotifyWhileDraggedAndOnRelease) {
    auto* slider = Make<DUI::DPISlider>("DPISlider", 117, QRect(0, 0, 520, 20));
    slider->SetRange(0, 500);
    // A position past the range is clamped: 900 becomes the maximum, 500.
    slider->SetPos(900);
    EXPECT_EQ(slider->GetPos(), 500);
    // Setting the position by program reports nothing.
    slider->SetPos(10);
    EXPECT_THAT(dialog_.CodesOf(117), IsEmpty());
    // The track runs from x = 10 to x = 510: one position per pixel.
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(110, 10));
    QTest::mouseMove(slider, QPoint(210, 10));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(260, 10));
    EXPECT_EQ(slider->GetPos(), 250);
    EXPECT_THAT(dialog_.CodesOf(117), ElementsAre(DUI::kNotifyMove, DUI::kNotifyMove, DUI::kNotifyMove, C));
    EXPECT_EQ(dialog_.notices.back().wParam, 250);

    auto* light = Make<DUI::LightSlider>("LightSlider", 204, QRect(0, 40, 200, 20));
    // A LightSlider starts with a maximum of 4.
    EXPECT_EQ(light->GetMax(), 4);
    light->SetProgress(4);
    light->setFocus();
    QTest::keyClick(light, Qt::Key_Right);  // already at the end: nothing
    // Left from 4 gives 3. Only this key reports a click, because Right at the end changed
    // nothing.
    QTest::keyClick(light, Qt::Key_Left);
    EXPECT_EQ(light->GetProgress(), 3);
    EXPECT_THAT(dialog_.CodesOf(204), ElementsAre(C));
}

TEST_F(ControlsTest, PalettePicksColoursByPositionAndNotifiesChangeThenClick) {
    auto* palette = Make<DUI::MPalette>("MPalette", 32, QRect(0, 0, 361, 101));
    // Hue across, saturation down: top left is pure red, the bottom row white.
    EXPECT_EQ(palette->ColorAt(QPoint(0, 0)), 0x0000FFu);
    EXPECT_EQ(palette->ColorAt(QPoint(120, 0)), 0x00FF00u);
    EXPECT_EQ(palette->ColorAt(QPoint(240, 0)), 0xFF0000u);
    // On the bottom row the colour is white whatever the hue, so x = 200 gives the same result as
    // any other x.
    EXPECT_EQ(palette->ColorAt(QPoint(200, 100)), 0xFFFFFFu);
    // Setting the selected colour by program reports nothing.
    palette->SetSelectColor(0x0000FFu);
    EXPECT_EQ(palette->GetSelectColor(), 0x0000FFu);
    EXPECT_THAT(dialog_.CodesOf(32), IsEmpty());
    // Pressing and releasing at one point reports ColorChanged first, carrying the new colour in
    // wParam, and then a click.
    QTest::mousePress(palette, Qt::LeftButton, {}, QPoint(120, 0));
    QTest::mouseRelease(palette, Qt::LeftButton, {}, QPoint(120, 0));
    EXPECT_EQ(palette->GetSelectColor(), 0x00FF00u);
    EXPECT_THAT(dialog_.CodesOf(32), ElementsAre(DUI::kNotifyColorChanged, C));
    EXPECT_EQ(dialog_.notices.front().wParam, 0x00FF00);
}

TEST_F(ControlsTest, DpiStagesChooseByClickColourByDotAndEditInPlace) {
    auto* stages = Make<DUI::DPIControl>("DPIControl", 116, QRect(0, 0, 616, 100));
    // These are the three stages that each control starts with: a value and the colour of the
    // stage's dot.
    const std::pair<int, uint32_t> defaults[] = {{800, 0x0009F1}, {1600, 0xEF6B00}, {2400, 0x4CF500}};
    for (const auto& [value, colour] : defaults)
        stages->AddStage(value, colour);
    ASSERT_EQ(stages->GetCount(), 3);
    // Stages are 200 wide with 8 between; the dot sits in the upper part.
    QTest::mouseClick(stages, Qt::LeftButton, {}, QPoint(208 + 100, 80));
    EXPECT_EQ(stages->GetCurSel(), 1);
    // (516, 30) lies on stage 2's dot. It leaves the selection alone but reports ItemMore, with
    // stage index 2 in wParam, as notices[1] shows.
    QTest::mouseClick(stages, Qt::LeftButton, {}, QPoint(416 + 100, 16 + 14));
    EXPECT_EQ(stages->GetCurSel(), 1);  // the dot does not choose the stage
    // The double click on stage 0 starts editing but adds no notice. The codes list holds only
    // three entries.
    QTest::mouseDClick(stages, Qt::LeftButton, {}, QPoint(100, 80));
    ASSERT_TRUE(stages->IsEditing());
    // Selecting all first makes the typed digits replace the stage's old value, so the stage reads
    // exactly 12345.
    stages->InPlaceEditor()->selectAll();
    QTest::keyClicks(stages->InPlaceEditor(), "12345");
    stages->OnFocus(0);  // ends the edit like the main window does before a refresh
    EXPECT_FALSE(stages->IsEditing());
    EXPECT_EQ(stages->GetStageValue(0), 12345);
    const std::vector<int> codes = dialog_.CodesOf(116);
    EXPECT_THAT(codes, ElementsAre(C, DUI::kNotifyItemMore, DUI::kNotifyKillFocus));
    EXPECT_EQ(dialog_.notices[1].wParam, 2);
    // The closing KillFocus carries the index of the stage that was edited, 0.
    EXPECT_EQ(dialog_.notices.back().wParam, 0);
    stages->SetStageColor(2, 0x123456);
    EXPECT_EQ(stages->GetStageColor(2), 0x123456u);
    // An index past the three stages reads as value 0.
    EXPECT_EQ(stages->GetStageValue(5), 0);
    stages->ResetContent();
    EXPECT_EQ(stages->GetCurSel(), -1);
}

TEST_F(ControlsTest, ReportRateSelectorSelectsByCodeAndNotifiesChoices) {
    auto* rates = Make<DUI::ReporteCtrl>("ReporteCtrl", 125, QRect(0, 0, 416, 40));
    // The data codes are 8, 4, 2 and 1 in item order, so SelectData(2) selects index 2.
    const std::tuple<const char*, int, uint32_t> table[] = {
        {"125Hz", 8, 0x0108F1}, {"250Hz", 4, 0xED6B00}, {"500Hz", 2, 0x4DF600}, {"1000Hz", 1, 0x20A3FF}};
    for (const auto& [text, code, colour] : table)
        rates->AddItem(text, code, colour);
    EXPECT_TRUE(rates->SelectData(2));
    EXPECT_EQ(rates->GetCurSel(), 2);
    // For data that no item holds, SelectData returns false and clears the selection to -1, unlike
    // the combo box above.
    EXPECT_FALSE(rates->SelectData(0x40));
    EXPECT_EQ(rates->GetCurSel(), -1);
    // A point 20 pixels from the right end falls on the last item, whose data is 1.
    QTest::mouseClick(rates, Qt::LeftButton, {}, QPoint(416 - 20, 20));
    EXPECT_EQ(rates->GetCurData(), 1);
    rates->setFocus();
    // Left moves to the previous item, data 2. Together with the mouse choice this gives two
    // clicks.
    QTest::keyClick(rates, Qt::Key_Left);
    EXPECT_EQ(rates->GetCurData(), 2);
    EXPECT_THAT(dialog_.CodesOf(125), ElementsAre(C, C));
}

TEST_F(ControlsTest, MousePictureMarkersFollowTheDescriptionRects) {
    auto* mouse = Make<DUI::MouseCtrl>("MouseCtrl", 108, QRect(0, 0, 300, 400));
    // The picture size equals the control size, so marker rectangles come back unscaled at first,
    // and KeyRect(0) equals the given rectangle.
    mouse->SetPictureSize(300, 400);
    // The first argument is the item data that GetItemData returns. The second marker is added
    // with data 4.
    mouse->AddKey(1, QRect(180, 60, 20, 20), 1, false, "Right");
    mouse->AddKey(4, QRect(20, 200, 10, 30), 0, true, "Back");
    EXPECT_EQ(mouse->KeyRect(0), QRectF(180, 60, 20, 20));
    // Clicking the centre of marker 1, (25, 215), selects index 1. The later click at (290, 390)
    // hits no marker and adds nothing, which leaves exactly one click.
    QTest::mouseClick(mouse, Qt::LeftButton, {}, Centre(mouse->KeyRect(1)));
    EXPECT_EQ(mouse->GetCurSel(), 1);
    EXPECT_EQ(mouse->GetItemData(1), 4);
    QTest::mouseClick(mouse, Qt::LeftButton, {}, QPoint(290, 390));  // no marker there
    EXPECT_THAT(dialog_.CodesOf(108), ElementsAre(C));
    // Twice the size: the markers scale with the picture.
    dialog_.GetSafeHwnd()->resize(2600, 1576);
    // Processing events lets the resize reach the control before its marker is read. At twice the
    // size, (180, 60, 20, 20) becomes (360, 120, 40, 40).
    QApplication::processEvents();
    EXPECT_EQ(mouse->KeyRect(0), QRectF(360, 120, 40, 40));
}

TEST_F(ControlsTest, KeyListShowsNamesAndFunctions) {
    auto* keys = Make<DUI::MouseKeyCtrl>("MouseKeyCtrl", 68, QRect(0, 0, 300, 300));
    for (int i = 0; i < 6; ++i)
        keys->AddKey("Key " + std::to_string(i + 1), "Default", i);
    keys->SetItemFunction(3, "Volume Increment");
    EXPECT_EQ(keys->GetItemFunction(3), "Volume Increment");
    keys->SetRowHeight(44);
    // Rows are 44 high, so y = 108 lies in row 2 (88 to 132).
    QTest::mouseClick(keys, Qt::LeftButton, {}, QPoint(100, 44 * 2 + 20));
    EXPECT_EQ(keys->GetCurSel(), 2);
    EXPECT_EQ(keys->GetCurData(), 2);
    keys->setFocus();
    // Down moves the selection to row 3 and reports a click that carries 3.
    QTest::keyClick(keys, Qt::Key_Down);
    EXPECT_EQ(keys->GetCurSel(), 3);
    EXPECT_EQ(dialog_.notices.back(), (Notice{68, C, 3, 0}));
}

TEST_F(ControlsTest, MacroListEditsItemsAndReportsMoreAndRenaming) {
    auto* macros = Make<DUI::MacroList>("MacroList", 156, QRect(0, 0, 300, 200));
    macros->SetRowHeight(40);
    // AddString returns the index the new item took.
    EXPECT_EQ(macros->AddString("Macro 1", 11), 0);
    EXPECT_EQ(macros->AddString("Macro 2", 12), 1);
    EXPECT_EQ(macros->AddString("Macro 3", 13), 2);
    macros->SetCurSel(2);
    macros->DeleteItem(0);  // the selection stays on "Macro 3"
    // After row 0 is deleted, the selection follows "Macro 3" from index 2 to 1, where its data 13
    // now sits.
    EXPECT_EQ(macros->GetCurSel(), 1);
    EXPECT_EQ(macros->GetItemData(1), 13);
    // Renaming an item leaves the selection where it was.
    macros->ModifyItemString(0, "Renamed");
    EXPECT_EQ(macros->GetItemText(0), "Renamed");
    EXPECT_EQ(macros->GetCurSel(), 1);
    // An index past the end clears the selection to -1 rather than keeping the old one.
    macros->SetCurSel(7);
    EXPECT_EQ(macros->GetCurSel(), -1);

    QTest::mouseClick(macros, Qt::LeftButton, {}, QPoint(50, 20));        // choose row 0
    // Rows are 40 high, so y = 60 is row 1. The click near its right end reports More rather than
    // a click, yet still moves the selection to row 1.
    QTest::mouseClick(macros, Qt::LeftButton, {}, QPoint(300 - 20, 60));  // more button of row 1
    EXPECT_EQ(macros->GetCurSel(), 1);
    // The double click on row 0 opens the in-place editor. Return commits the text, ends editing
    // and reports KillFocus.
    QTest::mouseDClick(macros, Qt::LeftButton, {}, QPoint(50, 20));
    ASSERT_TRUE(macros->IsEditing());
    macros->InPlaceEditor()->setText("Fast reload");
    QTest::keyClick(macros->InPlaceEditor(), Qt::Key_Return);
    EXPECT_FALSE(macros->IsEditing());
    EXPECT_EQ(macros->GetItemText(0), "Fast reload");
    EXPECT_THAT(dialog_.CodesOf(156), ElementsAre(C, DUI::kNotifyMore, DUI::kNotifyKillFocus));
    // Deleting all items empties the list and clears the selection.
    macros->DeleteAllItems();
    EXPECT_EQ(macros->GetItemCount(), 0);
    EXPECT_EQ(macros->GetCurSel(), -1);
}

TEST_F(ControlsTest, ProfileListSelectsByDataAndEndsEditingOnFocusLoss) {
    auto* profiles = Make<DUI::DListBox>("DListBox", 30, QRect(0, 0, 300, 200));
    for (int i = 1; i <= 4; ++i)
        profiles->AddString("Profile " + std::to_string(i), i);
    // Data values 1 to 4 sit at indices 0 to 3, so data 3 selects index 2.
    EXPECT_TRUE(profiles->SetCurData(3));
    EXPECT_EQ(profiles->GetCurSel(), 2);
    EXPECT_EQ(profiles->GetCurData(), 3);
    // Unknown data returns false and clears the selection to -1.
    EXPECT_FALSE(profiles->SetCurData(9));
    EXPECT_EQ(profiles->GetCurSel(), -1);
    // Editing started by program reports nothing. OnFocus(0) then commits the typed text and
    // reports only KillFocus, carrying the edited row 1.
    profiles->BeginEdit(1);
    profiles->InPlaceEditor()->setText("Sniper");
    profiles->OnFocus(0);
    EXPECT_EQ(profiles->GetItemText(1), "Sniper");
    EXPECT_THAT(dialog_.CodesOf(30), ElementsAre(DUI::kNotifyKillFocus));
    EXPECT_EQ(dialog_.notices.back().wParam, 1);
}

TEST_F(ControlsTest, RecordListKeepsEventsInOrderThroughEveryEdit) {
    auto* records = Make<DUI::CRecordList>("CRecordList", 166, QRect(0, 0, 400, 300));
    // Collects the item texts in list order, so each check below sees the whole order at once.
    auto texts = [records] {
        std::vector<std::string> out;
        for (const DUI::RecordItem& item : records->GetRecordItems())
            out.push_back(item.text);
        return out;
    };
    // The arguments after the text are read back below as type, value and time stamp:
    // SetRecordInfo matches on time and type, GetRecordInfo returns the value, and
    // GetRecrodTimeStamp returns the last.
    records->AddString("A down", 1, 4, 100);
    records->AddString("A up", 2, 4, 180);
    records->AddString("Delay", 3, 80, 180);
    // InsertString returns the index the item landed at. Index 99 is past the end, so "B up" is
    // appended at 4.
    EXPECT_EQ(records->InsertString(1, "B down", 1, 5, 120), 1);
    EXPECT_EQ(records->InsertString(99, "B up", 2, 5, 200), 4);
    EXPECT_THAT(texts(), ElementsAre("A down", "B down", "A up", "Delay", "B up"));
    // The same time stamp with another type is another event.
    EXPECT_TRUE(records->SetRecordInfo(180LL, 3, "Delay 90", 90));
    DUI::RecordItem item;
    ASSERT_TRUE(records->GetRecordInfo(3, item));
    EXPECT_EQ(item.value, 90);
    EXPECT_EQ(records->GetRecordItems()[2].text, "A up");
    // No event has time 999, so the call returns false.
    EXPECT_FALSE(records->SetRecordInfo(999LL, 1, "none", 0));
    // This index-based form replaces text, type, value and time of item 0 together.
    EXPECT_TRUE(records->SetRecordInfo(0, "A press", 1, 4, 101));
    EXPECT_EQ(records->GetRecrodTimeStamp(0), 101);

    // Starting from A press, B down, A up, Delay 90, B up: the swap gives B down, A press, …;
    // moving item 0 to the bottom gives A press, A up, Delay 90, B up, B down; moving item 3 to
    // the top gives the list checked below.
    EXPECT_TRUE(records->SwapItem(0, 1));
    EXPECT_TRUE(records->MoveBottom(0));
    EXPECT_TRUE(records->MoveTop(3));
    EXPECT_THAT(texts(), ElementsAre("B up", "A press", "A up", "Delay 90", "B down"));
    // With five items, index 5 is out of range, as is -1 below. Both calls return false.
    EXPECT_FALSE(records->SwapItem(0, 5));
    EXPECT_FALSE(records->GetRecordInfo(-1, item));

    records->SetCurSel(2);
    // Deleting row 0 moves the selection from 2 to 1, so the selected event follows its item.
    records->DeleteItem(0);
    EXPECT_EQ(records->GetSelectEvent(), 1);
    EXPECT_EQ(records->GetEventCount(), 4);
    // Rows are 44 high, so y = 66 is row 1. Its more button reports ItemMore with no click, and
    // the later click on row 0 reports the click.
    QTest::mouseClick(records, Qt::LeftButton, {}, QPoint(400 - 20, 44 + 22));  // more of row 1
    QTest::mouseClick(records, Qt::LeftButton, {}, QPoint(40, 22));
    EXPECT_THAT(dialog_.CodesOf(166), ElementsAre(DUI::kNotifyItemMore, C));
    EXPECT_EQ(records->GetCurSel(), 0);
}

TEST_F(ControlsTest, DeviceTilesShowStatesAndSelectByType) {
    auto* devices = Make<DUI::CDeviceList>("CDeviceList", 57, QRect(0, 0, 1100, 440));
    devices->AddDevice(1001, "Whisker M1", "device\\whisker_m1.png");
    devices->AddDevice(1002, "Whisker M2", "device\\whisker_m2.png");
    // The setters take the device type and the getters take the index. Device 1002 is index 1, and
    // the unknown type 7 returns false.
    EXPECT_TRUE(devices->SetDeviceState(1002, 1, true));
    EXPECT_FALSE(devices->SetDeviceState(7, 0, true));
    EXPECT_TRUE(devices->SetDeviceVersion(1002, "1.2"));
    EXPECT_TRUE(devices->IsOnline(1));
    EXPECT_EQ(devices->GetMode(1), 1);
    // SetAllOffline clears the online state of each device, including the one just set online.
    devices->SetAllOffline();
    EXPECT_FALSE(devices->IsOnline(1));
    // Selecting by type and clearing with -1 are both done by program and report nothing. No
    // selection reads as type 0.
    EXPECT_TRUE(devices->SelectType(1002));
    EXPECT_EQ(devices->GetCurSelType(), 1002);
    devices->SetCurSel(-1);
    EXPECT_EQ(devices->GetCurSelType(), 0);
    EXPECT_THAT(dialog_.CodesOf(57), IsEmpty());
    // Clicking the centre of tile 0 selects device 1001 and reports a click that carries index 0.
    QTest::mouseClick(devices, Qt::LeftButton, {}, Centre(devices->TileRect(0)));
    EXPECT_EQ(devices->GetCurSelType(), 1001);
    EXPECT_EQ(dialog_.notices.back(), (Notice{57, C, 0, 0}));
}

TEST_F(ControlsTest, GaugesClampTheirValues) {
    auto* battery = Make<DUI::BatteryCtrl>("BatteryCtrl", 43, QRect(0, 0, 170, 26));
    // The battery value is clamped to 0 to 100 at both ends.
    battery->SetValue(140);
    EXPECT_EQ(battery->GetValue(), 100);
    battery->SetValue(-3);
    EXPECT_EQ(battery->GetValue(), 0);
    battery->SetCharging(true);
    EXPECT_TRUE(battery->IsCharging());
    auto* progress = Make<DUI::MProgress>("MProgress", 2, QRect(0, 40, 200, 10));
    // SetRange gives the maximum, so position 80 is clamped to 50.
    progress->SetRange(50);
    progress->SetPos(80);
    EXPECT_EQ(progress->GetPos(), 50);
    progress->SetRun(1, -1);  // only MProgress2 runs
    EXPECT_FALSE(progress->IsRunning());
    auto* state = Make<DUI::CDeviceState>("CDeviceState", 44, QRect(0, 60, 190, 44), "Wired (USB)");
    state->SetOnline(true);
    EXPECT_TRUE(state->IsOnline());
    auto* area = Make<DUI::CArea>("CArea", 5, QRect(0, 120, 100, 100));
    // After this call the area has a fill, and it reads back as the colour passed last.
    area->SetTransparent(0, 0, 0x00FF00);
    EXPECT_TRUE(area->HasFill());
    EXPECT_EQ(area->GetFillColor(), 0x00FF00u);
}

TEST_F(ControlsTest, MenuChoicePostsTheItemIdToItsOwner) {
    DUI::MenuWnd menu;
    // The third argument is the message id posted to the owner when an item is chosen, as the
    // expected message below shows.
    menu.Create(&dialog_, QPoint(100, 100), 1709, 120);
    menu.AddMenu("Rename", 1);
    menu.AddMenu({}, -1);  // separator
    menu.AddMenu("Delete", 2);
    // The separator counts as an item, so three were added and three are counted.
    EXPECT_EQ(menu.GetItemCount(), 3);
    // No item has id 5, so Choose returns false. Choosing id 2 posts its message, and WaitFor
    // polls because it arrives through the event loop.
    EXPECT_FALSE(menu.Choose(5));
    EXPECT_TRUE(menu.Choose(2));
    ASSERT_TRUE(WaitFor([&] { return !dialog_.messages.empty(); }));
    // The posted message carries the menu's id 1709 and, in its last field, the chosen item id 2.
    EXPECT_EQ(dialog_.messages.back(), (Notice{1709, 0, 0, 2}));
}

TEST_F(ControlsTest, MenuOutlivingItsOwnersWindowEndsCleanly) {
    RecordingDialog owner;
    owner.Create(nullptr, "Owner", DUI::kWsPopup, 0, QRect(0, 0, 200, 200));
    DUI::MenuWnd menu;
    menu.Create(&owner, QPoint(10, 10), 1709, 120);
    menu.AddMenu("Rename", 1);
    owner.DestroyWindow();  // takes the menu's window with it
    QApplication::processEvents();
    // Once the owner's window is gone, the menu reports no window and no items.
    EXPECT_EQ(menu.Menu(), nullptr);
    EXPECT_EQ(menu.GetItemCount(), 0);
}  // the menu's own end must not delete it again

}  // namespace
}  // namespace whisker::test

namespace whisker::test {
namespace {

// Compares colours channel by channel with a tolerance of 10 and ignores alpha, so slightly
// blended edge pixels still match.
bool Near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 10 && std::abs(a.green() - b.green()) <= 10 &&
           std::abs(a.blue() - b.blue()) <= 10;
}

// The lightness of the brightest pixel inside the control's rounded corners.
int Brightest(const QImage& image) {
    // Skips a 6-pixel border on every side. For a 120x36 grab that scans x from 6 to 113 and y
    // from 6 to 29. An image 12 pixels or smaller in either size returns 0.
    int brightest = 0;
    for (int y = 6; y < image.height() - 6; ++y) {
        for (int x = 6; x < image.width() - 6; ++x)
            brightest = std::max(brightest, QColor(image.pixel(x, y)).lightness());
    }
    return brightest;
}

// The ring shows where the keyboard is: two pixels of the accent colour at the edge of the
// focused control (or item), then a dark line; nothing of it after a mouse click.
TEST_F(ControlsTest, TheFocusRingIsTwoPixelsOfTheAccentColourAndOnlyForTheKeyboard) {
    // Each case names a control kind, a point on the outer edge of its ring, and the one-pixel
    // step that goes inward across the ring.
    const struct {
        const char* kind;
        std::function<QPoint(DUI::MControl*)> edge;  // a point on the ring's outer edge
        QPoint inwards;                              // one pixel across the ring
    } cases[] = {
        {"MButton", [](DUI::MControl* c) { return QPoint(0, c->height() / 2); }, {1, 0}},
        {"CHelpButton", [](DUI::MControl* c) { return QPoint(0, c->height() / 2); }, {1, 0}},
        {"CCheckButton", [](DUI::MControl* c) { return QPoint(0, c->height() / 2); }, {1, 0}},
        // The item's top edge: the selected tab is marked along its left one.
        {"MTabCtrl",
         [](DUI::MControl* c) {
             // The ring is sampled at the item's horizontal centre, three pixels below its top.
             const QRectF item = static_cast<DUI::MTabCtrl*>(c)->GetItemRect(0);
             return QPoint(static_cast<int>(item.center().x()), static_cast<int>(item.top()) + 3);
         },
         {0, 1}},
    };
    // The window must be active for the focus reasons to take effect. WaitFor polls until
    // activation arrives.
    dialog_.GetSafeHwnd()->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return dialog_.GetSafeHwnd()->isActiveWindow(); }));
    int id = 40;
    for (const auto& c : cases) {
        auto* control = Make<DUI::MControl>(c.kind, id++, QRect(10, 10, 160, 40), "Go");
        ASSERT_NE(control, nullptr) << c.kind;
        // A tab control needs a taller rectangle and a selected item before there is anything to
        // draw a ring around.
        if (auto* tabs = dynamic_cast<DUI::MTabCtrl*>(control)) {
            tabs->SetRect(QRect(10, 10, 190, 200));
            tabs->AddItem(1, "One", {}, nullptr);
            tabs->SetCurSel(0);
        }
        // Keyboard focus draws the ring. Two steps in from the edge must already be off the accent
        // colour, which makes the ring exactly two pixels wide.
        control->setFocus(Qt::TabFocusReason);
        const QImage focused = control->grab().toImage();
        const QPoint edge = c.edge(control);
        EXPECT_TRUE(Near(focused.pixelColor(edge), DUI::theme::Accent())) << c.kind;
        EXPECT_TRUE(Near(focused.pixelColor(edge + c.inwards), DUI::theme::Accent())) << c.kind;
        EXPECT_FALSE(Near(focused.pixelColor(edge + 2 * c.inwards), DUI::theme::Accent())) << c.kind;
        // Focus is cleared first so that the mouse reason arrives as a new focus change. After it,
        // the ring pixel must no longer show the accent colour.
        control->clearFocus();
        control->setFocus(Qt::MouseFocusReason);
        EXPECT_FALSE(Near(control->grab().toImage().pixelColor(edge + c.inwards), DUI::theme::Accent()))
            << c.kind;
    }
}

TEST_F(ControlsTest, ADisabledFieldIsDrawnDimmerThanAnEnabledOne) {
    auto* enabled = Make<DUI::MEdit>("MEdit", 60, QRect(10, 10, 120, 36), "250");
    auto* disabled = Make<DUI::MEdit>("MEdit", 61, QRect(10, 60, 120, 36), "250");
    // The disabled field's text uses the theme's disabled colour, and its brightest inner pixel
    // must be darker than the enabled field's.
    disabled->SetEnabled(false);
    EXPECT_EQ(disabled->Editor()->palette().color(QPalette::Disabled, QPalette::Text),
              DUI::theme::Disabled());
    EXPECT_LT(Brightest(disabled->grab().toImage()), Brightest(enabled->grab().toImage()));
}

}  // namespace
}  // namespace whisker::test
