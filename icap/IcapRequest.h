// One ICAP transaction of the corvane service: decides from the preview
// whether the page is filtered, feeds its body through a CPageStream, and
// lets the headers go, fixed, once the first window has its verdict.
#pragma once

#include <memory>

#include "PageStream.h"

struct ci_request;

class CIcapRequest {
 public:
  explicit CIcapRequest(ci_request* req) : m_pReq(req) {}

  // The c-icap handlers. Preview may come without data (no preview sent).
  int Preview(const char* data, int length);
  int Io(char* wbuf, int* wlen, char* rbuf, int* rlen, int iseof);
  int EndOfData();

 private:
  void ReleaseHeaders();
  void LogOutcome();

  ci_request* m_pReq;
  // Null when the page is not filtered: a 204, or c-icap's own echo when the
  // client allows no 204. End of data comes in both cases.
  std::unique_ptr<CPageStream> m_stream;
  bool m_bHeadersSent = false;
  bool m_bEnded = false;
  bool m_bLogged = false;
};
