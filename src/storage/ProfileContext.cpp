#include "storage/ProfileContext.h"

#include <vector>

#include "app/TextTable.h"
#include "storage/ProductSelection.h"
#include "storage/ProfileNames.h"
#include "storage/SQLiteAutoTransaction.h"

namespace whisker {

namespace {

constexpr int kInitialProfileCount = 4;

}  // namespace

std::string ProfileContext::EnsureProfiles() {
    std::vector<ProfileRecord> profiles;
    if (store_.ListProfiles(profiles) == 0) {
        // Files and language texts are read before the store lock is taken: nothing
        // else is locked while it is held. The four profiles share the factory values.
        const FactoryValues factory = ReadFactoryValues(SelectedDescriptionPath(), false);
        const std::string word = ProfileWord();
        StoreLock lock(store_);
        if (store_.ListProfiles(profiles) == 0) {
            CreateInitialProfiles(factory, word);
        }
    }
    {
        StoreLock lock(store_);
        ProfileId active = store_.GetActiveProfile();
        if (active == 0 && store_.ListProfiles(profiles) > 0) {
            // Nothing active (another writer cleared it): the first profile takes over.
            store_.SetActiveProfile(profiles.front().profile);
            active = store_.GetActiveProfile();
        }
        SetCurrentProfile(active);
    }
    return ShowProfileName();
}

void ProfileContext::CreateInitialProfiles(const FactoryValues& factory, const std::string& word) {
    // One transaction: a crash part-way must not leave a file with fewer than four
    // profiles, which would never be completed later.
    SQLiteAutoTransaction transaction(&store_);
    ProfileId first = 0;
    for (int n = 1; n <= kInitialProfileCount; ++n) {
        const ProfileId profile = store_.AddProfile(InitialProfileName(word, n), "");
        if (profile == 0) {
            continue;
        }
        first = first == 0 ? profile : first;
        SetCurrentProfile(profile);
        ApplyFactoryValues(store_, profile, factory);
    }
    if (first != 0) {
        store_.SetActiveProfile(first);
    }
    if (transaction.End() && first != 0) {
        created_.store(true);
    }
}

std::string ProfileContext::ShowProfileName() const {
    const std::string stored = store_.ReadProfileName(CurrentProfile());
    return DisplayProfileName(stored, GetText(kProfileWordTextId));
}

}  // namespace whisker
