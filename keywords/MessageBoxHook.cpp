/*
 * Defines the pointer that keyword warnings are shown through.
 */
#include "MessageBoxHook.h"

// Must stay non-null: Warn calls it without a test.
MessageBoxFunction g_pfnMessageBox = &MessageBoxA;
