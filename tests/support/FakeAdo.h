// A scripted fake of ADO, installed in this process under "ADODB.Connection"
// and "ADODB.Recordset" for as long as a CFakeAdoScope lives. Every call the
// wrappers make arrives in the script's log; the script says what each call
// answers, and what a failed Open says of itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Ado.h"
#include "Platform.h"

struct CFakeAdoScript {
  std::vector<std::string> log;

  bool createConnection = true;
  bool createRecordset = true;

  // A failing Open leaves its description as COM error information, as ADO
  // does; nothing when empty.
  HRESULT connectionOpenResult = S_OK;
  std::string connectionOpenError;
  LONG stateWhenOpen = adStateOpen;  // what State reads after a successful Open
  HRESULT connectionCloseResult = S_OK;

  HRESULT recordsetOpenResult = S_OK;
  std::string recordsetOpenError;
  // Values of the one field "KeyWord", ANSI text; nullopt is NULL.
  std::vector<std::optional<std::string>> rows;
  HRESULT moveNextResult = S_OK;     // any success code moves on
  int failMoveNextAtRow = -1;        // MoveNext from this row fails
  int failCollectAtRow = -1;         // Collect on this row fails
  HRESULT eofResult = S_OK;          // a failure makes every EOF read fail
  LONG editMode = adEditNone;
  HRESULT cancelUpdateResult = S_OK;

  // The log since the last Take, emptied.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }
};

// Installs the fake for its lifetime; the script must outlive it.
class CFakeAdoScope {
 public:
  explicit CFakeAdoScope(CFakeAdoScript& script);
  ~CFakeAdoScope();
  CFakeAdoScope(const CFakeAdoScope&) = delete;
  CFakeAdoScope& operator=(const CFakeAdoScope&) = delete;

 private:
  struct Registration;
  Registration* m_registration;
};
