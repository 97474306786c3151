// The c-icap face of the corvane service: the module table c-icap looks up as
// `service`, its directives, and the handlers, each a thin call into the
// service or the request object. Nothing may throw across into c-icap.
#include <new>
#include <string>

extern "C" {
#include "c-icap.h"
#include "commands.h"
#include "debug.h"
#include "module.h"
#include "request.h"
#include "service.h"
#include "simple_api.h"
}

#include "CorvaneService.h"
#include "IcapRequest.h"

namespace {

// Like the other directive handlers, returns 1 to accept the line and 0 to report it to c-icap as
// wrong.
int SetDatabase(const char* directive, const char** argv, void*) {
  if (argv == nullptr || argv[0] == nullptr) {
    ci_debug_printf(1, "corvane: %s needs a path\n", directive);
    return 0;
  }
  CCorvaneService::Instance().m_strDatabase = argv[0];
  return 1;
}

int SetSwitch(const char* directive, const char** argv, bool& setting) {
  // A missing argument becomes an empty string and is refused like a wrong one. The comparison is
  // exact, so "On" is refused too, and setting then keeps its value.
  const std::string value = argv != nullptr && argv[0] != nullptr ? argv[0] : "";
  if (value != "on" && value != "off") {
    ci_debug_printf(1, "corvane: %s takes on or off\n", directive);
    return 0;
  }
  setting = value == "on";
  return 1;
}

int SetFailOpen(const char* directive, const char** argv, void*) {
  return SetSwitch(directive, argv, CCorvaneService::Instance().m_bFailOpen);
}

int SetAllowEmptyList(const char* directive, const char** argv, void*) {
  return SetSwitch(directive, argv, CCorvaneService::Instance().m_bAllowEmptyList);
}

int SetDefaultCharset(const char* directive, const char** argv, void*) {
  const std::string value = argv != nullptr && argv[0] != nullptr ? argv[0] : "";
  const ECharset charset = CharsetFromLabel(value);
  // kOther cannot be the fallback: CKeywordSet compiles no list for it, and CPageStream would let
  // pages that name no charset pass unscanned.
  if (charset == ECharset::kOther) {
    ci_debug_printf(1, "corvane: %s: \"%s\" is not a charset the service scans\n", directive, value.c_str());
    return 0;
  }
  CCorvaneService::Instance().m_defaultCharset = charset;
  return 1;
}

int SetMaxDecodedRatio(const char* directive, const char** argv, void*) {
  const std::string value = argv != nullptr && argv[0] != nullptr ? argv[0] : "";
  // ParseCount gets the setting itself to fill, so what a refused value leaves there is up to
  // ParseCount.
  if (!ParseCount(value, CCorvaneService::Instance().m_decodedLimits.maxRatio)) {
    ci_debug_printf(1, "corvane: %s takes a whole number (0: no limit), not \"%s\"\n", directive, value.c_str());
    return 0;
  }
  return 1;
}

int SetMaxDecodedSize(const char* directive, const char** argv, void*) {
  const std::string value = argv != nullptr && argv[0] != nullptr ? argv[0] : "";
  if (!ParseByteSize(value, CCorvaneService::Instance().m_decodedLimits.maxSize)) {
    ci_debug_printf(1, "corvane: %s takes a size in bytes, or with k, M or G (0: no limit), not \"%s\"\n", directive,
                    value.c_str());
    return 0;
  }
  return 1;
}

// The second field is null in each row because the handlers ignore their void* and write to the
// service instance directly. The row of nulls at the end is what stops c-icap's walk through the
// table, so new directives go above it.
struct ci_conf_entry g_confTable[] = {
    {"KeywordDatabase", nullptr, SetDatabase, "The keyword database (default /etc/corvane/KeyWordsData.mdb)"},
    {"FailOpen", nullptr, SetFailOpen, "on: pass pages unfiltered when the list cannot be loaded; off: refuse them"},
    {"AllowEmptyList", nullptr, SetAllowEmptyList,
     "on: a keyword table without a row loads as an empty list; off (default): it is a failed load"},
    {"DefaultCharset", nullptr, SetDefaultCharset, "The charset of pages that name none (default GBK)"},
    {"MaxDecodedRatio", nullptr, SetMaxDecodedRatio,
     "Refuse a gzip or deflate page that grows more than this many times as it is decoded (default 100; 0: off)"},
    {"MaxDecodedSize", nullptr, SetMaxDecodedSize,
     "Refuse a gzip or deflate page that decodes to more than this (default 64M; k, M, G; 0: off)"},
    {nullptr, nullptr, nullptr, nullptr}};

// Runs in the master and in every child, on the thread of its main loop:
// it starts a load aside and returns at once.
void ReloadCommand(const char*, int, const char**) {
  try {
    CCorvaneService::Instance().Reload();
  } catch (...) {
    ci_debug_printf(1, "corvane: reload failed unexpectedly; the list in force stays\n");
  }
}

// Runs in each child as it starts, through the CI_CMD_CHILD_START action registered in
// InitService. An exception is logged and goes no further, so the child's start carries on without
// that load.
void ChildStart(const char*, int, void*) {
  try {
    CCorvaneService::Instance().StartChild();
  } catch (...) {
    ci_debug_printf(1, "corvane: this child could not start its own load of the keyword list\n");
  }
}

// Runs before the directives of the configuration are applied, so nothing here may depend on their
// values; work that does belongs in PostInitService.
int InitService(ci_service_xdata_t* xdata, struct ci_server_conf*) {
  CCorvaneService::Instance().Attach(xdata);
  // An eighth of a CPageStream window of 8192 bytes, so for a longer page the preview alone cannot
  // fill the first window.
  ci_service_set_preview(xdata, 1024);
  ci_service_enable_204(xdata);
  // The "*" asks clients to send a preview for every kind of content.
  ci_service_set_transfer_preview(xdata, "*");
  ci_service_set_xopts(xdata, CI_XCLIENTIP);
  // Both flags are needed. Each process has its own list, so a reload run in the master alone
  // would leave the running children scanning with the old one.
  register_command("corvane:reload", MONITOR_PROC_CMD | CHILDS_PROC_CMD, ReloadCommand);
  ci_command_register_action("corvane:child-start", CI_CMD_CHILD_START, nullptr, ChildStart);
  return CI_OK;
}

int PostInitService(ci_service_xdata_t*, struct ci_server_conf*) {
  try {
    // Loading waits until here because the database path and the AllowEmptyList switch come from
    // directives, which have been read by now.
    CCorvaneService::Instance().LoadFirst();
  } catch (...) {
    ci_debug_printf(1, "corvane: the keyword list could not be loaded\n");
  }
  // Returned after a failed load too, so the service still comes up; FailOpen is the setting for
  // pages that arrive while there is no list.
  return CI_OK;
}

void CloseService() {
  try {
    CCorvaneService::Instance().Close();
  } catch (...) {
    ci_debug_printf(1, "corvane: the keyword list's load could not be stopped\n");
  }
}

// The nothrow form gives null when memory runs out, and the handlers below turn that null into
// CI_ERROR.
void* InitRequestData(ci_request_t* req) { return new (std::nothrow) CIcapRequest(req); }

// Deleting null does nothing, so this also suits a request whose data could not be allocated. The
// request's page stream goes with it.
void ReleaseRequestData(void* data) { delete static_cast<CIcapRequest*>(data); }

// The cast is valid only because InitRequestData stores exactly this type; the two have to change
// together.
CIcapRequest* RequestOf(ci_request_t* req) { return static_cast<CIcapRequest*>(ci_service_data(req)); }

int CheckPreview(char* data, int length, ci_request_t* req) {
  CIcapRequest* request = RequestOf(req);
  if (request == nullptr) return CI_ERROR;
  try {
    return request->Preview(data, length);
  } catch (const std::bad_alloc&) {
    ci_debug_printf(1, "corvane: out of memory at the preview\n");
    return CI_ERROR;
  }
}

int EndOfData(ci_request_t* req) {
  CIcapRequest* request = RequestOf(req);
  if (request == nullptr) return CI_ERROR;
  try {
    return request->EndOfData();
  } catch (const std::bad_alloc&) {
    ci_debug_printf(1, "corvane: out of memory at the end of a body\n");
    return CI_ERROR;
  }
}

// c-icap passes body data from the client in rbuf and takes data for the client from wbuf. The
// lengths go both ways: sizes on entry, the counts used on return.
int ServiceIo(char* wbuf, int* wlen, char* rbuf, int* rlen, int iseof, ci_request_t* req) {
  CIcapRequest* request = RequestOf(req);
  if (request == nullptr) return CI_ERROR;
  try {
    return request->Io(wbuf, wlen, rbuf, rlen, iseof);
  } catch (const std::bad_alloc&) {
    ci_debug_printf(1, "corvane: out of memory in a body\n");
    return CI_ERROR;
  }
}

}  // namespace

extern "C" {

// Commands and function pointers of this module stay registered across a
// reconfigure; unloading it under them would leave them dangling.
CI_MOD_DISABLE_FORCE_UNLOAD();

// The fields are matched by position, so their order must follow c-icap's struct. InitService and
// PostInitService have the same signature: swapping them would still compile, but would load the
// list before its directives are read. ICAP_RESPMOD offers the service for responses only.
CI_DECLARE_MOD_DATA ci_service_module_t service = {
    "corvane",
    "Corvane keyword filter for web pages",
    ICAP_RESPMOD,
    InitService,
    PostInitService,
    CloseService,
    InitRequestData,
    ReleaseRequestData,
    CheckPreview,
    EndOfData,
    ServiceIo,
    g_confTable,
    nullptr};

}  // extern "C"
