// What the main window shows, as a state machine of its own: every transition from the
// user's choices and the session's facts, without a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/main/MainTexts.h"
#include "ui/main/WindowView.h"

namespace whisker::test {
namespace {

using ui::SessionFacts;
using ui::ShownView;
using ui::UnaskedSwitch;
using ui::WindowView;

// Two product ids that the view only compares with each other and with 0.
constexpr int kM1 = 1001;
constexpr int kM2 = 1002;

// One step: a user's choice or the session's facts.
struct Step {
    // kind selects which WindowView call RunSteps makes. product is read by tile and session
    // steps, and open only by session steps.
    enum Kind { kTile, kHome, kTab, kGear, kBack, kSession } kind;
    int product = 0;
    bool open = false;
};
// Aggregate initialisation leaves open false, and tile steps never read it.
Step Tile(int product) {
    return {Step::kTile, product};
}
Step Session(int product, bool open) {
    return {Step::kSession, product, open};
}
const Step kHome{Step::kHome};
const Step kTab{Step::kTab};
const Step kGear{Step::kGear};
const Step kBack{Step::kBack};
// Session facts with product 0 and nothing open, the input used for "no mouse".
const Step kUnplugged{Step::kSession, 0, false};

// The state a case must end in: the shown view, whether the settings page is up, and the unasked
// switch reported by the final step.
struct Expected {
    ShownView view;
    int product;  // checked with the pages only
    bool settings;
    UnaskedSwitch told;  // of the last step
};

// Runs the steps; returns the switch the last step reported.
UnaskedSwitch RunSteps(WindowView& view, const std::vector<Step>& steps) {
    // told is cleared before every step and set only by session steps, so the result is what the
    // last step reported, and a user step at the end always yields an empty switch.
    UnaskedSwitch told;
    for (const Step& step : steps) {
        told = {};
        switch (step.kind) {
            case Step::kTile:
                view.ChooseTile(step.product);
                break;
            case Step::kHome:
                view.ChooseHome();
                break;
            case Step::kTab:
                view.ChoosePage();
                break;
            case Step::kGear:
                view.OpenSettings();
                break;
            case Step::kBack:
                view.LeaveSettings();
                break;
            case Step::kSession:
                // Only the session's facts can report a switch the user did not ask for; user
                // choices return nothing here.
                told = view.OnSession(SessionFacts{step.product, step.open});
                break;
        }
    }
    return told;
}

TEST(WindowViewTest, EveryTransitionOfHomePagesAndSettings) {
    const ShownView home = ShownView::kHome;
    const ShownView pages = ShownView::kDevicePages;
    // Each case is a named sequence of steps with the state it must end in.
    const struct {
        const char* what;
        std::vector<Step> steps;
        Expected expected;
    } cases[] = {
        {"start without a mouse", {kUnplugged}, {home, 0, false, {}}},
        {"a mouse at start opens its pages", {kUnplugged, Session(kM1, true)}, {pages, kM1, false, {}}},
        {"open at start with no facts before", {Session(kM1, true)}, {pages, kM1, false, {}}},
        {"home", {Session(kM1, true), kHome}, {home, 0, false, {}}},
        {"home stays while the session keeps its mouse open",
         {Session(kM1, true), kHome, Session(kM1, true)},
         {home, 0, false, {}}},
        // The fault this machine is for: the same tile again after Home.
        {"the open product's tile again", {Session(kM1, true), kHome, Tile(kM1)}, {pages, kM1, false, {}}},
        {"its tile twice", {Session(kM1, true), kHome, Tile(kM1), kHome, Tile(kM1)}, {pages, kM1, false, {}}},
        {"another tile waits for the session", {Session(kM1, true), kHome, Tile(kM2)}, {home, 0, false, {}}},
        {"another tile opens once the session has it",
         {Session(kM1, true), kHome, Tile(kM2), Session(kM2, true)},
         {pages, kM2, false, {}}},
        {"back to the first tile",
         {Session(kM1, true), kHome, Tile(kM2), Session(kM2, true), kHome, Tile(kM1), Session(kM1, true)},
         {pages, kM1, false, {}}},
        {"an offline tile leaves home as it is",
         {Session(kM1, true), kHome, Tile(kM2), Session(kM1, true)},
         {home, 0, false, {}}},
        {"gear over the pages", {Session(kM1, true), kGear}, {pages, kM1, true, {}}},
        {"gear and back to the pages", {Session(kM1, true), kGear, kBack}, {pages, kM1, false, {}}},
        {"gear over home and back", {Session(kM1, true), kHome, kGear, kBack}, {home, 0, false, {}}},
        {"a tab leaves the gear page", {Session(kM1, true), kGear, kTab}, {pages, kM1, false, {}}},
        {"a tile leaves the gear page",
         {Session(kM1, true), kHome, kGear, Tile(kM1)},
         {pages, kM1, false, {}}},
        {"unplug goes home", {Session(kM1, true), kUnplugged}, {home, 0, false, {}}},
        {"replug opens the pages again",
         {Session(kM1, true), kUnplugged, Session(kM1, true)},
         {pages, kM1, false, {}}},
        {"replug while the user is home opens them too",
         {Session(kM1, true), kHome, kUnplugged, Session(kM1, true)},
         {pages, kM1, false, {}}},
        {"unplug under the gear page keeps it", {Session(kM1, true), kGear, kUnplugged}, {home, 0, true, {}}},
        {"back from the gear page after an unplug lands home",
         {Session(kM1, true), kGear, kUnplugged, kBack},
         {home, 0, false, {}}},
        {"the session takes the other mouse: told",
         {Session(kM1, true), Session(kM2, true)},
         {pages, kM2, false, {kM1, kM2}}},
        {"told under the gear page as well",
         {Session(kM1, true), kGear, Session(kM2, true)},
         {pages, kM2, true, {kM1, kM2}}},
        {"told once", {Session(kM1, true), Session(kM2, true), Session(kM2, true)}, {pages, kM2, false, {}}},
        {"asked for: not told",
         {Session(kM1, true), kHome, Tile(kM2), Session(kM2, true)},
         {pages, kM2, false, {}}},
        {"a switch on the home screen is not a switch of pages",
         {Session(kM1, true), kHome, Session(kM2, true)},
         {home, 0, false, {}}},
    };
    for (const auto& c : cases) {
        // A fresh view for each case, so no state carries from one case into the next.
        WindowView view;
        const UnaskedSwitch told = RunSteps(view, c.steps);
        EXPECT_EQ(view.View(), c.expected.view) << c.what;
        // On the home screen the product is not meaningful, so it is compared only when pages are
        // shown.
        if (c.expected.view == pages) {
            EXPECT_EQ(view.Product(), c.expected.product) << c.what;
        }
        EXPECT_EQ(view.SettingsShown(), c.expected.settings) << c.what;
        // An empty expected switch, {}, checks that nothing was reported, as in "told once", where
        // kM2 arrives a second time.
        EXPECT_EQ(told.from, c.expected.told.from) << c.what;
        EXPECT_EQ(told.to, c.expected.told.to) << c.what;
    }
}

TEST(WindowViewTest, TheOpenProductsTileOpensAtOnceAnotherOnlyThroughTheSession) {
    WindowView view;
    view.OnSession(SessionFacts{kM1, true});
    view.ChooseHome();
    // The tile of the product the session already has open returns true at once.
    EXPECT_TRUE(view.ChooseTile(kM1));
    view.ChooseHome();
    // Another product, or 0, returns false. The view stays home until session facts name that
    // product open, as the "another tile opens" case shows.
    EXPECT_FALSE(view.ChooseTile(kM2));
    EXPECT_FALSE(view.ChooseTile(0));
}

// The session publishes facts only; the window derives the screen, the connection line and
// the home screen's tiles or hint from them.
TEST(WindowViewTest, TheFrameFollowsTheSessionsFacts) {
    using session::ConnectedBy;
    const ShownView home = ShownView::kHome;
    const ShownView pages = ShownView::kDevicePages;
    // Each row sets the connection, whether the device is open and how many mice are online, then
    // gives the expected screen, connection text and whether tiles show.
    const struct {
        const char* what;
        ConnectedBy connectedBy;
        bool open;
        int miceOnline;
        ShownView view;
        int connectionText;
        bool tiles;
    } cases[] = {
        {"nothing connected", ConnectedBy::kNothing, false, 0, home, ui::kTextNotConnected, false},
        {"open over the cable", ConnectedBy::kCable, true, 1, pages, ui::kTextWired, true},
        {"open over the receiver", ConnectedBy::kReceiver, true, 1, pages, ui::kTextWireless, true},
        {"open over a receiver whose mouse sleeps", ConnectedBy::kReceiver, true, 0, pages, ui::kTextWireless,
         true},
        {"link lost, another mouse answers", ConnectedBy::kNothing, false, 1, home, ui::kTextNotConnected,
         true},
        {"link lost, no mouse answers", ConnectedBy::kNothing, false, 0, home, ui::kTextNotConnected, false},
        {"the receiver answers again, its mouse still away", ConnectedBy::kReceiver, false, 0, home,
         ui::kTextWireless, false},
    };
    for (const auto& c : cases) {
        session::DeviceState state;
        // Only the fields the view and the frame read are set, and the device type is kM1 in every
        // row.
        state.device_type = kM1;
        state.connected_by = c.connectedBy;
        state.device_open = c.open;
        // Present follows open in every row.
        state.device_present = c.open;
        state.mice_online = c.miceOnline;
        WindowView view;
        // FactsOf reduces the state to the view's facts, and FrameFactsOf is applied to the same
        // state below, so both are checked against one input.
        view.OnSession(ui::FactsOf(state));
        EXPECT_EQ(view.View(), c.view) << c.what;
        if (c.view == pages) {
            EXPECT_EQ(view.Product(), kM1) << c.what;
        }
        const ui::FrameFacts frame = ui::FrameFactsOf(state);
        // Per the rows, the text follows connected_by alone, while tiles show when the device is
        // open or a mouse is online. For example, the receiver row with nothing open and 0 mice
        // gives home, the wireless text and no tiles.
        EXPECT_EQ(frame.connectionText, c.connectionText) << c.what;
        EXPECT_EQ(frame.tilesShown, c.tiles) << c.what;
    }
}

}  // namespace
}  // namespace whisker::test
