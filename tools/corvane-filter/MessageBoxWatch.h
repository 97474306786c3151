// The message boxes the process shows while a watch is on, the library's
// included. The library warns that its keyword list did not load in a box and
// then lets every page pass; the driver learns of it here. Natively the
// platform's stand-in hands every box to the host program, which this one is;
// on Windows a hook on the thread's windows sees each box open, as any host
// of the library could watch it.
#pragma once

#include <string>
#include <vector>

class CMessageBoxWatch {
 public:
  CMessageBoxWatch();
  ~CMessageBoxWatch();
  CMessageBoxWatch(const CMessageBoxWatch&) = delete;
  CMessageBoxWatch& operator=(const CMessageBoxWatch&) = delete;

  // "[caption] text" of each box shown since the watch began, in UTF-8.
  std::vector<std::string> Shown() const;
};
