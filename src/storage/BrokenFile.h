#pragma once

#include <string>

// Keeping a damaged settings file out of the way without losing it.
namespace whisker::storage {

// Moves `path` (and a rollback journal beside it) to "<path>.broken-<yyyymmdd-hhmmss>",
// with "-2", "-3", ... appended when that name is taken. Returns the new path of the
// database file, or empty text when it could not be moved.
std::string MoveBrokenFileAside(const std::string& path);

}  // namespace whisker::storage
