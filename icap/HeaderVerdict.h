// What a page's first verdict changes in its HTTP response headers. The
// headers go out once the first window is scanned, and are final then.
#pragma once

struct ci_headers_list;

struct SHeaderVerdict {
  bool decoded = false;       // the body goes on without its content coding
  bool blocked = false;       // the body ends in the block page
  bool blockedFirst = false;  // the body is the GB2312 block page alone

  // Every header line a rule names goes, however often the origin sent it:
  // one left behind (a second Content-Length or Content-Encoding) would
  // describe a body that no longer exists.
  void ApplyTo(ci_headers_list* headers) const;
};
