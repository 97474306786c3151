// See windows.h beside it.
#pragma once

#include "windows.h"
