// The performance page in the main window over the simulated mouse: what the user does on
// it lands in the store and in the frames written to the mouse.
#include <sys/stat.h>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/TextTable.h"
#include "commands/ConversionTables.h"
#include "commands/DpiRules.h"
#include "descriptions/ConfigKeys.h"
#include "gui/SessionWindowFixture.h"
#include "platform/Folders.h"
#include "ui/dialogs/MessageBoxDlg.h"
#include "ui/dialogs/SavingNotice.h"
#include "ui/pages/performance/PaletteDlg.h"
#include "ui/pages/performance/PerformancePage.h"
#include "ui/toolkit/BasicControls.h"
#include "ui/toolkit/Buttons.h"
#include "ui/toolkit/ComboBoxes.h"
#include "ui/toolkit/DpiControl.h"
#include "ui/toolkit/Edits.h"
#include "ui/toolkit/Palette.h"
#include "ui/toolkit/SelectorControls.h"
#include "ui/toolkit/Sliders.h"

namespace whisker::test {
namespace {

using Page = ui::PerformancePage;
using Frame = std::vector<int>;

// Fixture for the performance page tests on top of the session window fixture. Each test opens the
// page over the simulated mouse, acts on its controls and then checks three places: the value kept
// in the store for the current profile, what the page shows, and the frames written to the mouse.
// It looks these up by control id and command number.
class PerformancePageTest : public SessionWindowTest {
protected:
    void SetUp() override {
        SessionWindowTest::SetUp();
        // Hands the DPI indicator's poster to the window's services, so a change of the current
        // stage reaches indicator_. The first test reads the shown value back from there.
        window_.Services().SetDpiIndicator(indicator_.GetPoster());
    }

    // Focus changes (a field left) need the window active; the saving notice may have
    // taken that over.
    bool Activate() {
        // Returns whether the window did become active within QTest's wait. Tests that depend on
        // focus assert it before acting.
        window_.GetSafeHwnd()->activateWindow();
        return QTest::qWaitForWindowActive(window_.GetSafeHwnd());
    }

    // Changes the simulated mice before the worker starts: their sensor and how many report
    // rates they say they have (0x20: six, so four are offered; 0x40: seven).
    void SetMice(int sensorCode, int rateCapability) {
        // Works on the simulator's saved state as text and loads it back. This has to run before
        // Open() so that the worker reads the changed mice. It only replaces the exact texts
        // "sensor_code": 17 and "rate_capability": 32, so any other spacing or starting value
        // leaves the state as it was.
        std::string state = host_->Simulator()->SaveState();
        Replace(state, "\"sensor_code\": 17", "\"sensor_code\": " + std::to_string(sensorCode));
        Replace(state, "\"rate_capability\": 32", "\"rate_capability\": " + std::to_string(rateCapability));
        ASSERT_TRUE(host_->Simulator()->LoadState(state));
    }
    // Replaces every occurrence of from in text. The search resumes at at + to.size(), just past
    // the inserted text, so a replacement that itself contains from is not matched again. For
    // example, replacing "a" with "aa" in "a" gives "aa" and the loop stops.
    static void Replace(std::string& text, const std::string& from, const std::string& to) {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }

    // Starts the mouse and opens the performance page.
    bool Open() {
        // Returns false when the mouse cannot be started, before any tab is shown. Otherwise it is
        // true only if the performance page exists and reports itself shown.
        if (!StartWithMouse())
            return false;
        ShowTab(ui::kItemPerformance);
        return PerformancePage() != nullptr && PerformancePage()->IsShown();
    }
    // The window's page for the performance item, or nullptr when that page is not a
    // PerformancePage.
    Page* PerformancePage() const { return dynamic_cast<Page*>(window_.PageOfItem(ui::kItemPerformance)); }
    template <typename T>
    T* Control(int id) const {
        return window_.GetControlAs<T>(id);
    }
    // The stage list is the DPIControl with id kIdStages. Most tests reach the stage editor, stage
    // values, colours and the current choice through it.
    DUI::DPIControl* Stages() const { return Control<DUI::DPIControl>(Page::kIdStages); }

    bool Idle() {
        // Waits up to 5000 ms for the session's pending work to finish. It then processes queued
        // Qt events so the page has applied the results before the caller checks it. The return
        // value is the wait's result only.
        const bool idle = host_->Session().WaitIdle(5000);
        QApplication::processEvents();
        return idle;
    }
    std::string Stored(const std::string& key) {
        // value starts empty and is returned as GetConfigValue leaves it, read from the session's
        // current profile.
        std::string value;
        host_->Store().GetConfigValue(host_->Session().State().profile, key, value);
        return value;
    }
    // The frames of one command written to the mouse so far.
    static std::vector<Frame> Frames(int command) { return WrittenFrames(command); }
    // An empty Frame stands for "no frame of this command yet". That is why callers assert
    // non-empty before using at(), which would throw on an empty vector.
    static Frame LastFrame(int command) {
        const std::vector<Frame> frames = Frames(command);
        return frames.empty() ? Frame{} : frames.back();
    }
    // The DPI of a stage in a 0x03 frame, decoded with the sensor's scale.
    int FrameStageDpi(const Frame& frame, int stage) const {
        // Stage n's two bytes start at offset 6 + 4n, low byte first. For stage 2 these are bytes
        // 14 and 15, and high 0x2E with low 0xE0 make the code 0x2EE0 before the sensor's scale is
        // applied. Shift binds tighter than |, so the expression is low | (high << 8).
        const size_t at = 6 + 4 * static_cast<size_t>(stage);
        return commands::CodeToDpi(host_->Session().State().sensor_code, frame.at(at) | frame.at(at + 1)
                                                                                            << 8);
    }

    // Drives the in-place editor directly, with no focus and no key events, so committing through
    // EndEdit does not depend on window activation.
    void TypeIntoStage(int stage, const std::string& text) {
        Stages()->BeginEdit(stage);
        Stages()->InPlaceEditor()->setText(QString::fromStdString(text));
        Stages()->EndEdit();
    }

    // As a user edits a stage: a double click on its value, then typing over it.
    void OpenAndType(int stage, const char* text) {
        // Double-clicks the stage at 70% of its rectangle's height, the spot the helper's comment
        // calls the stage's value. It then asserts that editing started and that the editor holds
        // the focus before typing, because keystrokes sent earlier would not reach it.
        const QRectF at = Stages()->GetStageRect(stage);
        QTest::mouseDClick(Stages(), Qt::LeftButton, {},
                           QPointF(at.center().x(), at.top() + at.height() * 0.7).toPoint());
        ASSERT_TRUE(Stages()->IsEditing());
        QLineEdit* editor = Stages()->InPlaceEditor();
        ASSERT_TRUE(WaitFor([&] { return editor->hasFocus(); }));
        // Selects the old text first so that the typed keys replace it instead of adding to it.
        editor->selectAll();
        QTest::keyClicks(editor, text);
    }
    // The note control that explains how the sensor changed a typed stage value.
    DUI::MControl* StageNote() const { return window_.GetControl(Page::kIdStageNote); }

    // Runs `act`, which opens the palette dialog modally; `inside` acts on the dialog once it is up.
    static void WithPalette(const std::function<void()>& act,
                            const std::function<void(ui::MousePaletteDlg&)>& inside) {
        // Fails the test when no modal window with the palette's name turned up while act ran.
        // inside runs only against the dialog that WhileModal found.
        EXPECT_TRUE(WhileModal(ui::MousePaletteDlg::kWindowName, act, inside)) << "the palette dialog opened";
    }
};

TEST_F(PerformancePageTest, TypedStageValuesAreSnappedForTheDemoMouseInStoreAndFrame) {
    // The cases below are worked out for the sensor whose code is 17, so the test stops if the
    // simulated mouse has another one.
    ASSERT_TRUE(Open());
    ASSERT_EQ(host_->Session().State().sensor_code, 17);
    const struct {
        const char* typed;
        int dpi;
    } cases[] = {{"12345", 12000}, {"30", 50}, {"99999", 24000}};
    // Case i goes to stage i. Stage 2 is typed last with 99999, which becomes 24000, so 24000 is
    // also the final current stage that the indicator is expected to show.
    for (int stage = 0; stage < 3; ++stage) {
        TypeIntoStage(stage, cases[stage].typed);
        ASSERT_TRUE(Idle());
        EXPECT_EQ(Stored(config::StageKey(stage, config::kStageValue)), std::to_string(cases[stage].dpi));
        EXPECT_EQ(Stages()->GetStageValue(stage), cases[stage].dpi);
        // For each stage the newest DPI frame must carry the snapped value, and byte 5's high
        // nibble must carry the stage that became current.
        const Frame frame = LastFrame(0x03);
        ASSERT_FALSE(frame.empty());
        EXPECT_EQ(FrameStageDpi(frame, stage), cases[stage].dpi) << cases[stage].typed;
        // The typed stage became the current one, in the same frame.
        EXPECT_EQ(frame.at(5) >> 4, stage);
        // The current stage index is stored alongside the value, under kDpiIndex.
        EXPECT_EQ(Stored(config::kDpiIndex), std::to_string(stage));
    }
    EXPECT_TRUE(WaitFor([&] { return indicator_.IsWindowVisible() && indicator_.Value() == 24000; }))
        << "the new current stage shows on the DPI indicator";
}

TEST_F(PerformancePageTest, EnterCommitsAStageEditOnceClosesItAndTellsWhatTheSensorMadeOfIt) {
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Activate());
    OpenAndType(1, "12345");
    ASSERT_TRUE(Idle());
    // Counted after Idle, so the frames that typing may have caused are not attributed to the
    // Enter key.
    const size_t before = Frames(0x03).size();
    EXPECT_FALSE(StageNote()->IsVisible());

    QTest::keyClick(Stages()->InPlaceEditor(), Qt::Key_Return);
    EXPECT_FALSE(Stages()->IsEditing()) << "Enter closes the editor";
    EXPECT_TRUE(Stages()->hasFocus()) << "the focus is back on the stages";
    ASSERT_TRUE(Idle());
    // Exactly one DPI frame follows Enter, holding 12000 for stage 1.
    EXPECT_EQ(Frames(0x03).size(), before + 1);
    EXPECT_EQ(Stored(config::StageKey(1, config::kStageValue)), "12000");
    EXPECT_EQ(FrameStageDpi(LastFrame(0x03), 1), 12000);
    // Kept as the mouse can hold it, and said so beside the stage.
    EXPECT_EQ(Stages()->GetStageValue(1), 12000);
    EXPECT_TRUE(StageNote()->isVisibleTo(window_.GetSafeHwnd()));
    EXPECT_EQ(StageNote()->GetTitle(), "12345 became 12000 on this sensor");
    // The stage rectangle and the note's geometry are mapped into the same window coordinates. The
    // check then asks for the stage's horizontal centre to fall between the note's left and right
    // edges.
    const QRect stage =
        Stages()->GetStageRect(1).toRect().translated(Stages()->mapTo(window_.GetSafeHwnd(), QPoint()));
    const QRect note = StageNote()->geometry().translated(
        StageNote()->parentWidget()->mapTo(window_.GetSafeHwnd(), QPoint()));
    EXPECT_TRUE(note.left() <= stage.center().x() && stage.center().x() <= note.right()) << "under its stage";

    // Leaving afterwards sends the same edit no second time.
    QTest::keyClick(Stages(), Qt::Key_Tab);
    Control<DUI::MEdit>(Page::kIdResponseTime)->Editor()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Frames(0x03).size(), before + 1);

    // A value the sensor takes as typed needs no note; choosing another stage clears one.
    OpenAndType(2, "3000");
    // Key_Enter, the keypad key, commits like Return. 3000 is kept as typed, so the note stays
    // hidden.
    QTest::keyClick(Stages()->InPlaceEditor(), Qt::Key_Enter);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Stored(config::StageKey(2, config::kStageValue)), "3000");
    EXPECT_FALSE(StageNote()->IsVisible());
    OpenAndType(2, "99999");
    QTest::keyClick(Stages()->InPlaceEditor(), Qt::Key_Return);
    EXPECT_EQ(StageNote()->GetTitle(), "99999 became 24000 on this sensor");
    // Choosing another stage hides the note that the 99999 edit showed.
    Stages()->Choose(0);
    EXPECT_FALSE(StageNote()->IsVisible());
}

TEST_F(PerformancePageTest, EscapeDropsAStageEditAndTheEditorIsTheFocusedAccessibleChildMeanwhile) {
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Activate());
    // The displayed and stored values of stage 2 are taken before editing, because Escape must
    // leave both unchanged.
    const int value = Stages()->GetStageValue(2);
    const std::string stored = Stored(config::StageKey(2, config::kStageValue));
    OpenAndType(2, "5000");
    ASSERT_TRUE(Idle());
    const size_t before = Frames(0x03).size();

    // A screen reader following the focus finds the editor, inside the stage list.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(Stages());
    // While the editor is open, the list's accessible interface reports the editor as its focused
    // child. It counts the editor as one child more than its stages, and the window passes the
    // same focused interface on.
    QAccessibleInterface* focused = list->focusChild();
    ASSERT_NE(focused, nullptr) << "the stage list tells where the focus is";
    EXPECT_EQ(focused->object(), Stages()->InPlaceEditor());
    EXPECT_EQ(focused->role(), QAccessible::EditableText);
    EXPECT_TRUE(focused->state().focused);
    EXPECT_EQ(focused->text(QAccessible::Name), QString::fromStdString(Stages()->GetTitle()));
    EXPECT_EQ(focused->parent(), list);
    EXPECT_EQ(list->childCount(), Stages()->GetCount() + 1);
    EXPECT_EQ(list->child(list->indexOfChild(focused)), focused);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(window_.GetSafeHwnd());
    EXPECT_EQ(window->focusChild(), focused);

    // Escape ends editing without a commit. The window stays visible, so the key does not reach
    // the window as a close request.
    QTest::keyClick(Stages()->InPlaceEditor(), Qt::Key_Escape);
    EXPECT_FALSE(Stages()->IsEditing());
    EXPECT_TRUE(window_.IsWindowVisible());
    EXPECT_EQ(Stages()->GetStageValue(2), value);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Frames(0x03).size(), before) << "nothing sent";
    EXPECT_EQ(Stored(config::StageKey(2, config::kStageValue)), stored);
    // After the editor closes, the child count is back to the number of stages, and the focused
    // child is the current stage's item.
    EXPECT_EQ(list->childCount(), Stages()->GetCount());
    EXPECT_EQ(list->focusChild(), list->child(Stages()->GetCurSel()));
}

TEST_F(PerformancePageTest, TabOrAClickElsewhereCommitsAStageEditOnce) {
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Activate());
    const struct {
        const char* how;
        std::function<void()> leave;
    } ways[] = {
        {"Tab", [&] { QTest::keyClick(Stages()->InPlaceEditor(), Qt::Key_Tab); }},
        {"a click on another field",
         [&] {
             auto* field = Control<DUI::MEdit>(Page::kIdResponseTime)->Editor();
             QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
         }},
    };
    // Each way writes a different value, 3100 and then 3200. A stored match therefore proves this
    // round's commit and not a leftover from the last one.
    int dpi = 3000;
    for (const auto& way : ways) {
        dpi += 100;
        OpenAndType(3, std::to_string(dpi).c_str());
        ASSERT_TRUE(Idle());
        // Counted after typing and Idle, so only the leave and the extra Tab can add frames, and
        // the expected total is one.
        const size_t before = Frames(0x03).size();
        way.leave();
        EXPECT_FALSE(Stages()->IsEditing()) << way.how;
        ASSERT_TRUE(Idle());
        EXPECT_EQ(Stored(config::StageKey(3, config::kStageValue)), std::to_string(dpi)) << way.how;
        // Once, and not again when the focus moves on.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(Idle());
        EXPECT_EQ(Frames(0x03).size(), before + 1) << way.how;
    }
}

TEST_F(PerformancePageTest, TheSavingNoticeNeverCoversThePageAndAScreenReaderMeetsIt) {
    ASSERT_TRUE(Open());
    Stages()->Choose(2);
    ASSERT_TRUE(Idle());
    // Dragging from x = 2 to half the slider's width in steps of 8 makes writes go out, which
    // brings up the saving notice this test looks at.
    auto* slider = Control<DUI::DPISlider>(Page::kIdSlider);
    const int y = slider->height() / 2;
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(2, y));
    for (int x = 2; x < slider->width() / 2; x += 8)
        QTest::mouseMove(slider, QPoint(x, y));
    ui::SaveWaitDlg* notice = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        notice = window_.Services().SavingNotice();
        return notice != nullptr && notice->IsWindowVisible();
    })) << "writes go out while dragging";

    // In window coordinates, at the window's design size and maximised on a wide screen.
    QWidget* top = window_.GetSafeHwnd();
    // Maps a widget's rectangle into the top-level window's coordinates, so that controls with
    // different parents can be compared.
    auto onWindow = [&](QWidget* w) { return QRect(w->mapTo(top, QPoint()), w->size()); };
    // The layout is checked at the current window size and at 1920x1080. The short wait lets the
    // layout follow each resize before the geometry is read.
    for (const QSize size : {top->size(), QSize(1920, 1080)}) {
        top->resize(size);
        QTest::qWait(20);
        const QRect shown = onWindow(notice->GetSafeHwnd());
        EXPECT_FALSE(shown.intersects(onWindow(slider))) << "the slider being dragged, at " << size.width();
        for (int id = Page::kIds.first; id <= Page::kIds.last; ++id) {
            DUI::MControl* control = window_.GetControl(id);
            // Only visible controls that the performance page owns are compared, because ids in
            // kIds can exist without belonging to this page.
            if (control != nullptr && control->isVisibleTo(top) && PerformancePage()->Owns(id)) {
                EXPECT_FALSE(shown.intersects(onWindow(control)))
                    << "control " << id << " at " << size.width();
            }
        }
    }
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() / 2, y));
    ASSERT_TRUE(Idle());
    // Once the button is released and the session is idle, the notice has to reach its saved
    // phase. Only then is its accessible name expected to read "Settings saved".
    EXPECT_TRUE(WaitFor([&] { return notice->GetPhase() == ui::SaveWaitDlg::Phase::kSaved; }));

    // Read as a notification inside the window, named by what it says.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(notice->GetSafeHwnd());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::Notification);
    EXPECT_EQ(read->text(QAccessible::Name).toStdString(), "Settings saved");
    EXPECT_FALSE(read->state().invisible);
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(top);
    // The notice must be a child of the window's accessible interface, not a separate top-level
    // window.
    EXPECT_EQ(read->parent(), window);
    EXPECT_GE(window->indexOfChild(read), 0);
}

TEST_F(PerformancePageTest, AnotherSensorGetsItsOwnGridAndSlider) {
    // Sensor code 4 with the same 0x20 rate capability as the default, so only the sensor changes.
    SetMice(4, 0x20);  // 100 to 8000 DPI, steps of 500 above 4000
    ASSERT_TRUE(Open());
    ASSERT_EQ(host_->Session().State().sensor_code, 4);
    // The slider's range comes from that sensor's slider table, not from sensor 17's.
    EXPECT_EQ(Control<DUI::DPISlider>(Page::kIdSlider)->GetMax(), settings::DpiSliderOf(4).max_position);
    const struct {
        const char* typed;
        int dpi;
    } cases[] = {{"12345", 8000}, {"30", 100}, {"4750", 4500}};
    for (const auto& c : cases) {
        TypeIntoStage(1, c.typed);
        ASSERT_TRUE(Idle());
        EXPECT_EQ(Stored(config::StageKey(1, config::kStageValue)), std::to_string(c.dpi)) << c.typed;
        EXPECT_EQ(FrameStageDpi(LastFrame(0x03), 1), c.dpi) << c.typed;
    }
}

TEST_F(PerformancePageTest, ResettingTheStagesAsksThenSendsTheDescriptionsStages) {
    ASSERT_TRUE(Open());
    // Stage 0 is set to 5000 first, so that a reset has something visible to undo.
    TypeIntoStage(0, "5000");
    ASSERT_TRUE(Idle());
    // Counted after that edit, so only colour frames that the reset causes are compared below.
    const size_t colourFrames = Frames(0x04).size();

    std::vector<int> asked;
    int answer = ui::kMessageCancel;
    // Answers every message box with the current value of answer and records the id of each one
    // asked. The first click therefore sees a cancel and the second an OK.
    ui::ScopedMessageAnswer answers([&](const ui::MessageRequest& request) {
        asked.push_back(request.messageId);
        return answer;
    });
    Control<DUI::MButton>(Page::kIdDpiReset)->Click();
    ASSERT_TRUE(Idle());
    // Exactly one question, message 258, and a cancel keeps stage 0 at 5000.
    EXPECT_EQ(asked, std::vector<int>{258});
    EXPECT_EQ(Stored(config::StageKey(0, config::kStageValue)), "5000");

    answer = ui::kMessageOk;
    Control<DUI::MButton>(Page::kIdDpiReset)->Click();
    ASSERT_TRUE(Idle());
    // The description's stages: 400, 800, 1600, 3200, 6400 and 12000 DPI.
    EXPECT_EQ(Stored(config::StageKey(0, config::kStageValue)), "400");
    EXPECT_TRUE(WaitFor([&] {
        return Stages()->GetStageValue(0) == 400 && Stages()->GetStageValue(5) == 12000;
    })) << "the page shows them";
    // The reset writes the stages in one DPI frame, whose stage 5 holds 12000, and also writes one
    // colour frame.
    EXPECT_EQ(FrameStageDpi(LastFrame(0x03), 5), 12000);
    EXPECT_EQ(Frames(0x04).size(), colourFrames + 1);
}

TEST_F(PerformancePageTest, StageChoicesAndCountGoToTheFrameOnlyWhenTheyChangeSomething) {
    ASSERT_TRUE(Open());
    Stages()->Choose(4);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Stored(config::kDpiIndex), "4");
    // Byte 5 holds the current stage in the high nibble and the stage count in the low nibble, so
    // stage 4 of six stages gives 4 * 16 + 6 = 70.
    EXPECT_EQ(LastFrame(0x03).at(5), 4 * 16 + 6);
    EXPECT_EQ(Control<DUI::DPISlider>(Page::kIdSlider)->GetPos(),
              commands::SliderPositionOfDpi(17, Stages()->GetStageValue(4)));

    // The current stage again: nothing goes to the mouse.
    const size_t frames = WrittenCommands().size();
    Stages()->Choose(4);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(WrittenCommands().size(), frames);

    // Fewer stages than the current one: the last stage becomes current, and the frame says so.
    auto* count = Control<DUI::MComboBox>(Page::kIdStageCount);
    // Index 1 of the count box is two stages. The current stage 4 no longer exists, so stage 1,
    // the last one, becomes current.
    count->Choose(1);  // two stages
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Stored(config::kDpiCount), "2");
    EXPECT_EQ(Stored(config::kDpiIndex), "1");
    EXPECT_EQ(Stages()->GetCount(), 2);
    EXPECT_EQ(Stages()->GetCurSel(), 1);
    // 1 * 16 + 2 = 18, which is the same 0x12 that the first simulated product keeps as its
    // dpi_stage.
    EXPECT_EQ(LastFrame(0x03).at(5), 1 * 16 + 2);
    EXPECT_EQ(host_->Simulator()->Settings(host_->Simulator()->ProductNames().front())->dpi_stage, 0x12);
}

TEST_F(PerformancePageTest, SectionsFollowTheDescriptionOfTheMouseShown) {
    // Only the second product connected: its description hides the sensor options.
    sim::SimulatedTransport* sim = host_->Simulator();
    // Every product whose name lacks "M2" is unplugged from both cable and receiver, leaving only
    // that product for the session to show.
    for (const std::string& product : sim->ProductNames()) {
        if (product.find("M2") == std::string::npos) {
            sim->Unplug(product, sim::Connection::kCable);
            sim->Unplug(product, sim::Connection::kReceiver);
        }
    }
    ASSERT_TRUE(Open());
    ASSERT_EQ(host_->Session().State().device_type, 1002);
    const int sensorSection[] = {
        Page::kIdSensorPanel,       Page::kIdSensorCaption,         Page::kIdSensorHelp,
        Page::kIdFirstSensorOption, Page::kIdFirstSensorOption + 1, Page::kIdFirstSensorOption + 2};
    // The sensor caption, panel, help and first three options must all be hidden for this device,
    // while lift-off, response time and rates stay.
    for (int id : sensorSection)
        EXPECT_FALSE(window_.GetControl(id)->IsVisible()) << id;
    for (int id : {Page::kIdLiftOffLow, Page::kIdResponseTime, Page::kIdRates})
        EXPECT_TRUE(window_.GetControl(id)->IsVisible()) << id;
}

TEST_F(PerformancePageTest, ReportRateLiftOffAndResponseTimeReachTheMouse) {
    ASSERT_TRUE(Open());
    auto* rates = Control<DUI::ReporteCtrl>(Page::kIdRates);
    // With the default capability of 0x20 the page offers four rates, and 8000Hz is not among
    // them.
    ASSERT_EQ(rates->GetCount(), 4) << "a mouse without seven rates is offered four";
    for (int i = 0; i < rates->GetCount(); ++i)
        EXPECT_NE(rates->GetItemText(i), "8000Hz");
    int thousand = -1;
    // Finds the index whose text is "1000Hz", keeping the last match. It stays -1 when there is
    // none, which the assert below catches.
    for (int i = 0; i < rates->GetCount(); ++i)
        thousand = rates->GetItemText(i) == "1000Hz" ? i : thousand;
    ASSERT_GE(thousand, 0);
    // Choosing item 0 first makes the next choice an actual change, so a write is expected to
    // follow it.
    Control<DUI::ReporteCtrl>(Page::kIdRates)->Choose(0);  // something else first
    ASSERT_TRUE(Idle());
    rates->Choose(thousand);
    ASSERT_TRUE(Idle());
    // 1000 Hz is stored as 1 for both the wired and the wireless rate and is sent as byte 5 of the
    // 0x02 frame.
    EXPECT_EQ(Stored(config::kReportRate), "1");
    EXPECT_EQ(Stored(config::kReportRateWireless), "1");
    EXPECT_EQ(LastFrame(0x02).at(5), 1);
    // The reset button goes back to the description's default rate (1000 Hz).
    rates->Choose(0);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Stored(config::kReportRate), "8");
    // After item 0, stored as 8, the reset button brings both stored rates, the box's data and the
    // frame back to 1.
    Control<DUI::MButton>(Page::kIdRateReset)->Click();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Stored(config::kReportRate), "1");
    EXPECT_EQ(Stored(config::kReportRateWireless), "1");
    EXPECT_EQ(rates->GetCurData(), 1);
    EXPECT_EQ(LastFrame(0x02).at(5), 1);

    // Choosing high lift-off stores 2, sends 2 in the 0x06 frame and unchecks the low radio
    // button.
    Control<DUI::CRadioButton>(Page::kIdLiftOffHigh)->Click();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Stored(config::kLiftoffHeight), "2");
    EXPECT_EQ(LastFrame(0x06).at(5), 2);
    EXPECT_EQ(Control<DUI::CRadioButton>(Page::kIdLiftOffLow)->GetCheck(), 0);

    // 300 typed, then the focus moves on: 20 in the store and in the power frame. (The
    // events go to the field itself: the saving notice may hold the window's activation.)
    auto* response = Control<DUI::MEdit>(Page::kIdResponseTime);
    response->Editor()->selectAll();
    QTest::keyClicks(response->Editor(), "300");
    // The FocusOut event is sent straight to the field, so it is delivered even when the window is
    // not active.
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(response->Editor(), &leave);
    ASSERT_TRUE(Idle());
    // 300 comes back as 20 in the store, the field and byte 8 of the 0x07 frame. Typing 3 below
    // comes back as 4, so the value is adjusted at both ends.
    EXPECT_EQ(Stored(config::kButtonRespondTime), "20");
    EXPECT_EQ(response->Editor()->text().toStdString(), "20");
    EXPECT_EQ(LastFrame(0x07).at(8), 20);
    // Enter sends too.
    response->Editor()->selectAll();
    QTest::keyClicks(response->Editor(), "3");
    QTest::keyClick(response->Editor(), Qt::Key_Return);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Stored(config::kButtonRespondTime), "4");
    EXPECT_EQ(LastFrame(0x07).at(8), 4);
}

TEST_F(PerformancePageTest, EightThousandHertzIsOfferedOnlyToAMouseWithSevenRates) {
    // Sensor 17 as by default, but with the 0x40 capability that gives seven rates.
    SetMice(17, 0x40);
    ASSERT_TRUE(Open());
    auto* rates = Control<DUI::ReporteCtrl>(Page::kIdRates);
    ASSERT_EQ(rates->GetCount(), 7);
    EXPECT_EQ(rates->GetItemText(6), "8000Hz");
    rates->Choose(6);
    ASSERT_TRUE(Idle());
    // 8000 Hz is stored as 64 and sent as 0x40, the same number.
    EXPECT_EQ(Stored(config::kReportRate), "64");
    EXPECT_EQ(LastFrame(0x02).at(5), 0x40);
}

TEST_F(PerformancePageTest, PaletteAcceptSendsTheColourAndCloseSendsNothing) {
    ASSERT_TRUE(Open());
    // The stored colour and the colour frame count are taken first, because closing the dialog
    // must leave both as they are.
    const std::string before = Stored(config::StageKey(2, config::kStageRgb));
    const size_t colourFrames = Frames(0x04).size();

    WithPalette([&] { Stages()->PressColor(2); },
                [](ui::MousePaletteDlg& dialog) {
                    dialog.GetControlAs<DUI::MButton>(ui::MousePaletteDlg::kIdClose)->Click();
                });
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Stored(config::StageKey(2, config::kStageRgb)), before);
    EXPECT_EQ(Frames(0x04).size(), colourFrames);
    // No window with the palette's name may remain after Close.
    EXPECT_EQ(DUI::MDialog::FindWindow(ui::MousePaletteDlg::kWindowName), nullptr) << "the dialog is gone";

    // A preset, then accept: blue (stored with red in the low byte) in store and frame.
    WithPalette([&] { Stages()->PressColor(2); },
                [](ui::MousePaletteDlg& dialog) {
                    // Preset index 1 is blue. The stored value 0xFF0000 has red in the low byte,
                    // so blue sits in the high byte.
                    dialog.GetControlAs<DUI::CColorButton>(ui::MousePaletteDlg::kIdFirstPreset + 1)->Click();
                    dialog.GetControlAs<DUI::MButton>(ui::MousePaletteDlg::kIdAccept)->Click();
                });
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Stored(config::StageKey(2, config::kStageRgb)), std::to_string(0xFF0000));
    EXPECT_EQ(Stages()->GetStageColor(2), 0xFF0000u);
    const Frame frame = LastFrame(0x04);
    ASSERT_EQ(Frames(0x04).size(), colourFrames + 1);
    // In the 0x04 frame the three bytes from offset 11 read 00 00 FF for this stage's colour, with
    // blue last.
    EXPECT_EQ((Frame{frame.at(5 + 6), frame.at(6 + 6), frame.at(7 + 6)}), (Frame{0x00, 0x00, 0xFF}));

    // From the keyboard: Space on the stage list opens the current stage's colour.
    WithPalette(
        [&] {
            // Focus on the list needs an active window, so activation is asserted before Space is
            // sent.
            ASSERT_TRUE(Activate());
            Stages()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(Stages(), Qt::Key_Space);
        },
        [](ui::MousePaletteDlg& dialog) { dialog.DoCancel(); });
}

TEST_F(PerformancePageTest, PaletteFieldsClampAndFollowTheOtherControls) {
    // The dialog is built directly with green, 0x00FF00, and needs no open page. Red's field shows
    // 0 and the next field, green, shows 255.
    ui::MousePaletteDlg dialog(0x00FF00);
    ASSERT_TRUE(dialog.Create(&window_));
    dialog.ShowWindow(DUI::kSwShow);
    auto* red = dialog.GetControlAs<DUI::MEdit>(ui::MousePaletteDlg::kIdRed);
    EXPECT_EQ(red->GetTitle(), "0");
    EXPECT_EQ(dialog.GetControl(ui::MousePaletteDlg::kIdRed + 1)->GetTitle(), "255");

    red->OnFocus(1);
    red->Editor()->selectAll();
    // 300 is over the limit, so the field shows 255 and the result gains red in its low byte:
    // 0x00FF00 becomes 0x00FFFF. The preview and the palette follow it.
    QTest::keyClicks(red->Editor(), "300");
    EXPECT_EQ(red->Editor()->text().toStdString(), "255");
    EXPECT_EQ(dialog.Result(), 0x00FFFFu);
    EXPECT_EQ(dialog.GetControlAs<DUI::CArea>(ui::MousePaletteDlg::kIdPreview)->GetFillColor(), 0x00FFFFu);
    EXPECT_EQ(dialog.GetControlAs<DUI::MPalette>(ui::MousePaletteDlg::kIdPalette)->GetSelectColor(),
              0x00FFFFu);
    // Only digits, three at most.
    QTest::keyClicks(red->Editor(), "x7");
    EXPECT_EQ(red->Editor()->text().toStdString(), "255");

    // A preset takes over fields, palette and preview.
    dialog.GetControlAs<DUI::CColorButton>(ui::MousePaletteDlg::kIdFirstPreset + 7)->Click();
    EXPECT_EQ(dialog.Result(), 0xFFFFFFu);
    EXPECT_EQ(dialog.GetControl(ui::MousePaletteDlg::kIdRed + 2)->GetTitle(), "255");
    dialog.DestroyWindow();
}

TEST_F(PerformancePageTest, DraggingTheSliderSendsAtMostOneFramePer50MsAndTheFinalValue) {
    ASSERT_TRUE(Open());
    Stages()->Choose(2);
    ASSERT_TRUE(Idle());
    const size_t before = Frames(0x03).size();
    auto* slider = Control<DUI::DPISlider>(Page::kIdSlider);
    const int y = slider->height() / 2;

    QElapsedTimer clock;
    clock.start();
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(2, y));
    // Moves in steps of 4 pixels with 2 ms waits, which is quicker than one write per 50 ms, so
    // writes have to be held back.
    for (int x = 2; x < slider->width() - 2; x += 4) {
        QTest::mouseMove(slider, QPoint(x, y));
        QTest::qWait(2);
    }
    // A value held back at the end of the drag goes shortly after, button still down.
    QTest::qWait(100);
    ASSERT_TRUE(Idle());
    const qint64 dragMs = clock.elapsed();
    const size_t duringDrag = Frames(0x03).size() - before;
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() - 30, y));
    ASSERT_TRUE(Idle());

    EXPECT_GE(duringDrag, 1u) << "the mouse follows the drag";
    // For example, 400 ms of dragging allows at most 400 / 50 + 2 = 10 frames.
    EXPECT_LE(duringDrag, static_cast<size_t>(dragMs / 50 + 2)) << "over " << dragMs << " ms";
    EXPECT_EQ(Frames(0x03).size(), before + duringDrag + 1) << "one frame for the release";
    // The final DPI is derived from the slider's position on sensor 17's table. The store, the
    // stage list and the last frame must all agree with it.
    const int final = commands::DpiOfSliderPosition(17, slider->GetPos());
    EXPECT_EQ(Stored(config::StageKey(2, config::kStageValue)), std::to_string(final));
    EXPECT_EQ(Stages()->GetStageValue(2), final);
    EXPECT_EQ(FrameStageDpi(LastFrame(0x03), 2), final);
}

TEST_F(PerformancePageTest, AHeldArrowKeyMovesTheSliderLikeADragAndOnePressMovesOneStep) {
    ASSERT_TRUE(Open());
    Stages()->Choose(1);
    ASSERT_TRUE(Idle());
    auto* slider = Control<DUI::DPISlider>(Page::kIdSlider);
    slider->setFocus();
    const int start = slider->GetPos();
    const size_t before = Frames(0x03).size();

    // One press: one step, one frame.
    QTest::sendKeyEvent(QTest::KeyAction::Press, slider, Qt::Key_Right, QString(), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::KeyAction::Release, slider, Qt::Key_Right, QString(), Qt::NoModifier);
    ASSERT_TRUE(Idle());
    // One press and release move the position by exactly one step and send one frame.
    EXPECT_EQ(slider->GetPos(), start + 1);
    EXPECT_EQ(Frames(0x03).size(), before + 1);

    // Held: the first press and 40 repeats (as the keyboard sends them, a release and a
    // press each) arrive faster than the mouse needs them; then the key is let go.
    QTest::sendKeyEvent(QTest::KeyAction::Press, slider, Qt::Key_Right, QString(), Qt::NoModifier);
    // Each of the 40 auto-repeat pairs advances one step. With the first held press that makes 41
    // steps, plus the single press before, for start + 42.
    for (int i = 0; i < 40; ++i) {
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(slider, &up);
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(slider, &down);
    }
    QTest::sendKeyEvent(QTest::KeyAction::Release, slider, Qt::Key_Right, QString(), Qt::NoModifier);
    ASSERT_TRUE(Idle());

    EXPECT_EQ(slider->GetPos(), start + 42);
    // The first press, at most one held-back write, and the release: not one per repeat.
    EXPECT_LE(Frames(0x03).size(), before + 4);
    const int final = commands::DpiOfSliderPosition(17, slider->GetPos());
    EXPECT_EQ(Stored(config::StageKey(1, config::kStageValue)), std::to_string(final));
    EXPECT_EQ(FrameStageDpi(LastFrame(0x03), 1), final);
}

TEST_F(PerformancePageTest, TheDesktopsMouseSettingsOpenWithItsArgumentsOrTheSectionIsHidden) {
    ScopedTempDir bin;
    const std::string out = bin / "arguments";
    // The fake program writes each argument it receives on its own line into out. It is made
    // executable, and PATH is narrowed to its folder so it is the one found.
    std::ofstream(bin / "gnome-control-center") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << out << "'\n";
    chmod((bin / "gnome-control-center").c_str(), 0755);
    // The desktop value is a colon-separated list that includes GNOME, which is why the GNOME
    // program is the one looked for.
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", std::string("ubuntu:GNOME"));
    ScopedEnv path("PATH", bin.Path());
    ASSERT_TRUE(Open());
    auto* open = Control<DUI::MButton>(Page::kIdMouseSettings);
    ASSERT_TRUE(open->IsVisible());
    open->Click();
    // "mouse\n" means exactly one argument, mouse. The value_or("") makes a file not yet written
    // simply fail the wait.
    EXPECT_TRUE(WaitFor([&] { return platform::ReadFile(out).value_or("") == "mouse\n"; }));
}

TEST_F(PerformancePageTest, WithoutASettingsProgramTheSystemSectionIsHidden) {
    ScopedTempDir bin;
    // PATH points at an empty folder, so no settings program can be found, and the panel, caption,
    // icon and button are all expected hidden.
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", std::string("GNOME"));
    ScopedEnv path("PATH", bin.Path());
    ASSERT_TRUE(Open());
    for (int id : {Page::kIdSystemPanel, Page::kIdSystemCaption, Page::kIdSystemIcon, Page::kIdMouseSettings})
        EXPECT_FALSE(window_.GetControl(id)->IsVisible()) << id;
}

TEST_F(PerformancePageTest, EveryControlIsNamedAndTheKeyboardReachesEachOne) {
    ScopedTempDir bin;
    // An XFCE settings program exists on PATH, so the system section shows, and its button is part
    // of the keyboard walk.
    std::ofstream(bin / "xfce4-mouse-settings") << "#!/bin/sh\n";
    chmod((bin / "xfce4-mouse-settings").c_str(), 0755);
    ScopedEnv desktop("XDG_CURRENT_DESKTOP", std::string("XFCE"));
    ScopedEnv path("PATH", bin.Path());
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Activate());

    std::set<int> focusable;
    for (int id = Page::kIds.first; id <= Page::kIds.last; ++id) {
        DUI::MControl* control = window_.GetControl(id);
        if (control == nullptr || !control->isVisibleTo(window_.GetSafeHwnd()))
            continue;
        // A control counts as named by its title or tooltip. Pictures are exempt as decoration,
        // except the system icon.
        const bool named = !control->GetTitle().empty() || !control->toolTip().isEmpty();
        const bool decoration = dynamic_cast<DUI::MPicture*>(control) != nullptr && id != Page::kIdSystemIcon;
        EXPECT_TRUE(named || decoration) << "control " << id << " has a name";
        // A control is focusable when it or its focus proxy accepts Tab focus, since some controls
        // take focus through an inner widget.
        if (control->focusPolicy() & Qt::TabFocus ||
            (control->focusProxy() && control->focusProxy()->focusPolicy() & Qt::TabFocus))
            focusable.insert(id);
    }
    for (int id : {Page::kIdStages, Page::kIdSlider, Page::kIdStageCount, Page::kIdSendStages, Page::kIdRates,
                   Page::kIdLiftOffLow, Page::kIdResponseTime, Page::kIdFirstSensorOption, Page::kIdSleepTime,
                   Page::kIdWakeOnMotion, Page::kIdMouseSettings})
        EXPECT_EQ(focusable.count(id), 1u) << "control " << id << " takes the focus";

    // Tab from the first one visits every focusable control of the page.
    std::set<int> reached;
    // The walk starts at the DPI help control and presses Tab at most 200 times. It stops early
    // once as many ids have been reached as there are focusable ones.
    window_.GetControl(Page::kIdDpiHelp)->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 200 && reached.size() < focusable.size(); ++i) {
        // The focus widget may be an inner widget, so the walk climbs to the nearest MControl and
        // records its id only when the page owns it.
        for (QWidget* w = QApplication::focusWidget(); w != nullptr; w = w->parentWidget()) {
            if (auto* control = dynamic_cast<DUI::MControl*>(w)) {
                if (PerformancePage()->Owns(control->GetId()))
                    reached.insert(control->GetId());
                break;
            }
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    for (int id : focusable)
        EXPECT_EQ(reached.count(id), 1u) << "Tab reaches control " << id;
}

}  // namespace
}  // namespace whisker::test
