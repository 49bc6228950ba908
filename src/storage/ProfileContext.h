#pragma once

#include <atomic>
#include <string>

#include "descriptions/MouseDescription.h"
#include "storage/SettingsDatabase.h"

namespace whisker {

// The profile the user is working on, shared by the interface and the device worker, and
// the profile routines that run whenever a product's mouse has been found or selected.
class ProfileContext {
public:
    explicit ProfileContext(SettingsDatabase& store) : store_(store) {}

    ProfileId CurrentProfile() const { return current_.load(); }
    void SetCurrentProfile(ProfileId profile) { current_.store(profile); }
    SettingsDatabase& Store() const { return store_; }

    // First use of a product's database: creates the four profiles named after text 61,
    // each with the product's factory values, and makes the first active. Then reads the
    // active profile into the current one (activating the first profile when none is
    // active) and returns the title to show for it.
    std::string EnsureProfiles();

    // The current profile's name as shown on the profile button (ProfileNames.h).
    std::string ShowProfileName() const;

    // Whether EnsureProfiles created the profiles since this was last asked: the store
    // then holds factory values only, nothing the user chose.
    bool TakeProfilesCreated() { return created_.exchange(false); }

private:
    void CreateInitialProfiles(const FactoryValues& factory, const std::string& word);

    SettingsDatabase& store_;
    std::atomic<ProfileId> current_{0};
    std::atomic<bool> created_{false};
};

}  // namespace whisker
