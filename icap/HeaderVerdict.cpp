#include "HeaderVerdict.h"

extern "C" {
#include "c-icap.h"
#include "header.h"
}

namespace {

// ci_headers_remove takes out the first line of that name only.
void RemoveAll(ci_headers_list_t* headers, const char* name) {
  while (ci_headers_remove(headers, name) != 0) {
  }
}

}  // namespace

void SHeaderVerdict::ApplyTo(ci_headers_list* headers) const {
  // The length is not known any more: a later window may be blocked.
  RemoveAll(headers, "Content-Length");
  if (decoded || blockedFirst) {
    RemoveAll(headers, "Content-Encoding");
    RemoveAll(headers, "Content-MD5");
  }
  if (blocked) {
    // A block page must not be cached as the page, nor validated as it.
    RemoveAll(headers, "ETag");
    RemoveAll(headers, "Last-Modified");
    RemoveAll(headers, "Cache-Control");
    RemoveAll(headers, "Expires");
    ci_headers_add(headers, "Cache-Control: no-store");
  }
  if (blockedFirst) {
    RemoveAll(headers, "Content-Type");
    ci_headers_add(headers, "Content-Type: text/html; charset=GB2312");
  }
}
