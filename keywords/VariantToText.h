// The text of one database field value, in the ANSI code page.
#pragma once

#include "Platform.h"

// Every tag gives a text; a tag without a text form of its own gives
// "UN_KNOW" ("[BLOB]" for binary data). Raises _com_error when a platform
// conversion it relies on fails. The value is only read.
CString VariantToText(const VARIANT& value);
