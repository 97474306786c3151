// What Jet checks of an Access file before it opens it: that it is a Jet 3 or
// Jet 4 database, and that the caller knows its database password. Reads only
// the header page, so a damaged file cannot stall it.
#pragma once

#include <string>

#include "Platform.h"

// Jet's answer to a wrong database password.
constexpr HRESULT kJetNotValidPassword = static_cast<HRESULT>(0x80040E4DU);

// S_OK when path is such a file and password (UTF-16) is its password; a
// failure code otherwise, with why (UTF-8) saying what is wrong with the file,
// in words that follow its name ("No such file or directory", "it is a
// directory").
HRESULT CheckJetFile(const std::string& path, const std::u16string& password, std::string& why);
