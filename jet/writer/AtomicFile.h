// Whole-file writes that never leave a partial file at the destination.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes bytes to a temporary file beside path, flushes it to disk, and moves
// it into place. With replace false an existing path is left alone and the
// call fails, decided atomically by the file system. On any failure nothing
// new is left behind.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, bool replace,
                         std::string& error);
