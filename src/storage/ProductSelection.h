#pragma once

#include <optional>
#include <string>
#include <vector>

#include "descriptions/MouseDescription.h"
#include "descriptions/ProductCatalogue.h"
#include "storage/SettingsDatabase.h"

// Choosing the product whose description is shown and whose settings database is open,
// and writing a product's factory values into a profile. The product is always the one
// the stored "DeviceType" names.
namespace whisker {

// The first catalogue product whose device_type is the stored "DeviceType"; a product with
// empty name and device_attr when none matches (its description then cannot be found).
ProductEntry LookUpProduct();

// Path of the looked-up product's description in the module folder.
std::string SelectedDescriptionPath();

struct ProductSelection {
    ProductEntry product;
    bool databaseOpened = false;
    DatabaseOpenReport openReport;
    // False when the description is missing or not a mouse description; the interface
    // then keeps what it showed (`description` is untouched), but the database has
    // been switched all the same.
    bool descriptionLoaded = false;
};

// Switches the store to the product's database (closing the previous one, recording the
// product's device type) and loads its description into `description`.
ProductSelection SelectProduct(SettingsDatabase& store, MouseDescription& description);

// The factory functions of the buttons, as key assignments that are never stored.
std::vector<KeyAssignment> FactoryAssignments(const MouseDescription& description);

// Writes the product's factory values into `profile` (only keys the profile already has).
// With `dpiOnly` only the DPI stages. When given, `description` receives the lift-off
// option value read on the way. False when the description gives nothing.
bool LoadDpiDefaults(SettingsDatabase& store, ProfileId profile, bool dpiOnly,
                     MouseDescription* description = nullptr);

// Writes the product's default report rate into both "report_rate" and
// "report_rate_wireless" of `profile`; returns the value for the report-rate control, or
// nothing when the description does not give one.
std::optional<int> LoadReportRateDefault(SettingsDatabase& store, ProfileId profile);

// Applies factory values (as read by ReadFactoryValues) to a profile.
void ApplyFactoryValues(SettingsDatabase& store, ProfileId profile, const FactoryValues& values);

// Puts `profile` back into the state a new profile of the product has, in one transaction:
// every configuration key to a new profile's value, then the description's factory values
// over them; no button assignments; with `lighting`, no lighting rows (a profile gets the
// factory ones, SeedProfileLights, when it is next shown). The same for every profile, so
// after a factory reset they all hold what the mouse holds.
void ResetProfileToFactory(SettingsDatabase& store, ProfileId profile, const FactoryValues& values,
                           bool lighting);

}  // namespace whisker
