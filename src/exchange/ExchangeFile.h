#pragma once

#include <cstddef>
#include <string>

#include "descriptions/XmlDocument.h"

// Helpers shared by the profile and macro exchange files.
namespace whisker::exchange {

// The largest exchange file read. A profile file takes a few kilobytes; a library of a few
// hundred macros of a few hundred events each still fits.
inline constexpr std::size_t kMaxExchangeFileBytes = std::size_t{4} * 1024 * 1024;

// Loads an exchange file and enters its root when it has the expected name. False, with
// nothing to read, for a missing, malformed or truncated file or another root, and for
// anything but a regular file of at most kMaxExchangeFileBytes (checked before reading).
bool OpenExchangeFile(XmlDocument& doc, const std::string& path, const char* rootName);

// Why `path` cannot be read as an exchange file (not a regular file, too large, missing),
// naming it as `shown`; "" when it can.
std::string ExchangeFileRefusal(const std::string& path, const std::string& shown);

// A new document holding only the UTF-8 declaration, ready for its root element.
bool StartExchangeFile(XmlDocument& doc);

// Appends an element after the current one (or as the parent's first child) and sets its
// attributes in the order given.
bool AppendWithAttributes(XmlDocument& doc, const char* name,
                          std::initializer_list<std::pair<const char*, std::string>> attributes);

// Leading-integer parse of an attribute; absent or malformed text reads as 0.
int IntAttribute(const XmlDocument& doc, const char* name);

// The file's name without its folder and without its last four characters (the
// extension ".xml"); whole characters are dropped, never part of one.
std::string NameFromFileName(const std::string& path);

}  // namespace whisker::exchange
