// Installs the libmdb backend as ADODB.Connection and ADODB.Recordset when
// the program starts, as an installed ADO would be found in the registry.
#include <new>

#include "MdbConnection.h"
#include "MdbRecordset.h"
#include "StaticClassFactory.h"

namespace {

const CLSID CLSID_Connection = {0x00000514, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
const CLSID CLSID_Recordset = {0x00000535, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};

// Each object is an IUnknown twice over (its ADO face, ISupportErrorInfo):
// its ADO face is the one it is known by.
CStaticClassFactory g_connectionFactory(
    []() -> IUnknown* { return static_cast<_Connection*>(new (std::nothrow) CMdbConnection); });
CStaticClassFactory g_recordsetFactory(
    []() -> IUnknown* { return static_cast<_Recordset*>(new (std::nothrow) CMdbRecordset); });

struct CInstall {
  CInstall() {
    CoInstallClass(u"ADODB.Connection", CLSID_Connection, &g_connectionFactory);
    CoInstallClass(u"ADODB.Recordset", CLSID_Recordset, &g_recordsetFactory);
  }
};

const CInstall g_install;

}  // namespace
