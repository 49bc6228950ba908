/*
 * Converts the simulated world to a JSON document and back. Saving walks every product through
 * ProductToJson, which nests its identity, battery, power, link, settings, each USB device's plug
 * state and fault plan, and the last upgrade image. Loading parses without exceptions, matches
 * each stored product to a world product by name through FindProduct, and applies it field by
 * field through Read and ReadArray, which leave a target untouched when the value has the wrong
 * type or does not fit. Products absent from the file keep their state, and stored products the
 * world lacks are skipped.
 */
#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "sim/SimWorld.h"

// The simulator's state as a readable JSON document, so that --simulate=FILE keeps what a
// user set on the virtual mice between runs. The file comes from outside: every value is
// checked for its type and range, and anything unexpected is left at its current value.
namespace whisker::sim {

namespace {

using nlohmann::json;

// Booleans and strings must match their type exactly; any other T takes only integers that fit its
// range, so 300 for a uint8_t, -1 for a uint16_t or 1.5 anywhere leave out unchanged. A non-object
// or a missing key also changes nothing.
template <typename T>
void Read(const json& object, const char* key, T& out) {
    if (!object.is_object()) {
        return;
    }
    const auto it = object.find(key);
    if (it == object.end()) {
        return;
    }
    if constexpr (std::is_same_v<T, bool>) {
        if (it->is_boolean()) {
            out = it->template get<bool>();
        }
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (it->is_string()) {
            out = it->template get<std::string>();
        }
    } else {
        if (it->is_number_integer()) {
            const auto v = it->template get<int64_t>();
            if (v >= static_cast<int64_t>(std::numeric_limits<T>::min()) &&
                v <= static_cast<int64_t>(std::numeric_limits<T>::max())) {
                out = static_cast<T>(v);
            }
        }
    }
}

// All or nothing: the array must have exactly N elements, each from 0 to T's maximum. Elements are
// converted into a copy, so one bad element, say 256 in a byte array, leaves the whole of out as
// it was.
template <typename T, size_t N>
void ReadArray(const json& object, const char* key, std::array<T, N>& out) {
    if (!object.is_object() || !object.contains(key) || !object[key].is_array() || object[key].size() != N) {
        return;
    }
    std::array<T, N> values = out;
    for (size_t i = 0; i < N; ++i) {
        const json& v = object[key][i];
        if (!v.is_number_integer() || v.get<int64_t>() < 0 ||
            v.get<int64_t>() > static_cast<int64_t>(std::numeric_limits<T>::max())) {
            return;
        }
        values[i] = static_cast<T>(v.get<int64_t>());
    }
    out = values;
}

json FaultsToJson(const FaultPlan& f) {
    return json{{"no_reply", f.no_reply},
                {"busy_replies", f.busy_replies},
                {"reply_delay_ms", f.reply_delay_ms},
                {"garbage_replies", f.garbage_replies},
                {"latency_ms", f.latency_ms}};
}

void FaultsFromJson(const json& j, FaultPlan& f) {
    Read(j, "no_reply", f.no_reply);
    Read(j, "busy_replies", f.busy_replies);
    Read(j, "reply_delay_ms", f.reply_delay_ms);
    Read(j, "garbage_replies", f.garbage_replies);
    Read(j, "latency_ms", f.latency_ms);
    // Bounded, so that a hand-edited file cannot stall the program.
    f.busy_replies = std::clamp(f.busy_replies, 0, 100);
    f.garbage_replies = std::clamp(f.garbage_replies, 0, 100);
    f.reply_delay_ms = std::clamp(f.reply_delay_ms, 0, 10000);
    f.latency_ms = std::clamp(f.latency_ms, 0, 1000);
}

json SettingsToJson(const MouseSettings& s) {
    // JSON object keys are strings, so macro key 7 is stored as "7"; MacrosFromJson parses it
    // back.
    json macros = json::object();
    for (const auto& [key, events] : s.macros) {
        macros[std::to_string(key)] = events;
    }
    return json{{"report_rate", s.report_rate},       {"dpi_stage", s.dpi_stage},
                {"dpi_codes", s.dpi_codes},           {"dpi_colours", s.dpi_colours},
                {"light_mode", s.light_mode},         {"light_level", s.light_level},
                {"light_colours", s.light_colours},   {"liftoff", s.liftoff},
                {"sensor_options", s.sensor_options}, {"power", s.power},
                {"key_table", s.key_table},           {"macros", macros}};
}

// Unlike the other fields, the whole map is replaced: a macro missing from the file is dropped,
// while a non-object value leaves the current map alone.
void MacrosFromJson(const json& j, std::map<int, std::vector<uint8_t>>& macros) {
    if (!j.is_object()) {
        return;
    }
    std::map<int, std::vector<uint8_t>> loaded;
    for (const auto& [key, value] : j.items()) {
        // One or two digits only, so std::stoi cannot throw; with the check below, keys run from 0
        // to 20, and a list may hold at most 1024 bytes.
        const bool digits =
            !key.empty() && key.size() <= 2 && key.find_first_not_of("0123456789") == std::string::npos;
        if (!digits || std::stoi(key) >= 21 || !value.is_array() || value.size() > 1024) {
            continue;
        }
        std::vector<uint8_t> events;
        for (const json& b : value) {
            if (!b.is_number_integer() || b.get<int64_t>() < 0 || b.get<int64_t>() > 255) {
                // Stopping at the first bad byte makes events shorter than value, which the size
                // check below rejects.
                break;
            }
            events.push_back(static_cast<uint8_t>(b.get<int64_t>()));
        }
        // The mouse holds whole 4-byte records only. Dropping a bad byte would shift the
        // records after it, so a list with one is left out like any other bad entry.
        if (events.size() != value.size() || events.size() % 4 != 0) {
            continue;
        }
        loaded[std::stoi(key)] = std::move(events);
    }
    macros = std::move(loaded);
}

void SettingsFromJson(const json& j, MouseSettings& s) {
    Read(j, "report_rate", s.report_rate);
    Read(j, "dpi_stage", s.dpi_stage);
    ReadArray(j, "dpi_codes", s.dpi_codes);
    ReadArray(j, "dpi_colours", s.dpi_colours);
    Read(j, "light_mode", s.light_mode);
    Read(j, "light_level", s.light_level);
    ReadArray(j, "light_colours", s.light_colours);
    Read(j, "liftoff", s.liftoff);
    ReadArray(j, "sensor_options", s.sensor_options);
    ReadArray(j, "power", s.power);
    ReadArray(j, "key_table", s.key_table);
    if (j.is_object() && j.contains("macros")) {
        MacrosFromJson(j["macros"], s.macros);
    }
}

json DeviceToJson(const SimUsbDevice& d) {
    return json{{"plugged", d.plugged}, {"faults", FaultsToJson(d.faults)}};
}

void DeviceFromJson(const json& j, SimUsbDevice& d) {
    Read(j, "plugged", d.plugged);
    if (j.is_object() && j.contains("faults")) {
        FaultsFromJson(j["faults"], d.faults);
    }
}

json ProductToJson(const SimProduct& p) {
    const MouseIdentity& id = p.mouse.Identity();
    json j{{"name", p.name},
           {"identity",
            {{"device_id", id.device_id},
             {"firmware_version", id.firmware_version},
             {"sensor_code", id.sensor_code},
             {"rate_capability", id.rate_capability}}},
           {"battery", {{"status", p.mouse.BatteryState().status}, {"level", p.mouse.BatteryState().level}}},
           {"powered", p.mouse.Powered()},
           {"link", p.link_wanted},
           {"settings", SettingsToJson(p.mouse.Settings())}};
    if (p.cable) {
        j["cable"] = DeviceToJson(*p.cable);
    }
    if (p.receiver) {
        j["receiver"] = DeviceToJson(*p.receiver);
    }
    if (p.upgrade.LastImage()) {
        j["last_upgrade"] = {{"size", p.upgrade.LastImage()->size},
                             {"sha256", p.upgrade.LastImage()->sha256_hex}};
    }
    if (p.firmware_after_upgrade) {
        j["firmware_after_upgrade"] = *p.firmware_after_upgrade;
    }
    return j;
}

void ProductFromJson(const json& j, SimProduct& p) {
    if (j.contains("identity")) {
        MouseIdentity& id = p.mouse.Identity();
        Read(j["identity"], "device_id", id.device_id);
        // Whatever was read, the id is cut to its first four characters.
        id.device_id = id.device_id.substr(0, 4);
        Read(j["identity"], "firmware_version", id.firmware_version);
        Read(j["identity"], "sensor_code", id.sensor_code);
        Read(j["identity"], "rate_capability", id.rate_capability);
    }
    if (j.contains("battery")) {
        Read(j["battery"], "status", p.mouse.BatteryState().status);
        Read(j["battery"], "level", p.mouse.BatteryState().level);
    }
    // The flag goes through a local and SetPowered, so a missing or non-boolean value reapplies
    // the current state.
    bool powered = p.mouse.Powered();
    Read(j, "powered", powered);
    p.mouse.SetPowered(powered);
    Read(j, "link", p.link_wanted);
    if (j.contains("settings")) {
        SettingsFromJson(j["settings"], p.mouse.Settings());
    }
    // A connection is loaded only when the product has it; stored data for a connection it lacks
    // is ignored.
    if (p.cable && j.contains("cable")) {
        DeviceFromJson(j["cable"], *p.cable);
    }
    if (p.receiver && j.contains("receiver")) {
        DeviceFromJson(j["receiver"], *p.receiver);
    }
    if (j.contains("last_upgrade") && j["last_upgrade"].is_object()) {
        // Once the key holds an object, an image is always set: a missing size gives 0, a size
        // beyond uint32_t is also left at 0, and a missing hash keeps KeptImage's default.
        KeptImage image;
        uint32_t size = 0;
        Read(j["last_upgrade"], "size", size);
        image.size = size;
        Read(j["last_upgrade"], "sha256", image.sha256_hex);
        p.upgrade.SetLastImage(image);
    }
    if (j.contains("firmware_after_upgrade")) {
        // The key's presence alone sets the version; a value that Read rejects leaves it at 0.
        uint16_t version = 0;
        Read(j, "firmware_after_upgrade", version);
        p.firmware_after_upgrade = version;
    }
    // The state is taken as it is; the receiver reports only later changes.
    p.linked = p.LinkActive();
}

}  // namespace

std::string WorldToJson(const SimWorld& world) {
    // Products are written in the world's order under format 1; dump indents by two spaces, keeps
    // non-ASCII characters as they are and replaces invalid UTF-8 with U+FFFD, so such an id does
    // not come back byte for byte.
    json products = json::array();
    for (const auto& p : world.products) {
        products.push_back(ProductToJson(*p));
    }
    // Device ids come from users' files and need not be UTF-8; they must not stop the save.
    return json{{"format", 1}, {"products", products}}.dump(2, ' ', false, json::error_handler_t::replace);
}

bool WorldFromJson(SimWorld& world, const std::string& text) {
    // With exceptions off, bad JSON gives a discarded value, and the checks below return false
    // before any product is touched.
    const json j = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded() || !j.is_object() || !j.contains("products") || !j["products"].is_array()) {
        return false;
    }
    for (const json& pj : j["products"]) {
        std::string name;
        Read(pj, "name", name);
        // The result is true even when no stored product matched.
        if (SimProduct* p = world.FindProduct(name)) {
            ProductFromJson(pj, *p);
        }
    }
    return true;
}

}  // namespace whisker::sim
