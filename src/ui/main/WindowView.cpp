#include "ui/main/WindowView.h"

#include "ui/main/MainTexts.h"

namespace whisker::ui {

SessionFacts FactsOf(const session::DeviceState& state) {
    return SessionFacts{state.device_type, state.device_open};
}

namespace {

int ConnectionText(session::ConnectedBy connectedBy) {
    switch (connectedBy) {
        case session::ConnectedBy::kCable:
            return kTextWired;
        case session::ConnectedBy::kReceiver:
            return kTextWireless;
        case session::ConnectedBy::kNothing:
            break;
    }
    return kTextNotConnected;
}

}  // namespace

FrameFacts FrameFactsOf(const session::DeviceState& state) {
    // A mouse that went away leaves the tiles up while another one still answers.
    return FrameFacts{ConnectionText(state.connected_by), state.device_open || state.mice_online > 0};
}

bool WindowView::ChooseTile(int product) {
    if (product <= 0)
        return false;
    settings_ = false;
    if (last_.open && last_.product == product) {
        asked_ = 0;
        ShowPages(product);
        return true;
    }
    // The session opens it first; its facts bring the pages (OnSession).
    asked_ = product;
    return false;
}

void WindowView::ChooseHome() {
    view_ = ShownView::kHome;
    settings_ = false;
    asked_ = 0;
}

void WindowView::ChoosePage() {
    view_ = ShownView::kDevicePages;
    settings_ = false;
}

void WindowView::ShowPages(int product) {
    view_ = ShownView::kDevicePages;
    product_ = product;
}

UnaskedSwitch WindowView::OnSession(const SessionFacts& facts) {
    const SessionFacts before = last_;
    last_ = facts;
    UnaskedSwitch unasked;
    if (!facts.open) {
        // The mouse shown went away: its pages cannot stay.
        view_ = ShownView::kHome;
        return unasked;
    }
    if (asked_ == facts.product) {
        asked_ = 0;
        ShowPages(facts.product);
        return unasked;
    }
    if (view_ == ShownView::kDevicePages) {
        if (product_ != facts.product)
            unasked = UnaskedSwitch{product_, facts.product};
        ShowPages(facts.product);
        return unasked;
    }
    // On the home screen: a mouse that has just connected opens its pages, as at start.
    if (!before.open)
        ShowPages(facts.product);
    return unasked;
}

}  // namespace whisker::ui
