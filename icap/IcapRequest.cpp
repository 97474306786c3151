/*
 * Carries one HTTP response through c-icap's callbacks: the preview decides whether the page is
 * filtered and creates its stream, later calls feed input in and drain output, and end-of-data
 * closes the input. The response headers stay held until the stream has decided, because they
 * cannot change once sent. Each callback therefore tries the header release and the log line
 * again, and flags keep the end of input, the release and the log to once per request.
 */
#include "IcapRequest.h"

#include <cctype>
#include <cstring>
#include <string>

extern "C" {
#include "c-icap.h"
#include "debug.h"
#include "header.h"
#include "request.h"
#include "service.h"
#include "simple_api.h"
}

#include "CodePage.h"
#include "CorvaneService.h"
#include "HeaderVerdict.h"

namespace {

// The media types the service filters; squid's acl sends text/html only,
// c-icap-client and other clients send anything.
bool IsFiltered(const char* contentType) {
  // Parameters, spaces and case don't count: "Text/HTML; charset=gbk" compares as "text/html". A
  // response without the header is not filtered.
  if (contentType == nullptr) return false;
  std::string type;
  for (const char* p = contentType; *p != '\0' && *p != ';'; ++p) {
    if (!std::isspace(static_cast<unsigned char>(*p))) type += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  }
  return type == "text/html" || type == "application/xhtml+xml";
}

// An empty conversion falls back to the raw bytes, so the log line still shows something.
std::string Printable(const std::string& gbk) {
  const std::string utf8 = AnsiToUtf8(gbk);
  return utf8.empty() ? gbk : utf8;
}

}  // namespace

int CIcapRequest::Preview(const char* data, int length) {
  // The 204 returns leave m_stream null, which Io and EndOfData test for.
  if (!ci_req_hasbody(m_pReq)) return CI_MOD_ALLOW204;
  const char* contentType = ci_http_response_get_header(m_pReq, "Content-Type");
  if (!IsFiltered(contentType)) return CI_MOD_ALLOW204;

  CCorvaneService& service = CCorvaneService::Instance();
  std::shared_ptr<const CKeywordSet> list = service.List();
  // The pointer tested here is the one handed to the stream, so a reload in between cannot turn it
  // null.
  if (list == nullptr) {
    if (service.m_bFailOpen) {
      char url[1024] = "";
      ci_http_request_url(m_pReq, url, sizeof url);
      ci_debug_printf(1, "corvane: passed unfiltered, no keyword list: %s\n", url);
      return CI_MOD_ALLOW204;
    }
    std::string reason;
    if (!Utf8ToAnsi(service.MissingReason(), reason)) reason = "keyword list unavailable";
    m_stream.reset(new CPageStream(reason));
  } else {
    m_stream.reset(new CPageStream(list, service.m_defaultCharset, contentType,
                                   ci_http_response_get_header(m_pReq, "Content-Encoding"), service.m_decodedLimits));
  }
  // Holds back the response until ReleaseHeaders unlocks it; the verdict may need more input than
  // the preview brings.
  ci_req_lock_data(m_pReq);
  if (length > 0) m_stream->Take(data, static_cast<size_t>(length));  // a preview fits the input limit
  if (ci_req_hasalldata(m_pReq)) {
    m_stream->End();
    m_bEnded = true;
  }
  ReleaseHeaders();
  LogOutcome();
  return CI_MOD_CONTINUE;
}

int CIcapRequest::Io(char* wbuf, int* wlen, char* rbuf, int* rlen, int iseof) {
  if (m_stream == nullptr) return CI_ERROR;
  bool allTaken = true;
  if (rbuf != nullptr && rlen != nullptr && *rlen > 0) {
    const size_t offered = static_cast<size_t>(*rlen);
    // The stream may take less than offered, and *rlen reports how much. If 1000 of 4096 bytes are
    // taken at iseof, End must wait, or the other 3096 would be lost. A call without input leaves
    // allTaken true, so iseof alone can end the stream.
    const size_t taken = m_stream->Take(rbuf, offered);
    *rlen = static_cast<int>(taken);
    allTaken = taken == offered;
  }
  if (iseof && allTaken && !m_bEnded) {
    m_stream->End();
    m_bEnded = true;
  }
  ReleaseHeaders();
  if (wbuf != nullptr && wlen != nullptr) {
    // Zero bytes means nothing yet, while CI_EOF ends the body; output waits until the headers are
    // final.
    if (!m_bHeadersSent) {
      *wlen = 0;
    } else {
      const long n = m_stream->Give(wbuf, static_cast<size_t>(*wlen));
      *wlen = n < 0 ? CI_EOF : static_cast<int>(n);
    }
  }
  LogOutcome();
  return CI_OK;
}

int CIcapRequest::EndOfData() {
  if (m_stream == nullptr) return CI_MOD_DONE;  // not filtered: 204 or echo
  if (!m_bEnded) {
    m_stream->End();
    m_bEnded = true;
  }
  ReleaseHeaders();
  LogOutcome();
  return CI_MOD_DONE;
}

void CIcapRequest::ReleaseHeaders() {
  if (m_bHeadersSent || !m_stream->Decided()) return;
  m_bHeadersSent = true;
  SHeaderVerdict verdict;
  verdict.decoded = m_stream->Decoded();
  verdict.blocked = m_stream->Blocked();
  verdict.blockedFirst = m_stream->BlockedFirst();
  ci_headers_list_t* headers = ci_http_response_headers(m_pReq);
  // The edits come before the unlock, after which c-icap may send the headers. The unlock itself
  // happens even when the headers cannot be edited, or the response would stay held.
  if (headers != nullptr && !m_pReq->packed) verdict.ApplyTo(headers);  // packed: not in edit mode
  ci_req_unlock_data(m_pReq);
}

void CIcapRequest::LogOutcome() {
  // c-icap calls end-of-data once all input is in, not once it is decoded:
  // input may still wait behind output the client has yet to read, and only
  // the service_io calls that drain it reach the end of the stream.
  if (m_bLogged || !m_stream->Finished()) return;
  m_bLogged = true;
  char url[4096] = "";
  ci_http_request_url(m_pReq, url, sizeof url);
  const char* client = ci_headers_value(m_pReq->request_header, "X-Client-IP");
  if (client == nullptr) client = "-";
  const CPageStream& s = *m_stream;
  // A keyword hit is logged with its window and charset, a passed limit with its byte counts; any
  // other block, such as a missing list, has only its reason.
  if (s.Blocked()) {
    if (s.KeywordHit()) {
      ci_debug_printf(1, "corvane: blocked %s for client %s: keyword \"%s\" in the window at byte %zu (%s)\n", url,
                      client, Printable(s.BlockReason()).c_str(), s.HitWindowOffset(), s.Charset().label.c_str());
    } else if (s.DecodedLimit() != EDecodedLimit::kNone) {
      ci_debug_printf(1, "corvane: blocked %s for client %s: %s; %llu bytes decoded from %llu\n", url, client,
                      Printable(s.BlockReason()).c_str(), static_cast<unsigned long long>(s.DecodedBytes()),
                      static_cast<unsigned long long>(s.EncodedBytes()));
    } else {
      ci_debug_printf(1, "corvane: blocked %s for client %s: %s\n", url, client, Printable(s.BlockReason()).c_str());
    }
    return;
  }
  if (s.Charset().charset == ECharset::kOther) {
    ci_debug_printf(1, "corvane: passed unscanned %s for client %s: charset \"%s\" (%s)\n", url, client,
                    s.Charset().label.c_str(), s.Charset().source);
  }
  if (s.CutShort()) ci_debug_printf(1, "corvane: %s ended inside its compressed stream\n", url);
}
