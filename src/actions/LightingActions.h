#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "actions/Action.h"

// The lighting of the active profile: which effect is active and its brightness, speed and
// colours. Every change is stored with the record that the mouse owes the lighting, then
// sent with the lighting job.
namespace whisker::actions {

// A change of one effect: it becomes the active one, with the values given changed.
struct LightingChange {
    int mode = 0;
    std::optional<int> brightness;             // 0 .. kLightLevelMax
    std::optional<int> speed;                  // 0 .. kLightLevelMax
    std::vector<std::pair<int, int>> colours;  // (slot from 0, colour 0x00BBGGRR)
};

// The colour slots an effect takes: seven with slots, one with the palette, else none.
int ColourSlotsOf(const LightSetting& row);

// Makes `change.mode` the active effect of ctx.profile with the values given, stores it
// and sends it. The profile gets its rows first when it has none (SeedProfileLights).
// Refused, with nothing stored or sent: kNotFound when the mouse has no lighting or the
// profile no row of that mode; kInvalidValue for a value the effect does not use (a
// brightness of a mode without one, a colour slot beyond ColourSlotsOf) or outside its
// range (levels 0 .. 4, colours 0 .. 0xFFFFFF). kStore when the store failed (nothing
// sent); a lighting job that failed is the failure otherwise.
ActionResult SetLighting(const ActionContext& ctx, const LightingChange& change);

// Restores the factory lighting of every profile: their rows are deleted together, the
// active profile gets its factory rows at once (the others when next shown) and its
// factory effect is sent. kNotFound when the mouse has no lighting; kStore when the store
// failed (nothing changed, nothing sent).
ActionResult ResetLighting(const ActionContext& ctx);

}  // namespace whisker::actions
