// The lighting page in the main window over the simulated mouse: what a click stores, the
// lighting frame that reaches the mouse, the reset, the tab of a mouse without lighting,
// and the page for the keyboard and for assistive technology.
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/AppFolders.h"
#include "app/Language.h"
#include "app/TextTable.h"
#include "gui/SessionWindowFixture.h"
#include "platform/Folders.h"
#include "storage/LightingDefaults.h"
#include "ui/dialogs/MessageBoxDlg.h"
#include "ui/pages/lighting/LightingPage.h"
#include "ui/toolkit/BasicControls.h"
#include "ui/toolkit/Buttons.h"
#include "ui/toolkit/Edits.h"
#include "ui/toolkit/Palette.h"
#include "ui/toolkit/Sliders.h"

namespace whisker::test {
namespace {

using Page = ui::LightingPage;
using Frame = std::vector<unsigned>;

// Light mode numbers as the store and radios use them; mode 5 appears in the tests only as a bare
// number.
constexpr int kOff = 0;
constexpr int kFlow = 1;
constexpr int kBreathing = 2;
constexpr int kSteady = 3;
constexpr int kNeon = 4;  // the M1's default effect
// Command byte of the frames that carry a lighting setting in the simulated mouse's trace.
constexpr int kLightingCommand = 0x05;
// Position of the lighting tab in the window's tab control.
constexpr int kLightingTabIndex = 4;
// Bytes of a written lighting frame as the trace holds it (report number first).
constexpr size_t kLengthByte = 4;
constexpr size_t kModeByte = 5;
// A frame holds the mode byte, then the brightness and speed byte, then for some effects a colour
// count and RGB triples.
constexpr size_t kLevelByte = 6;

// Fixture that drives the lighting page of the main window and reads back the store and the frames
// the simulated mouse received.
class LightingPageTest : public SessionWindowTest {
protected:
    // Starts the worker with the simulated M1 and opens the lighting tab.
    void OpenPage() {
        ASSERT_TRUE(StartWithMouse());
        ShowTab(ui::kItemLighting);
        // Lets the tab switch run before the page is looked up.
        QApplication::processEvents();
        ASSERT_EQ(window_.CurrentPage(), ui::kItemLighting);
        page_ = dynamic_cast<Page*>(window_.PageOfItem(ui::kItemLighting));
        ASSERT_NE(page_, nullptr);
        ASSERT_TRUE(page_->IsBuilt());
    }
    // Waits until the page's lighting writes (and those they let go) have run.
    void Settle() {
        // Each round waits for the worker to go idle and then runs queued UI events, since a
        // finished write can let a held-back one go; after 20 rounds still busy, the test fails.
        for (int round = 0; round < 20; ++round) {
            ASSERT_TRUE(host_->Session().WaitIdle(5000));
            QApplication::processEvents();
            if (!page_->Model().WriteInFlight())
                return;
        }
        FAIL() << "lighting writes did not settle";
    }

    template <typename T>
    T* Control(int id) const {
        return window_.GetControlAs<T>(id);
    }
    DUI::CRadioButton* Radio(int mode) const { return Control<DUI::CRadioButton>(Page::RadioOfMode(mode)); }
    // Settle after the click, so rows and frames are read after the write it causes.
    void Choose(int mode) {
        Radio(mode)->Click();
        Settle();
    }
    // Types into a field as the user does: the field's text selected, then the keys.
    void Type(int id, const char* keys) {
        QLineEdit* editor = Control<DUI::MEdit>(id)->Editor();
        // Selecting first makes the typed keys replace the value; otherwise they would be appended
        // to it.
        editor->selectAll();
        QTest::keyClicks(editor, keys);
    }
    void Clear(int id) {
        QLineEdit* editor = Control<DUI::MEdit>(id)->Editor();
        editor->selectAll();
        // Backspace on the selected text leaves the field empty.
        QTest::keyClick(editor, Qt::Key_Backspace);
    }

    ProfileId Profile() const { return host_->Session().State().profile; }
    LightSetting Row(int mode) {
        LightSetting row;
        // EXPECT rather than ASSERT: a missing row is reported and a default LightSetting is
        // returned.
        EXPECT_TRUE(host_->Store().GetLight(Profile(), mode, row)) << "mode " << mode;
        return row;
    }
    std::vector<int> StoredModes(ProfileId profile) {
        std::vector<LightSetting> rows;
        host_->Store().ListLights(profile, rows);
        std::vector<int> modes;
        for (const LightSetting& row : rows)
            modes.push_back(row.mode);
        return modes;
    }

    // The lighting frames written to the mouse so far, as bytes.
    static std::vector<Frame> LightingFrames() {
        std::vector<Frame> frames;
        for (const std::vector<int>& bytes : WrittenFrames(kLightingCommand)) {
            // Frames too short to reach the level byte are skipped, so indexing up to kLevelByte
            // is in range for every frame kept.
            if (bytes.size() > kLevelByte)
                frames.emplace_back(bytes.begin(), bytes.end());
        }
        return frames;
    }
    static Frame LastLightingFrame() {
        const std::vector<Frame> frames = LightingFrames();
        return frames.empty() ? Frame{} : frames.back();
    }
    // Three consecutive bytes from `at`; the caller must know the frame reaches at + 2.
    static Frame Rgb(const Frame& frame, size_t at) { return {frame[at], frame[at + 1], frame[at + 2]}; }

    // isVisible is false when the control or any ancestor is hidden.
    bool Shown(int id) const { return window_.GetControl(id)->isVisible(); }

    Page* page_ = nullptr;
};

TEST_F(LightingPageTest, LightOffHidesEveryGroupAndSendsModeOff) {
    OpenPage();
    // The profile starts with the M1's six modes and its default effect.
    EXPECT_EQ(StoredModes(Profile()), (std::vector<int>{kFlow, kBreathing, kSteady, kNeon, 5, kOff}));
    EXPECT_TRUE(Radio(kNeon)->GetCheck());
    EXPECT_TRUE(Shown(Page::kIdBrightness));
    EXPECT_TRUE(Shown(Page::kIdSpeed));
    const size_t before = LightingFrames().size();

    Choose(kOff);
    for (Page::ControlId id : {Page::kIdBrightness, Page::kIdBrightnessValue, Page::kIdSpeed,
                               Page::kIdSlotFirst, Page::kIdSlotCaption, Page::kIdPresetFirst,
                               Page::kIdPalette, Page::kIdPreview, Page::kIdRed, Page::kIdBlue})
        EXPECT_FALSE(Shown(id)) << id;
    EXPECT_TRUE(Shown(Page::kIdReset)) << "the reset stays within reach";
    EXPECT_TRUE(Radio(kOff)->GetCheck());
    EXPECT_FALSE(Radio(kNeon)->GetCheck());
    EXPECT_EQ(host_->Store().GetActiveLightMode(Profile()), kOff);
    // One choice produces exactly one lighting frame.
    ASSERT_EQ(LightingFrames().size(), before + 1);
    const Frame frame = LastLightingFrame();
    EXPECT_EQ(frame[kModeByte], 0u);
    // The off frame has length 2, counting the mode and level bytes.
    EXPECT_EQ(frame[kLengthByte], 2u);
    EXPECT_EQ(host_->Simulator()->Settings(host_->Simulator()->ProductNames().front())->light_mode, 0);
}

TEST_F(LightingPageTest, BreathingWithSlotThreeFromAPresetStoresSevenColoursAndSendsThemAll) {
    OpenPage();
    Choose(kBreathing);
    // int{} is needed because a braced list must have one element type and kIdSlotFirst + 6 is
    // already int.
    for (int id : {int{Page::kIdBrightness}, int{Page::kIdSpeed}, Page::kIdSlotFirst + 6,
                   Page::kIdPresetFirst + 7, int{Page::kIdPalette}, int{Page::kIdGreen}})
        EXPECT_TRUE(Shown(id)) << id;
    EXPECT_TRUE(Control<DUI::CColorButton>(Page::kIdSlotFirst)->GetCheck()) << "slot 1 is chosen first";

    const size_t before = LightingFrames().size();
    Control<DUI::CColorButton>(Page::kIdSlotFirst + 2)->Click();
    Settle();
    // Choosing a slot only loads its colour into the fields.
    EXPECT_EQ(Control<DUI::MEdit>(Page::kIdBlue)->GetTitle(), "255") << "slot 3 holds blue";
    EXPECT_EQ(Control<DUI::MEdit>(Page::kIdRed)->GetTitle(), "0");
    EXPECT_EQ(LightingFrames().size(), before) << "choosing a slot sends nothing";
    Control<DUI::CColorButton>(Page::kIdPresetFirst + 6)->Click();  // orange, 0x0048FF
    Settle();

    const LightSetting row = Row(kBreathing);
    // Colours are stored as 0xBBGGRR: orange 0x0048FF reads red 255, green 0x48 = 72, blue 0, and
    // the frame sends it as FF 48 00.
    const int expected[kLightColourCount] = {0x0000FF, 0x00FF00, 0x0048FF, 0xFFFF00,
                                             0x00FFFF, 0xFF00FF, 0xFFFFFF};
    for (int i = 0; i < kLightColourCount; ++i)
        EXPECT_EQ(row.color_value[i], expected[i]) << "slot " << i + 1;
    EXPECT_EQ(Control<DUI::CColorButton>(Page::kIdSlotFirst + 2)->GetColor(), 0x0048FFu);
    EXPECT_EQ(Control<DUI::MEdit>(Page::kIdRed)->GetTitle(), "255");
    EXPECT_EQ(Control<DUI::MEdit>(Page::kIdGreen)->GetTitle(), "72");

    ASSERT_EQ(LightingFrames().size(), before + 1);
    const Frame frame = LastLightingFrame();
    // Length 0x18 = 24: mode, level and count bytes plus seven triples of 3, i.e. 3 + 21.
    EXPECT_EQ(frame[kLengthByte], 0x18u);
    EXPECT_EQ(frame[kModeByte], 2u);
    EXPECT_EQ(frame[kLevelByte + 1], 7u) << "seven colours follow";
    const size_t colours = kLevelByte + 2;
    EXPECT_EQ(Rgb(frame, colours), (Frame{0xFF, 0x00, 0x00}));
    // Slot 3 sits at the third triple, colours + 6.
    EXPECT_EQ(Rgb(frame, colours + 3 * 2), (Frame{0xFF, 0x48, 0x00}));
    EXPECT_EQ(Rgb(frame, colours + 3 * 6), (Frame{0xFF, 0xFF, 0xFF}));
}

TEST_F(LightingPageTest, TypedComponentsAreClampedAndABurstSendsTheFinalColour) {
    OpenPage();
    Choose(kSteady);
    EXPECT_FALSE(Shown(Page::kIdSpeed));
    EXPECT_FALSE(Shown(Page::kIdSlotFirst));
    EXPECT_TRUE(Shown(Page::kIdRed));
    const size_t before = LightingFrames().size();

    Type(Page::kIdGreen, "0");
    // 300 is over a byte and is clamped to 255 at once.
    Type(Page::kIdRed, "300");
    EXPECT_EQ(Control<DUI::MEdit>(Page::kIdRed)->GetTitle(), "255");
    Type(Page::kIdBlue, "64");
    Settle();
    // Red 255, green 0, blue 64 give 0xBBGGRR = 0x4000FF.
    EXPECT_EQ(Row(kSteady).color_value[0], 0x4000FF);
    EXPECT_EQ(Control<DUI::CArea>(Page::kIdPreview)->GetFillColor(), 0x4000FFu);

    // Six keystrokes while the first write was on its way: one frame then, one with the end.
    const std::vector<Frame> frames = LightingFrames();
    // At most two frames; fewer are allowed when the writes happen to run faster.
    EXPECT_LE(frames.size(), before + 2);
    EXPECT_EQ(Rgb(frames.back(), kLevelByte + 1), (Frame{0xFF, 0x00, 0x40}));
    // A steady frame has no count byte: mode, level and one triple make length 5, with the colour
    // right after the level byte.
    EXPECT_EQ(frames.back()[kLengthByte], 5u);

    // Filled by the program (a preset), the fields send no colour of their own.
    const size_t afterTyping = LightingFrames().size();
    // Green 0x06FF00 read as 0xBBGGRR is red 0, green 0xFF, blue 6, hence the frame 00 FF 06 and
    // the blue field "6".
    Control<DUI::CColorButton>(Page::kIdPresetFirst + 4)->Click();  // green, 0x06FF00
    Settle();
    // Only the preset's frame: the fields it fills add none.
    EXPECT_EQ(LightingFrames().size(), afterTyping + 1);
    EXPECT_EQ(Rgb(LastLightingFrame(), kLevelByte + 1), (Frame{0x00, 0xFF, 0x06}));
    EXPECT_EQ(Control<DUI::MEdit>(Page::kIdBlue)->GetTitle(), "6");

    // An emptied field reads as 0 and says so once it is left.
    Clear(Page::kIdGreen);
    Settle();
    EXPECT_EQ(Control<DUI::MEdit>(Page::kIdGreen)->GetTitle(), "");
    // The empty green field counts as 0, so only blue 6 remains: 0x060000.
    EXPECT_EQ(Row(kSteady).color_value[0], 0x060000);
    // Leaving the field is sent through the window's routing, as the control would report it.
    window_.OnMessage(Page::kIdGreen, DUI::kNotifyKillFocus, 0, 0);
    EXPECT_EQ(Control<DUI::MEdit>(Page::kIdGreen)->GetTitle(), "0");
}

TEST_F(LightingPageTest, SlidersShowTheirLevelAndStoreAndSendItOnRelease) {
    OpenPage();
    Choose(kFlow);
    auto* brightness = Control<DUI::LightSlider>(Page::kIdBrightness);
    // With a maximum of 4, level 2 shows as 50%.
    EXPECT_EQ(brightness->GetMax(), 4);
    const size_t before = LightingFrames().size();
    // Dragging only shows the level.
    window_.OnMessage(Page::kIdBrightness, DUI::kNotifyMove, 2, 0);
    EXPECT_EQ(window_.GetControl(Page::kIdBrightnessValue)->GetTitle(), "Brightness: 50%");
    EXPECT_EQ(Row(kFlow).brightness, 4);
    brightness->MoveTo(2);  // the arrow keys: a release at 2
    Control<DUI::LightSlider>(Page::kIdSpeed)->MoveTo(4);
    Settle();
    EXPECT_EQ(window_.GetControl(Page::kIdSpeedValue)->GetTitle(), "Speed: 4");
    EXPECT_EQ(Row(kFlow).brightness, 2);
    EXPECT_EQ(Row(kFlow).speed, 4);
    const Frame frame = LastLightingFrame();
    EXPECT_LE(LightingFrames().size(), before + 2);
    EXPECT_EQ(frame[kModeByte], 1u);
    // Brightness 2 and speed 4 pack into 0x24.
    EXPECT_EQ(frame[kLevelByte], 0x24u) << "brightness in the high nibble, speed in the low";
}

TEST_F(LightingPageTest, ResetConfirmedRestoresEveryProfileAndSendsTheDefaultCancelledChangesNothing) {
    OpenPage();
    Choose(kSteady);
    Type(Page::kIdRed, "12");
    Settle();
    std::vector<ProfileRecord> profiles;
    host_->Store().ListProfiles(profiles);
    ASSERT_GE(profiles.size(), 2u);
    // Takes whichever end of the list is not the current profile.
    const ProfileId other =
        profiles.back().profile == Profile() ? profiles.front().profile : profiles.back().profile;
    // Gives the other profile its six rows so the reset can be seen to remove them.
    SeedProfileLights(host_->Store(), other, host_->Session().Description());
    const size_t before = LightingFrames().size();

    std::vector<ui::MessageRequest> asked;
    int answer = ui::kMessageCancel;
    // Every message box is answered with the current `answer` and recorded; the first click is
    // declined.
    ui::ScopedMessageAnswer hook([&](const ui::MessageRequest& request) {
        asked.push_back(request);
        return answer;
    });
    Control<DUI::MButton>(Page::kIdReset)->Click();
    Settle();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].titleId, ui::kTextLightingResetTitle);
    EXPECT_EQ(asked[0].messageId, ui::kTextLightingResetQuestion);
    EXPECT_EQ(asked[0].kind, ui::kMessageTwoButtons);
    // Red 12 stored as 0xBBGGRR is just 12.
    EXPECT_EQ(Row(kSteady).color_value[0], 12);
    EXPECT_EQ(host_->Store().GetActiveLightMode(Profile()), kSteady);
    EXPECT_EQ(StoredModes(other).size(), 6u);
    EXPECT_EQ(LightingFrames().size(), before);
    EXPECT_TRUE(Radio(kSteady)->GetCheck());

    answer = ui::kMessageOk;
    Control<DUI::MButton>(Page::kIdReset)->Click();
    Settle();
    // Reset puts steady's first colour back to 0x0000FF, pure red, with neon active again (status
    // 1).
    EXPECT_EQ(Row(kSteady).color_value[0], 0x0000FF);
    EXPECT_EQ(Row(kSteady).status, 0);
    EXPECT_EQ(Row(kNeon).status, 1);
    EXPECT_EQ(StoredModes(Profile()).size(), 6u);
    EXPECT_TRUE(StoredModes(other).empty()) << "the other profiles are seeded when next shown";
    EXPECT_TRUE(Radio(kNeon)->GetCheck());
    EXPECT_FALSE(Shown(Page::kIdRed));
    ASSERT_EQ(LightingFrames().size(), before + 1);
    const Frame frame = LastLightingFrame();
    EXPECT_EQ(frame[kModeByte], 4u);
    // Factory brightness 4 and speed 2 pack into 0x42.
    EXPECT_EQ(frame[kLevelByte], 0x42u) << "factory brightness 4, speed 2";
}

TEST_F(LightingPageTest, AMouseWithoutLightingShowsNoLightingTab) {
    ASSERT_TRUE(StartWithMouse());
    auto* tabs = window_.GetControlAs<DUI::MTabCtrl>(ui::kIdTabs);
    EXPECT_TRUE(tabs->IsItemVisible(kLightingTabIndex)) << "the M1 has lighting";
    ShowTab(ui::kItemLighting);
    ASSERT_EQ(window_.CurrentPage(), ui::kItemLighting);

    // The device switch is a posted job, so the test waits for the new type, then for idle, then
    // for the tab to hide.
    host_->Session().PostJob(session::JobRequest::OpenDevice(1002));  // the M2
    ASSERT_TRUE(WaitFor([&] { return host_->Session().State().device_type == 1002; }));
    ASSERT_TRUE(host_->Session().WaitIdle(5000));
    ASSERT_TRUE(WaitFor([&] { return !tabs->IsItemVisible(kLightingTabIndex); }));
    EXPECT_NE(window_.CurrentPage(), ui::kItemLighting) << "the window left the hidden page";
    EXPECT_FALSE(window_.GetControl(ui::kIdPageLighting)->isVisible());
    // The new mouse's profile gets no lighting rows at all.
    EXPECT_EQ(host_->Store().CountLights(host_->Session().State().profile), 0) << "no rows for the M2";
}

TEST_F(LightingPageTest, EveryControlIsReachedWithTabNamedAndWorkedWithTheKeyboard) {
    OpenPage();
    // Breathing shows every group, so every control can be met.
    Choose(kBreathing);  // every group shown
    window_.GetSafeHwnd()->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return window_.GetSafeHwnd()->isActiveWindow(); }));
    // The round starts on the first effect's radio.
    Radio(kFlow)->setFocus(Qt::TabFocusReason);

    // One round from the first effect: the page's controls in the order met.
    std::vector<int> met;
    // 80 fixed presses; a control met more than once is recorded only at its first meeting.
    for (int i = 0; i < 80; ++i) {
        // Focus may rest on an inner widget such as an edit's line edit, so the walk climbs to the
        // nearest MControl and stops there whether the page owns it or not.
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
            auto* control = dynamic_cast<DUI::MControl*>(w);
            if (control && page_->Owns(control->GetId()) &&
                std::find(met.begin(), met.end(), control->GetId()) == met.end()) {
                met.push_back(control->GetId());
            }
            if (control)
                break;
        }
        // Tab goes to whatever holds the focus, so Qt moves it along the chain.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // The effects, then the effect's settings from the top: reset, sliders, colour slots,
    // presets and the red, green and blue fields.
    std::vector<int> expected;
    for (int mode : {kFlow, kBreathing, kSteady, kNeon, 5, kOff})
        expected.push_back(Page::RadioOfMode(mode));
    for (int id : {Page::kIdReset, Page::kIdBrightness, Page::kIdSpeed})
        expected.push_back(id);
    for (int i = 0; i < kLightColourCount; ++i)
        expected.push_back(Page::kIdSlotFirst + i);
    for (int i = 0; i < ui::kPresetCount; ++i)
        expected.push_back(Page::kIdPresetFirst + i);
    for (int id : {Page::kIdRed, Page::kIdGreen, Page::kIdBlue})
        expected.push_back(id);
    // Exact equality checks both the order and that no page control is met outside the expected
    // list.
    EXPECT_EQ(met, expected);
    for (int id : expected) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(window_.GetControl(id));
        ASSERT_NE(iface, nullptr) << id;
        EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty()) << "control " << id << " has no name";
    }
    auto name = [&](int id) {
        return QAccessible::queryAccessibleInterface(window_.GetControl(id))
            ->text(QAccessible::Name)
            .toStdString();
    };
    EXPECT_EQ(name(Page::RadioOfMode(kBreathing)), "Breathing");
    EXPECT_EQ(name(Page::kIdSlotFirst + 2), "Color 3");
    EXPECT_EQ(name(Page::kIdPresetFirst + 6), "Orange");
    EXPECT_EQ(name(Page::kIdRed), "Red");
    EXPECT_EQ(name(Page::kIdBrightness), "Brightness");
    EXPECT_EQ(name(Page::kIdReset), "Restore the default lighting");

    // Space on a radio chooses its effect.
    Radio(kSteady)->setFocus(Qt::TabFocusReason);
    // Space on the focused radio chooses steady just as a click would.
    QTest::keyClick(Radio(kSteady), Qt::Key_Space);
    Settle();
    EXPECT_EQ(host_->Store().GetActiveLightMode(Profile()), kSteady);
    EXPECT_EQ(LastLightingFrame()[kModeByte], 3u);
}

TEST_F(LightingPageTest, TextsFollowTheLanguage) {
    OpenPage();
    Choose(kFlow);
    SetCurrentLanguage(kLcidChineseSimplified);
    // Delivered directly rather than posted, so the texts are updated before the checks; EXPECTs
    // keep the test running to the English restore below.
    window_.OnWindowMessage(ui::kMsgLanguage, 0, 0);
    EXPECT_EQ(window_.GetControl(Page::kIdTitle)->GetTitle(), GetText(ui::kTextLightingTitle));
    EXPECT_EQ(Radio(kBreathing)->GetTitle(), "呼吸");
    // Flow's brightness is still full, 100%, only the words change.
    EXPECT_EQ(window_.GetControl(Page::kIdBrightnessValue)->GetTitle(), "亮度: 100%");
    EXPECT_EQ(window_.GetControl(Page::kIdPresetFirst)->toolTip().toStdString(), "红色");
    SetCurrentLanguage(kLcidEnglish);
}

// A mouse whose description offers only some effects: a copy of the installed files with
// the M1 limited to flow, steady and off, steady by default.
class LimitedLightingTest : public LightingPageTest {
protected:
    // Copies the installed items into a temp folder, edits the M1 description there and points the
    // module folder at it before the base SetUp starts the session.
    void SetUp() override {
        namespace fs = std::filesystem;
        const fs::path installed = GetModuleFolder();
        for (const char* item : {"config.xml", "device", "language", "skins"})
            fs::copy(installed / item, fs::path(folder_.Path()) / item, fs::copy_options::recursive);
        const fs::path description = fs::path(folder_.Path()) / "device" / "whisker_m1.xml";
        std::ifstream in(description);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        in.close();
        auto replace = [&](const std::string& from, const std::string& to) {
            const size_t at = text.find(from);
            // A missing pattern fails the test with the pattern printed; only its first occurrence
            // is replaced.
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        };
        // The default effect changes from neon (4) to steady (3).
        replace("default_light=\"4\"", "default_light=\"3\"");
        for (const char* slot : {"light_2", "light_4", "light_5"})
            replace(std::string("<") + slot + " enable=\"1\"", std::string("<") + slot + " enable=\"0\"");
        // The temporary stream writes and closes at the end of this statement, before the session
        // reads the file.
        std::ofstream(description) << text;
        platform::SetModuleFolderOverride(folder_.Path());
        LightingPageTest::SetUp();
    }
    void TearDown() override {
        // The override is cleared only after the base teardown, so it holds while the session
        // shuts down.
        LightingPageTest::TearDown();
        platform::SetModuleFolderOverride(std::nullopt);
    }

    ScopedTempDir folder_;
};

TEST_F(LimitedLightingTest, ANewProfileSeedsOnlyTheDescribedModesWithTheDefaultActive) {
    // Counted before OpenPage so that seeding the profile and showing the page are covered too.
    const size_t before = LightingFrames().size();
    OpenPage();
    EXPECT_EQ(StoredModes(Profile()), (std::vector<int>{kFlow, kSteady, kOff}));
    EXPECT_EQ(host_->Store().GetActiveLightMode(Profile()), kSteady);
    for (int mode : {kBreathing, kNeon, 5})
        EXPECT_FALSE(Radio(mode)->isVisible()) << mode;
    for (int mode : {kFlow, kSteady, kOff})
        EXPECT_TRUE(Radio(mode)->isVisible()) << mode;
    EXPECT_TRUE(Radio(kSteady)->GetCheck());
    EXPECT_TRUE(Shown(Page::kIdPalette));
    EXPECT_FALSE(Shown(Page::kIdSpeed));
    // The offered effects stand one under the other without gaps.
    EXPECT_EQ(Radio(kOff)->GetRect().top() - Radio(kSteady)->GetRect().top(),
              Radio(kSteady)->GetRect().top() - Radio(kFlow)->GetRect().top());
    EXPECT_EQ(LightingFrames().size(), before) << "showing the page sends nothing";
}

}  // namespace
}  // namespace whisker::test
