#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "actions/Action.h"
#include "settings/SettingsModel.h"

// Writes of the active profile's settings, the same from the performance page and from
// `whiskerctl set`.
namespace whisker::actions {

// What a settings write made of its input, for a front end that shows it.
struct SettingWrite {
    settings::Change change;  // the keys stored (decimal text), the job that sends them, the notes
    settings::Error refusal;  // why the input was refused; kind kNone when it was not
};

// Writes a user setting: `values` in the user's terms (see settings::SettingKind), checked
// by the settings model's rule for the mouse (`device` gives its sensor and report rates;
// the stage count and current stage are read from the store). A value outside the rule is
// refused: failure kInvalidValue with the model's text, nothing stored or sent, and
// details->refusal says which value. DPI values are snapped to the sensor's grid, each with
// a note in `adjusted`. Otherwise the keys are stored together with the record that the
// setting's job is owed to the mouse, and the job is sent (StoreAndSend): a store failure
// is kStore with nothing sent, a job that failed is kDevice with the change kept stored.
ActionResult WriteSetting(const ActionContext& ctx, const settings::DeviceFacts& device,
                          settings::SettingId id, const std::vector<int64_t>& values,
                          SettingWrite* details = nullptr);

// Writes one configuration key by name (`whiskerctl set report_rate 1`). A key the profile
// does not hold is kNotFound; a key no device job sends, or a value outside the key's rule
// (settings::KeyToStoredValue), is kInvalidValue with details->refusal set. A stage's DPI
// is snapped with a note; a stage count goes to both keys that hold it. Then as
// WriteSetting: stored with the owed record, and sent.
ActionResult WriteConfigKey(const ActionContext& ctx, const settings::DeviceFacts& device,
                            const std::string& key, int64_t value, SettingWrite* details = nullptr);

// Stores a change the caller built from the settings model's declarations (keys, job)
// with the owed record, and sends its job; its notes become `adjusted`. For a page's
// gesture that changes more than one setting in one write (a stage's value that also
// becomes the current stage). Nothing is checked here.
ActionResult StoreChange(const ActionContext& ctx, const settings::Change& change);

}  // namespace whisker::actions
