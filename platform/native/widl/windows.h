// The system headers that a header written by widl includes, in the native
// build: this one, <ole2.h>, <oaidl.h> and <ocidl.h>. Only such generated
// headers include them (our own code reaches the platform through
// Platform.h); they get our platform layer and the macros widl spells
// interfaces and ids with. Each id is a constant of its own in every file
// that includes the generated header, so no file has to define them.
#pragma once

#include "Platform.h"

#define interface struct
#define MIDL_INTERFACE(uuid) struct
#define DECLSPEC_UUID(uuid)
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  static const GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}
