// Runs one page through a fresh filter object the way a URL-moniker layer
// does: Start in filter mode, Read until the end, Terminate, Release. What the
// consumer receives goes to the output as it comes.
#pragma once

#include <string>

#include "Platform.h"

class CFileSourceProtocol;
class CPageOutput;

struct PageOptions {
  ULONG sourceRead = 2048;
  ULONG consumerRead = 2048;
  bool endSeparately = false;
};

struct PageResult {
  bool blocked = false;
  std::string keyword;    // ANSI code page bytes, when blocked
  int chunk = 0;          // chunks read; when blocked, the 1-based chunk of the hit
  std::string encoding;   // how the page's first chunk reads
};

// False with the cause in error when the source, the output or the filter
// failed; the output is then incomplete and not committed.
bool RunPage(IClassFactory* factory, CFileSourceProtocol& source, CPageOutput& output,
             const PageOptions& options, PageResult& result, std::string& error);
