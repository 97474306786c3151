// Runs one page through a fresh filter object the way a URL-moniker layer
// does: Start in filter mode, Read until the end, Terminate, Release.
#pragma once

#include <string>

#include "Platform.h"

struct PageOptions {
  ULONG sourceRead = 2048;
  ULONG consumerRead = 2048;
  bool endSeparately = false;
};

struct PageResult {
  std::string output;     // what the consumer received, byte for byte
  bool blocked = false;
  std::string keyword;    // ANSI code page bytes, when blocked
  int chunk = 0;          // chunks read; when blocked, the 1-based chunk of the hit
  std::string encoding;   // how the page's first chunk reads
};

// Fails with the first failing HRESULT of the filter; result is then partial.
HRESULT RunPage(IClassFactory* factory, const std::string& page, const PageOptions& options,
                PageResult& result);
