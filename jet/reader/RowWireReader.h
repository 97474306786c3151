// The host's end of the row wire (RowWire.h).
#pragma once

#include <vector>

#include "MdbResult.h"

// True with every row when data is a whole, sound answer.
bool DecodeRowWire(const std::vector<char>& data, MdbResult& result);
