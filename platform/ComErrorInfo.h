// COM's error information both ways, in both builds: an object that fails
// leaves a description for its caller, as ADO does, and the caller reads it
// from the COM error its smart pointer raised.
#pragma once

#include <string>

#include "Platform.h"

// Leaves description (UTF-8) as the thread's error information for a failure
// of the interface iid, and returns hr. An empty description, or one that
// cannot be stored, clears what an earlier failure left.
HRESULT ReportComError(HRESULT hr, REFIID iid, const std::string& description) noexcept;

// What error tells of itself, in UTF-8: the failing object's description
// when it left one, else its code in words.
std::string ComErrorText(const _com_error& error);
