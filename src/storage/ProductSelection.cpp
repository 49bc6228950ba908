/*
 * Picks the product whose catalogue entry matches the stored device type, switches the settings
 * store and the mouse description to it, and writes factory values into profiles. Each entry point
 * calls LookUpProduct again, so it follows whatever device type is stored at the moment of the
 * call. Store changes run under StoreLock. Writes of several keys share one SQLiteAutoTransaction,
 * so a statement failure reported to NoteFailure makes End roll back the whole batch.
 */
#include "storage/ProductSelection.h"

#include "app/AppFolders.h"
#include "app/AppRegistry.h"
#include "descriptions/ConfigKeys.h"
#include "storage/SQLiteAutoTransaction.h"
#include "storage/Schema.h"

namespace whisker {

// The catalogue is read from the module folder on every call. The first matching entry wins, so
// when two entries share a device type, the earlier one is always chosen.
ProductEntry LookUpProduct() {
    const int deviceType = GetStoredDeviceType();
    for (const ProductEntry& product : ReadCatalogue(GetModuleFolder()).products) {
        if (product.device_type == deviceType) {
            return product;
        }
    }
    // The fallback keeps the stored device type, so SelectProduct still records it even though no
    // product matched.
    ProductEntry none;
    none.device_type = deviceType;
    return none;
}

std::string SelectedDescriptionPath() {
    return MouseDescriptionPath(GetModuleFolder(), LookUpProduct().device_attr);
}

ProductSelection SelectProduct(SettingsDatabase& store, MouseDescription& description) {
    ProductSelection selection;
    selection.product = LookUpProduct();
    {
        // Close, open and the device-type record happen under one lock, so no statement from
        // another thread lands between the old product's database and the new one.
        StoreLock lock(store);
        store.CloseProductDatabase();
        selection.databaseOpened =
            store.OpenProductDatabase(GetDataFolder(), selection.product.device_attr, &selection.openReport);
        // This is recorded even when the open failed, so the stored device type always names the
        // product just selected.
        store.SetCurrentDeviceType(selection.product.device_type);
    }
    // The description file is read after the store lock is released, so no file access happens
    // while the store is locked.
    selection.descriptionLoaded = LoadMouseDescription(
        MouseDescriptionPath(GetModuleFolder(), selection.product.device_attr), description);
    return selection;
}

// Yields one assignment per described key, in description order. key_value fills both key_code and
// layout_value, so each button starts out assigned to its own function.
std::vector<KeyAssignment> FactoryAssignments(const MouseDescription& description) {
    std::vector<KeyAssignment> assignments;
    for (const KeyDescription& key : description.keys) {
        KeyAssignment a;
        a.key_code = key.key_value;
        a.layout_value = key.key_value;
        a.layout_desc = key.nameAttribute;
        a.macro_type = key.funcType;
        a.macro_value = key.funcValue;
        a.macro_desc = key.funcDescAttribute;
        assignments.push_back(a);
    }
    return assignments;
}

void ApplyFactoryValues(SettingsDatabase& store, ProfileId profile, const FactoryValues& values) {
    StoreLock lock(store);
    // Every write joins one transaction. A statement failure reported to NoteFailure makes End
    // roll back all of them, not only the failing key.
    SQLiteAutoTransaction transaction(&store);
    for (const auto& [key, value] : values.writes) {
        store.SetConfigValue(profile, key, value);
    }
    transaction.End();
}

void ResetProfileToFactory(SettingsDatabase& store, ProfileId profile, const FactoryValues& values,
                           bool lighting) {
    StoreLock lock(store);
    SQLiteAutoTransaction transaction(&store);
    std::size_t count = 0;
    // Schema defaults are written first, then the description's factory values overwrite the keys
    // they name. For example, a DPI stage the description gives ends with the description's value,
    // and every other key keeps its schema default.
    const schema::ConfigDefault* defaults = schema::DefaultConfiguration(&count);
    for (std::size_t i = 0; i < count; ++i) {
        store.SetConfigValue(profile, defaults[i].key, defaults[i].value);
    }
    for (const auto& [key, value] : values.writes) {
        store.SetConfigValue(profile, key, value);
    }
    // Button assignment rows are deleted rather than rewritten; FactoryAssignments builds the
    // factory ones from the description when they are needed.
    store.DeleteKeyAssignments(profile);
    if (lighting) {
        store.DeleteLights(profile);
    }
    transaction.End();
}

bool LoadDpiDefaults(SettingsDatabase& store, ProfileId profile, bool dpiOnly,
                     MouseDescription* description) {
    // The description file is read before ApplyFactoryValues takes the store lock.
    const FactoryValues values = ReadFactoryValues(SelectedDescriptionPath(), dpiOnly);
    ApplyFactoryValues(store, profile, values);
    if (description != nullptr && values.liftOffOptionValue) {
        description->liftOffOptionValue = *values.liftOffOptionValue;
    }
    // When the description gives no writes, ApplyFactoryValues still runs an empty transaction,
    // and the caller gets false.
    return !values.writes.empty();
}

std::optional<int> LoadReportRateDefault(SettingsDatabase& store, ProfileId profile) {
    const std::optional<std::string> rate = ReadReportRateDefault(SelectedDescriptionPath());
    if (!rate) {
        return std::nullopt;
    }
    StoreLock lock(store);
    SQLiteAutoTransaction transaction(&store);
    // Both keys receive the same text inside one transaction, so either both are written or
    // neither is.
    store.SetConfigValue(profile, config::kReportRate, *rate);
    store.SetConfigValue(profile, config::kReportRateWireless, *rate);
    transaction.End();
    // The return value is parsed from the text just read from the description, not read back from
    // the store.
    return ParseDecimal(*rate);
}

}  // namespace whisker
