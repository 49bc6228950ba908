#pragma once

#include <string>

// The download folder of the updates: $XDG_CACHE_HOME/<application>/updates/ (or
// ~/.cache/...). Everything the update flow writes goes into it, and it is the only
// folder the flow ever empties. Every operation works through the folder's own file
// descriptor, opened without following a link, and never follows a link inside it: a
// link found there is removed as a name, its target left alone.
namespace whisker::update {

// The folder for an application name ('/' in the name is made safe). Ends in '/'.
std::string DefaultDownloadFolder(const std::string& applicationName);

// Creates the folder (and missing parents) with mode 0700. False when it cannot be made,
// or when the path is a link or not a directory.
bool PrepareDownloadFolder(const std::string& folder);

// Removes everything inside the folder (sub-folders with their contents, links as
// names). False when the folder is a link or cannot be opened; a missing folder is empty.
bool ClearDownloadFolder(const std::string& folder);

// Writes `bytes` as the plain file `name` inside the folder: into a new temporary file
// first, then renamed over the name, so the name only ever holds a complete file. A link
// of that name is replaced, not followed.
bool WriteIntoFolder(const std::string& folder, const std::string& name, const std::string& bytes);

// Reads the plain file `name` of the folder, at most `cap` bytes; false when it is
// missing, not a regular file, a link or larger than the cap.
bool ReadFromFolder(const std::string& folder, const std::string& name, size_t cap, std::string& bytes);

// Removes the name from the folder (a file or a link); true when it is gone afterwards.
bool RemoveFromFolder(const std::string& folder, const std::string& name);

// The name a file of the folder has while it is written: ".<name>.part-<pid>". The pid
// tells whether the process writing it still runs.
std::string PartialName(const std::string& name);

// Removes the partial files (PartialName) of processes that no longer run: what a download
// killed midway left. Those of a running process (another Whisker downloading) stay.
void RemoveAbandonedPartials(const std::string& folder);

}  // namespace whisker::update
