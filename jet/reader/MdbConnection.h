// ADODB.Connection of the native build: parses a Jet OLE DB connection string
// and opens the Access file it names, as far as Jet would check it at open.
// A failure leaves its description as COM error information, as ADO does.
#pragma once

#include <string>

#include "Ado.h"
#include "ErrorInfoObject.h"

extern const IID IID_CMdbConnection;  // private: finds the object behind a connection

class CMdbConnection : public TErrorInfoObject<_Connection, &IID__Connection, &IID_Connection15> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  HRESULT STDMETHODCALLTYPE raw_Close() override;
  HRESULT STDMETHODCALLTYPE raw_Open(BSTR connectionString, BSTR userId, BSTR password, LONG options) override;
  HRESULT STDMETHODCALLTYPE get_State(LONG* state) override;

  bool IsOpen() const { return m_bOpen; }
  // The open file (UTF-8), for the recordsets run on this connection.
  const std::string& Path() const { return m_path; }

 private:
  bool m_bOpen = false;
  std::string m_path;
};
