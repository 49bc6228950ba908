#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/input/KeyCapture.h"
#include "ui/pages/common/DevicePage.h"
#include "ui/pages/keys/KeyPageModel.h"

class QObject;

namespace DUI {
class MControl;
}

// The key assignment page: the mouse's buttons in a list and on its picture (either
// selects), and the function editor (its own layout, beside them) that binds the selected
// button to a function: the menus of the catalogue, the key combination panel that takes a
// key by pressing it, the fire panel, and "disabled". The rules (what each choice stores,
// the lock of the primary button, the texts) are KeyPageModel's; the page turns
// notifications into its calls and shows what is stored.
namespace whisker::ui {

class KeyPage : public DevicePage {
public:
    static constexpr DUI::IdRange kIds{62, 108};

    // Controls.
    static constexpr int kIdTitle = 64;
    static constexpr int kIdListCaption = 66;
    static constexpr int kIdResetAll = 67;
    static constexpr int kIdKeyList = 68;
    static constexpr int kIdEditorBack = 69;
    static constexpr int kIdKeyName = 70;
    static constexpr int kIdResetKey = 71;
    // Captions and menus of the catalogue, one pair each.
    static constexpr int kIdMouseMenu = 73;
    static constexpr int kIdMultimediaMenu = 75;
    static constexpr int kIdMacroMenu = 77;
    static constexpr int kIdSystemMenu = 79;
    static constexpr int kIdDpiMenu = 81;
    static constexpr int kIdSpecialMenu = 83;
    // The toggles that open a panel or disable the button.
    static constexpr int kIdCombination = 85;
    static constexpr int kIdFireKey = 87;
    static constexpr int kIdDisable = 89;
    // The combination panel.
    static constexpr int kIdComboBack = 90;
    static constexpr int kIdComboClose = 91;
    static constexpr int kIdComboCaption = 92;
    static constexpr int kIdComboKey = 93;
    static constexpr int kIdComboCtrl = 94;
    static constexpr int kIdComboWin = 95;
    static constexpr int kIdComboAlt = 96;
    static constexpr int kIdComboShift = 97;
    static constexpr int kIdComboOk = 98;
    // The fire panel.
    static constexpr int kIdFireBack = 99;
    static constexpr int kIdFireCaption = 100;
    static constexpr int kIdFireCountLabel = 101;
    static constexpr int kIdFireCount = 102;
    static constexpr int kIdFireIntervalLabel = 103;
    static constexpr int kIdFireHint = 104;
    static constexpr int kIdFireInterval = 105;
    static constexpr int kIdFireOk = 106;
    static constexpr int kIdFireClose = 107;
    static constexpr int kIdMousePicture = 108;

    // `layoutId`: the window's layout area the page lives in; `functionLayoutId`: the one
    // the function editor opens in, beside the key list. It is shown and hidden with the
    // page.
    KeyPage(DUI::MDialog& window, PageServices& services, int layoutId, int functionLayoutId);
    ~KeyPage() override;

    void Refresh(const session::DeviceState& state, unsigned aspects) override;
    int OnNotify(int id, int code, DUI::WPARAM wParam, DUI::LPARAM lParam) override;
    void RefreshTexts() override;
    void ClosePopups() override;

    // The button selected (its key value), -1 when none.
    int SelectedKey() const { return selectedKey_; }
    // The key the combination panel holds (virtual-key code, 0 when none) and its name.
    int CapturedCode() const { return capturedCode_; }
    const std::string& CapturedName() const { return capturedName_; }
    // Whether the combination panel's key field is taking keys now.
    bool CaptureArmed() const { return capture_ != nullptr; }
    keys::KeyPageModel& Model() { return model_; }

protected:
    bool OwnsExtraId(int id) const override { return id == functionLayoutId_; }

private:
    void Build() override;
    void OnShown() override;
    template <typename T, typename... Args>
    T* CreateInEditor(int id, const QRect& rect, Args&&... args);
    DUI::MControl* EditorLayout() const;

    void Load();
    void FillKeys();
    void FillMenus();
    void SelectIndex(int index);
    void RefreshEditor(bool hidePanels);
    void ShowFunctionText(int keyValue, const std::string& text);
    void AfterChange(keys::KeyPageModel::Outcome outcome, bool hidePanels);

    void OpenCombinationPanel();
    void OpenFirePanel();
    void HidePanels();
    void ArmCapture();
    void DisarmCapture();
    void OnCapturedKey(const input::CapturedKey& key);
    void ClampFireField(int id);

    int functionLayoutId_;
    keys::KeyPageModel model_;
    std::unique_ptr<QObject> layoutFollower_;
    std::unique_ptr<input::KeyCapture> capture_;
    std::vector<keys::KeyPageModel::MacroChoice> macros_;
    int deviceType_ = -1;
    int selectedKey_ = -1;
    int capturedCode_ = 0;
    std::string capturedName_;
};

}  // namespace whisker::ui
