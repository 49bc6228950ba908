/*
 * Maps toolkit class names to functions that build the matching control, and answers questions
 * about those names. Makers holds one table, built on first use, which MakeControl looks up and
 * KnownClassNames lists. Several names share one C++ class and differ only by an argument, such as
 * a button look or a boolean flag. IsAreaClass checks its own fixed list of names and does not use
 * the table.
 */
#include "ui/toolkit/ControlFactory.h"

#include <functional>
#include <map>

#include "ui/toolkit/BasicControls.h"
#include "ui/toolkit/Buttons.h"
#include "ui/toolkit/ComboBoxes.h"
#include "ui/toolkit/DeviceControls.h"
#include "ui/toolkit/DpiControl.h"
#include "ui/toolkit/Edits.h"
#include "ui/toolkit/ItemLists.h"
#include "ui/toolkit/Palette.h"
#include "ui/toolkit/Progress.h"
#include "ui/toolkit/RecordList.h"
#include "ui/toolkit/SelectorControls.h"
#include "ui/toolkit/Sliders.h"
#include "ui/toolkit/TabCtrl.h"

namespace DUI {

namespace {

using Maker = std::function<MControl*(MDialog*, int, QWidget*)>;

// Maker for classes whose constructor takes only owner, id and container.
template <typename T>
Maker Plain() {
    return [](MDialog* owner, int id, QWidget* container) { return new T(owner, id, container); };
}

// Captures the look by value, so the seven button names all build an MButton and differ only in
// the look each passes.
Maker Button(MButton::Look look) {
    return [look](MDialog* owner, int id, QWidget* container) {
        return new MButton(owner, id, container, look);
    };
}

// The table is a function-local static, built once on the first call, so it is ready whenever
// MakeControl or KnownClassNames first needs it. Pairs such as MEdit/NumberEdit,
// MComboBox/MComboBox2, CArea/CRoundArea and MProgress/MProgress2 build the same class with false
// or true as the last argument.
const std::map<std::string, Maker>& Makers() {
    static const std::map<std::string, Maker> makers = {
        {"MText", Plain<MText>()},
        {"MPicture", Plain<MPicture>()},
        {"MButton", Button(MButton::Look::Outline)},
        {"MButton2", Button(MButton::Look::Toggle)},
        {"MButton3", Button(MButton::Look::Filled)},
        {"CImageButton", Button(MButton::Look::Image)},
        {"CTextButton", Button(MButton::Look::Link)},
        {"CIconButton", Button(MButton::Look::Icon)},
        {"CHelpButton", Button(MButton::Look::Help)},
        {"MEdit", [](MDialog* o, int id, QWidget* c) { return new MEdit(o, id, c, false); }},
        {"NumberEdit", [](MDialog* o, int id, QWidget* c) { return new MEdit(o, id, c, true); }},
        {"MComboBox", [](MDialog* o, int id, QWidget* c) { return new MComboBox(o, id, c, false); }},
        {"MComboBox2", [](MDialog* o, int id, QWidget* c) { return new MComboBox(o, id, c, true); }},
        {"CRadioButton", [](MDialog* o, int id, QWidget* c) { return new CRadioButton(o, id, c, true); }},
        {"CCheckButton", [](MDialog* o, int id, QWidget* c) { return new CRadioButton(o, id, c, false); }},
        {"CColorButton", Plain<CColorButton>()},
        {"MPalette", Plain<MPalette>()},
        {"CArea", [](MDialog* o, int id, QWidget* c) { return new CArea(o, id, c, false); }},
        {"CRoundArea", [](MDialog* o, int id, QWidget* c) { return new CArea(o, id, c, true); }},
        {"MTabLayout", Plain<MTabLayout>()},
        {"MTabCtrl", Plain<MTabCtrl>()},
        {"MProgress", [](MDialog* o, int id, QWidget* c) { return new MProgress(o, id, c, false); }},
        {"MProgress2", [](MDialog* o, int id, QWidget* c) { return new MProgress(o, id, c, true); }},
        {"LightSlider", Plain<LightSlider>()},
        {"DPIControl", Plain<DPIControl>()},
        {"DPISlider", Plain<DPISlider>()},
        {"ReporteCtrl", Plain<ReporteCtrl>()},
        {"MouseCtrl", Plain<MouseCtrl>()},
        {"MouseKeyCtrl", Plain<MouseKeyCtrl>()},
        {"MacroList", Plain<MacroList>()},
        {"CRecordList", Plain<CRecordList>()},
        {"CDeviceList", Plain<CDeviceList>()},
        {"CDeviceState", Plain<CDeviceState>()},
        {"BatteryCtrl", Plain<BatteryCtrl>()},
        {"DListBox", Plain<DListBox>()},
    };
    return makers;
}

}  // namespace

// Lookup is by exact, case-sensitive name. An unknown name returns nullptr without calling any
// maker.
MControl* MakeControl(const std::string& className, MDialog* owner, int id, QWidget* container) {
    auto found = Makers().find(className);
    return found == Makers().end() ? nullptr : found->second(owner, id, container);
}

// Tests names directly rather than through the table; MTabLayout counts as an area alongside both
// CArea kinds.
bool IsAreaClass(const std::string& className) {
    return className == "CArea" || className == "CRoundArea" || className == "MTabLayout";
}

// Names come out in std::map key order, sorted by string comparison, so "BatteryCtrl" comes before
// "CArea", which comes before "MButton".
std::vector<std::string> KnownClassNames() {
    std::vector<std::string> names;
    for (const auto& entry : Makers())
        names.push_back(entry.first);
    return names;
}

}  // namespace DUI
