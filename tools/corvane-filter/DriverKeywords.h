// The keyword list the driver runs the filter with, had before any page is
// read: a list that cannot be had stops the driver before any output, where
// the filter would warn and pass every page.
#pragma once

#include <string>

#include "Platform.h"

// The keywords of the UTF-8 list file list (one a line, as corvane-keywords
// create takes them), else of the database at database (the filter's own when
// empty), loaded as the filter loads them. False, with error saying which
// list and why, when there is none. On Windows neither may be given: the
// filter's database is the installed one.
bool LoadDriverKeywords(const std::string& database, const std::string& list, CStringArray& keywords,
                        std::string& error);

// Puts keywords in force in the library before its first filter starts, in
// place of the list it would load itself. On Windows the library loads the
// same, installed database itself; natively it takes keywords through its
// export for that. False with error when it does not take them.
bool UseDriverKeywords(const CStringArray& keywords, std::string& error);
