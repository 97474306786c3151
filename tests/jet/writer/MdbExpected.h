// What readers should give back for a value the writer was given, in the
// forms the readers use.
#pragma once

#include <string>

#include "MdbWriter.h"

// Currency and Numeric as both readers print them: every decimal of the
// scale, "0" before the point when there is no whole part.
std::string ExpectedDecimalText(const SMdbColumnDef& column, const CMdbValue& value);

// The whole fixture as JSON: {"tables": [{"name", "columns": [[name, type]],
// "rows": [[value...]]}]} with NULL as null, binaries as {"hex"}, dates as
// {"oleDate"} and decimals as their text.
std::string FixtureJson(const CMdbWriter& writer);
