#pragma once

#include "session/DeviceSession.h"

// What the main window shows: the home screen with the tiles, or the pages of one product,
// and the settings page over either. The window owns this choice. The user moves it (a
// tile, the Home tab, the gear and its return button); the session's facts move it when a
// mouse comes, goes or is replaced by another. Kept free of the toolkit so that every
// transition can be checked on its own.
namespace whisker::ui {

enum class ShownView {
    kHome,         // the tiles, without the device frame
    kDevicePages,  // the tab strip and the pages of Product()
};

// What the session says of its current product.
struct SessionFacts {
    int product = 0;    // device type of the session's current product, 0 for none
    bool open = false;  // its pages are open: a mouse of that product is connected
};

// The session's state as the view follows it.
SessionFacts FactsOf(const session::DeviceState& state);

// What the frame says of the session's state, derived from its facts.
struct FrameFacts {
    int connectionText = 0;  // the line under the product: not connected, wired, wireless
    // The home screen shows the tiles; without them it says how to connect a mouse.
    bool tilesShown = false;
};
FrameFacts FrameFactsOf(const session::DeviceState& state);

// The pages moved from one product to another without the user asking for it (the mouse
// shown went away and the session took the other one that is connected).
struct UnaskedSwitch {
    int from = 0;
    int to = 0;
    bool Happened() const { return from != 0 && to != 0; }
};

class WindowView {
public:
    ShownView View() const { return view_; }
    // The product whose pages are shown (or were last shown, under the settings page).
    int Product() const { return product_; }
    bool SettingsShown() const { return settings_; }
    bool PagesShown() const { return view_ == ShownView::kDevicePages; }

    // A tile was chosen: its product's pages open once the session has it open. True when
    // they are open already (the session's current product is open).
    bool ChooseTile(int product);
    void ChooseHome();
    // A tab of the device pages was chosen (the tab strip shows only with the pages).
    void ChoosePage();
    void OpenSettings() { settings_ = true; }
    void LeaveSettings() { settings_ = false; }

    // The session's state now. The pages follow the product the session has open; the
    // home screen stays unless the user asked for a tile or a mouse just connected.
    UnaskedSwitch OnSession(const SessionFacts& facts);

private:
    void ShowPages(int product);

    ShownView view_ = ShownView::kHome;
    int product_ = 0;
    bool settings_ = false;
    int asked_ = 0;  // the tile chosen whose pages wait for the session
    SessionFacts last_;
};

}  // namespace whisker::ui
