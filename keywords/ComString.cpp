// Everything of CComString is in its header.
#include "ComString.h"
