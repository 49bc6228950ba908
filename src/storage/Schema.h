#pragma once

#include <cstddef>
#include <string>

// The layout of a product's settings database and the values a new profile starts with.
// The layout is a stored format shared with every other version of the program: table
// names, column order and types must not change, because rows are read by position.
namespace whisker::schema {

// The parts of the active profile the mouse has not acknowledged yet, one row per stored
// change (the part is the number of the device job that sends it). Older files lack the
// table; it is added silently when such a file is opened, since nothing was lost.
inline constexpr const char* kCreatePendingWrites =
    "CREATE TABLE IF NOT EXISTS t_pending_write (pending_id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "part INTEGER)";

// The CREATE statements, in the order a new file receives them.
const char* const* CreateStatements(std::size_t* count);

struct ConfigDefault {
    std::string key;
    std::string value;
};

// The configuration rows of a new profile, in insertion order.
const ConfigDefault* DefaultConfiguration(std::size_t* count);
// True for a key a new profile holds (see config::): the keys this program knows.
bool IsConfigurationKey(const std::string& key);

}  // namespace whisker::schema
