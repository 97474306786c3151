// The ADO wrappers and the load, driven through the scripted fake of ADO.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "AdoConnection.h"
#include "AdoRecordset.h"
#include "KeywordLoad.h"
#include "Keywords.h"
#include "support/FakeAdo.h"
#include "support/MessageBoxCapture.h"

namespace {

// The fake's log, one string per ADO call in call order. Take hands it over and empties it, so a
// bare Take() discards the calls of the setup.
typedef std::vector<std::string> Calls;

// GoogleTest builds a new fixture for each test, so results and rows set in the script do not leak
// into the next test. Within one test they stay set until changed, also across loop rounds.
class AdoWrapper : public ::testing::Test {
 protected:
  CFakeAdoScript m_script;
};

// ---- CAdoConnection ----------------------------------------------------------

TEST_F(AdoWrapper, OpenWithNothingToOpenMakesNoCall) {
  // The scope is declared before the wrapper so that it is destroyed after it: calls made by the
  // wrapper's destructor still reach the fake.
  CFakeAdoScope fake(m_script);
  CAdoConnection connection;
  EXPECT_EQ(0, connection.Open("", adConnectUnspecified));
  EXPECT_EQ(Calls{}, m_script.Take());
}

TEST_F(AdoWrapper, OpenAccessConnectionStrings) {
  // A path with inner spaces goes in bare. A semicolon, a quote of either kind, or a blank or tab
  // at either end puts it in double quotes, and a double quote inside is then doubled: say "hi"
  // becomes "say ""hi""". A password adds a clause of its own, and an empty one adds nothing.
  struct Case {
    const char* path;
    const char* password;
    const char* expected;
  } cases[] = {
      // the installed path, as it always was
      {"C:\\Program Files\\Corvane\\KeyWordsData.mdb", "",
       "Provider=Microsoft.Jet.OLEDB.4.0; Data Source=C:\\Program Files\\Corvane\\KeyWordsData.mdb"},
      {"C:\\k.mdb", "s;e=cret",
       "Provider=Microsoft.Jet.OLEDB.4.0; Data Source=C:\\k.mdb;Jet OLEDB:Database Password=\"s;e=cret\";"},
      // a path that would name another file unquoted
      {"/db/x;Data Source=/other.mdb", "",
       "Provider=Microsoft.Jet.OLEDB.4.0; Data Source=\"/db/x;Data Source=/other.mdb\""},
      {"/db/say \"hi\".mdb", "", "Provider=Microsoft.Jet.OLEDB.4.0; Data Source=\"/db/say \"\"hi\"\".mdb\""},
      {"/db/it's.mdb", "", "Provider=Microsoft.Jet.OLEDB.4.0; Data Source=\"/db/it's.mdb\""},
      {" k.mdb", "", "Provider=Microsoft.Jet.OLEDB.4.0; Data Source=\" k.mdb\""},
      {"k.mdb\t", "", "Provider=Microsoft.Jet.OLEDB.4.0; Data Source=\"k.mdb\t\""},
  };
  for (const Case& c : cases) {
    CFakeAdoScope fake(m_script);
    CAdoConnection connection;
    // Drops what the previous round's connection logged when it was destroyed, since the script
    // outlives the rounds.
    m_script.Take();
    EXPECT_EQ(1, connection.OpenAccess(c.path, c.password, -1));
    EXPECT_EQ(CString(c.expected), connection.m_strConnect);
    // The user ID and password are empty strings, not null ones.
    EXPECT_EQ((Calls{"Connection.State", std::string("Connection.Open(") + c.expected + "|||-1)"}), m_script.Take());
  }
}

TEST_F(AdoWrapper, OpenTakesOnlyS_OK) {
  // S_FALSE and 2 are success codes to SUCCEEDED, yet Open must report them as failures. The
  // recordset's Open is more lenient, see AnySuccessCodeCounts.
  for (HRESULT hr : {S_OK, S_FALSE, static_cast<HRESULT>(2), E_FAIL}) {
    m_script.connectionOpenResult = hr;
    CFakeAdoScope fake(m_script);
    CAdoConnection connection;
    EXPECT_EQ(hr == S_OK ? 1 : 0, connection.Open("DSN=x", 5)) << std::hex << hr;
    EXPECT_EQ(CString("DSN=x"), connection.m_strConnect);  // kept after a failure too
  }
}

TEST_F(AdoWrapper, ReopenClosesFirstAndAnEmptyStringReusesTheLast) {
  CFakeAdoScope fake(m_script);
  CAdoConnection connection;
  ASSERT_EQ(1, connection.Open("DSN=a", 0));
  m_script.Take();
  // The empty string falls back on the stored DSN=a, while the option 7 is taken from this call.
  // The open connection has to be closed before it is opened again, and that costs a second look
  // at State.
  EXPECT_EQ(1, connection.Open("", 7));
  EXPECT_EQ((Calls{"Connection.State", "Connection.State", "Connection.Close", "Connection.Open(DSN=a|||7)"}),
            m_script.Take());
}

TEST_F(AdoWrapper, StateBitZeroAloneMeansOpen) {
  // The state is a bit mask: open is 1, connecting 2 and fetching 8. Open while fetching is
  // therefore 9, which a plain comparison with adStateOpen would miss, and connecting is non-zero
  // without being open.
  struct Case {
    LONG state;
    BOOL open;
  } cases[] = {{adStateOpen, 1}, {adStateOpen | adStateFetching, 1}, {adStateConnecting, 0}, {adStateClosed, 0}};
  for (const Case& c : cases) {
    m_script.stateWhenOpen = c.state;
    CFakeAdoScope fake(m_script);
    CAdoConnection connection;
    // Open has to succeed first, because the scripted state is what the fake reports for an opened
    // connection.
    connection.Open("DSN=a", 0);
    EXPECT_EQ(c.open, connection.IsOpen()) << c.state;
  }
}

TEST_F(AdoWrapper, CloseOnAClosedConnectionMakesNoCloseCall) {
  CFakeAdoScope fake(m_script);
  {
    // The inner block ends the connection's life between the two Take calls, which separates the
    // calls of Close from those of the destructor.
    CAdoConnection connection;
    connection.Close();
    EXPECT_EQ(Calls{"Connection.State"}, m_script.Take());
  }
  EXPECT_EQ(Calls{"Connection.State"}, m_script.Take());  // destruction: closed, so no Close
}

TEST_F(AdoWrapper, DestructionClosesAnOpenConnection) {
  CFakeAdoScope fake(m_script);
  {
    CAdoConnection connection;
    connection.Open("DSN=a", 0);
    m_script.Take();
  }
  // The same three calls as in a reopen, without the Open that follows there.
  EXPECT_EQ((Calls{"Connection.State", "Connection.State", "Connection.Close"}), m_script.Take());
}

TEST_F(AdoWrapper, NoConnectionObject) {
  // Has to be set before the wrapper is built, because the constructor is what creates the ADO
  // object.
  m_script.createConnection = false;
  CFakeAdoScope fake(m_script);
  CAdoConnection connection;
  EXPECT_FALSE(connection.m_pConnection);
  // With no object behind it, each method returns 0 or does nothing, and neither a call nor an
  // exception results.
  EXPECT_EQ(0, connection.Open("DSN=a", 0));
  EXPECT_EQ(0, connection.OpenAccess("C:\\k.mdb", "", -1));
  EXPECT_EQ(0, connection.IsOpen());
  connection.Close();
  EXPECT_EQ(Calls{}, m_script.Take());
}

// Only a successful CoInitialize is given back: after a refused one (the
// thread is in another apartment model) the thread's own initialisation stays.
TEST_F(AdoWrapper, DestructionBalancesOnlyASuccessfulCoInitialize) {
  CFakeAdoScope fake(m_script);
  // A thread of its own starts with COM uninitialised, whatever the test's main thread has done,
  // so the counts below start from zero.
  std::thread([] {
    // The wrapper asks for a single-threaded apartment, so on this multithreaded thread its
    // CoInitialize is refused and it has nothing to give back.
    ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    { CAdoConnection refused; }
    CoUninitialize();
    // Fully uninitialised now: a first initialisation again.
    EXPECT_EQ(S_OK, CoInitialize(nullptr));
    { CAdoConnection nested; }
    // The count was 1 before the nested connection, 2 during it and 1 after it. Had its destructor
    // given back more, this call would be a first initialisation and return S_OK. It raises the
    // count to 2, hence the two CoUninitialize calls.
    EXPECT_EQ(S_FALSE, CoInitialize(nullptr));  // the nested one gave back only its own
    CoUninitialize();
    CoUninitialize();
  }).join();
}

// ---- CAdoRecordset -----------------------------------------------------------

class AdoRecordset : public AdoWrapper {
 protected:
  // An open connection and a bound recordset, with the log emptied.
  void SetUp() override {
    // The fake must be in place before the connection and the recordset create their ADO objects.
    m_fake.reset(new CFakeAdoScope(m_script));
    m_connection.reset(new CAdoConnection);
    m_connection->Open("DSN=a", 0);
    m_recordset.reset(new CAdoRecordset);
    m_recordset->SetAdoConnection(m_connection.get());
    m_script.Take();
  }
  void TearDown() override {
    // Released in reverse order: the recordset was handed a plain pointer to the connection, and
    // both wrappers may still call into the fake while they are destroyed.
    m_recordset.reset();
    m_connection.reset();
    m_fake.reset();
  }

  std::unique_ptr<CFakeAdoScope> m_fake;
  std::unique_ptr<CAdoConnection> m_connection;
  std::unique_ptr<CAdoRecordset> m_recordset;
};

TEST_F(AdoRecordset, OpenPassesItsValuesInADOsOrder) {
  // The wrapper takes the command type second, ADO takes it last. adCmdText is 1, while
  // adOpenStatic and adLockOptimistic are both 3, so the log has to end in 3|3|1; the connection
  // shows up as dispatch.
  EXPECT_EQ(1, m_recordset->Open("Select 1", adCmdText, adOpenStatic, adLockOptimistic));
  EXPECT_EQ((Calls{"Recordset.State", "Recordset.Open(Select 1|dispatch|3|3|1)"}), m_script.Take());
}

TEST_F(AdoRecordset, OpenWithoutAStatementOrConnectionMakesNoCall) {
  // Nothing has been stored yet, so there is no earlier statement to fall back on.
  EXPECT_EQ(0, m_recordset->Open("", 1, 3, 3));
  m_recordset->SetAdoConnection(nullptr);
  EXPECT_EQ(0, m_recordset->Open("Select 2", 1, 3, 3));
  EXPECT_EQ(CString("Select 2"), m_recordset->m_strSQL);  // stored all the same
  EXPECT_EQ(Calls{}, m_script.Take());
}

TEST_F(AdoRecordset, EmptyStatementRerunsTheLastAfterClosing) {
  ASSERT_EQ(1, m_recordset->Open("Select 1", 1, 3, 3));
  m_script.Take();
  // The stored statement runs again with the cursor, lock and type given now. Closing the open
  // recordset includes a look at EditMode, for a pending edit would have to be cancelled first.
  EXPECT_EQ(1, m_recordset->Open("", 1, 3, 3));
  EXPECT_EQ((Calls{"Recordset.State", "Recordset.EditMode", "Recordset.Close",
                   "Recordset.Open(Select 1|dispatch|3|3|1)"}),
            m_script.Take());
}

TEST_F(AdoRecordset, AnySuccessCodeCounts) {
  // S_FALSE counts as success here, unlike in the connection's Open, which takes S_OK alone.
  for (HRESULT hr : {S_OK, S_FALSE, E_FAIL}) {
    m_script.recordsetOpenResult = hr;
    m_script.moveNextResult = hr;
    m_script.rows = {std::string("a"), std::string("b")};
    // Closes what the previous round left open, so that each round opens from the same state.
    m_recordset->Close();
    EXPECT_EQ(SUCCEEDED(hr) ? 1 : 0, m_recordset->Open("Select 1", 1, 3, 3)) << std::hex << hr;
    EXPECT_EQ(SUCCEEDED(hr) ? 1 : 0, m_recordset->MoveNext()) << std::hex << hr;
  }
}

TEST_F(AdoRecordset, CloseAndCancelUpdateCalls) {
  m_recordset->Close();  // closed: State only
  EXPECT_EQ(Calls{"Recordset.State"}, m_script.Take());
  ASSERT_EQ(1, m_recordset->Open("Select 1", 1, 3, 3));
  m_script.Take();
  EXPECT_EQ(1, m_recordset->CancelUpdate());  // no edit pending: no ADO call
  EXPECT_EQ(Calls{"Recordset.EditMode"}, m_script.Take());
  m_recordset->Close();
  EXPECT_EQ((Calls{"Recordset.State", "Recordset.EditMode", "Recordset.Close"}), m_script.Take());

  // A pending edit is cancelled first; only S_OK counts as cancelled.
  m_script.editMode = adEditInProgress;
  // S_FALSE would pass SUCCEEDED, so it shows that CancelUpdate compares with S_OK and returns 0.
  m_script.cancelUpdateResult = S_FALSE;
  ASSERT_EQ(1, m_recordset->Open("Select 1", 1, 3, 3));
  EXPECT_EQ(0, m_recordset->CancelUpdate());
  m_script.Take();
  m_recordset->Close();
  // EditMode is read twice, once by Close and once by the CancelUpdate it goes through. The cancel
  // does not return S_OK, and the recordset is closed all the same.
  EXPECT_EQ((Calls{"Recordset.State", "Recordset.EditMode", "Recordset.EditMode", "Recordset.CancelUpdate",
                   "Recordset.Close"}),
            m_script.Take());
}

TEST_F(AdoRecordset, FieldValues) {
  CMessageBoxCapture boxes;
  // The rows hold ANSI bytes, and std::nullopt stands for a NULL field.
  m_script.rows = {std::string("  \xB6\xC4 "), std::nullopt};
  ASSERT_EQ(1, m_recordset->Open("Select 1", 1, 3, 3));
  CString value = "old";
  // A failed read returns 0 and leaves the caller's string untouched, so a caller must check the
  // result before using the value.
  EXPECT_EQ(0, m_recordset->GetFieldValue("Other", value));  // no such field
  EXPECT_EQ(CString("old"), value);
  EXPECT_EQ(1, m_recordset->GetFieldValue("KeyWord", value));
  EXPECT_EQ(CString("  \xB6\xC4 "), value);  // untrimmed: trimming is the load's
  m_recordset->MoveNext();
  EXPECT_EQ(1, m_recordset->GetFieldValue("KeyWord", value));
  // NULL is a successful read that overwrites the string with an empty one; the result does not
  // tell it from a field that is really empty.
  EXPECT_EQ(CString(""), value);
  m_recordset->MoveNext();
  EXPECT_NE(0, m_recordset->IsEOF());
  value = "kept";
  m_script.Take();
  EXPECT_EQ(0, m_recordset->GetFieldValue("KeyWord", value));  // past the end: EOF only
  EXPECT_EQ(Calls{"Recordset.EOF"}, m_script.Take());
  EXPECT_EQ(CString("kept"), value);
  // None of the failed reads above shows a message, in contrast to a read without a recordset
  // object, see NoRecordsetObject.
  EXPECT_EQ(std::vector<CapturedBox>{}, boxes.Take());
}

TEST_F(AdoRecordset, IsEOFIsMinusOneAtTheEndAndZeroOnFailure) {
  ASSERT_EQ(1, m_recordset->Open("Select 1", 1, 3, 3));
  // The script has no rows yet, so the recordset opens at its end. The value is ADO's
  // VARIANT_TRUE, which is -1 and not 1; callers should test for non-zero.
  EXPECT_EQ(-1, m_recordset->IsEOF());
  m_script.rows = {std::string("a")};
  m_recordset->Open("", 1, 3, 3);
  EXPECT_EQ(0, m_recordset->IsEOF());
  m_script.eofResult = E_FAIL;
  // A failed query looks just like "not at the end", so a loop on IsEOF needs a second way out,
  // such as a failed MoveNext.
  EXPECT_EQ(0, m_recordset->IsEOF());
}

TEST_F(AdoWrapper, NoRecordsetObject) {
  m_script.createRecordset = false;
  CFakeAdoScope fake(m_script);
  CMessageBoxCapture boxes;
  CAdoConnection connection;
  connection.Open("DSN=a", 0);
  {
    CAdoRecordset recordset;
    recordset.SetAdoConnection(&connection);
    // Drops the connection's own calls. The connection lives outside the block, so the empty log
    // checked after it covers the recordset alone, its destructor included.
    m_script.Take();
    CString value = "kept";
    EXPECT_EQ(0, recordset.HasRecordset());
    EXPECT_EQ(0, recordset.Open("Select 1", 1, 3, 3));
    EXPECT_EQ(0, recordset.IsEOF());
    EXPECT_EQ(0, recordset.MoveNext());
    EXPECT_EQ(0, recordset.CancelUpdate());
    EXPECT_EQ(adEditNone, recordset.GetEditMode());
    recordset.Close();
    // Of these methods GetFieldValue alone warns the user, and it does so on every call: two reads
    // give the two boxes expected below.
    EXPECT_EQ(0, recordset.GetFieldValue("KeyWord", value));
    EXPECT_EQ(0, recordset.GetFieldValue("KeyWord", value));
    EXPECT_EQ(CString("kept"), value);
  }
  EXPECT_EQ(Calls{}, m_script.Take());
  const CapturedBox disconnected = {Gb("数据库可能已经断开,\r\n请重新连接、然后重试."), Gb("提示"), 0x40};
  EXPECT_EQ((std::vector<CapturedBox>{disconnected, disconnected}), boxes.Take());
}

// What a failed call said of itself is kept in words: ADO's description when
// it left one, else the code.
TEST_F(AdoWrapper, AFailureKeepsWhatADOSaid) {
  struct Case {
    const char* what;
    HRESULT hr;
    std::string said;
    std::string kept;
  } cases[] = {
      {"a description", kAdoProviderNotFound, "Provider cannot be found.", "Provider cannot be found."},
      {"none", E_FAIL, "", "0x80004005"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_script.connectionOpenResult = c.hr;
    m_script.connectionOpenError = c.said;
    m_script.recordsetOpenResult = c.hr;
    m_script.recordsetOpenError = c.said;
    CFakeAdoScope fake(m_script);
    CAdoConnection connection;
    EXPECT_EQ("", connection.LastError());
    EXPECT_EQ(0, connection.Open("DSN=a", 0));
    EXPECT_NE(std::string::npos, connection.LastError().find(c.kept)) << connection.LastError();
    m_script.connectionOpenResult = S_OK;
    ASSERT_EQ(1, connection.Open("DSN=a", 0));
    CAdoRecordset recordset;
    recordset.SetAdoConnection(&connection);
    EXPECT_EQ(0, recordset.Open("Select 1", 1, 3, 3));
    EXPECT_NE(std::string::npos, recordset.LastError().find(c.kept)) << recordset.LastError();
  }
}

// ---- the loader ----------------------------------------------------------------

std::vector<std::string> Keywords(const SKeywordLoad& load) {
  std::vector<std::string> out;
  for (int i = 0; i < load.keywords.GetSize(); ++i) out.push_back(load.keywords[i].GetString());
  return out;
}

// The loader shows nothing: it says which of the two failures it is and why,
// in the words of the layer below, and leaves the telling to its caller.
TEST_F(AdoWrapper, TheLoaderSaysWhichFailureAndWhy) {
  CMessageBoxCapture boxes;
  const EKeywordLoadFailure connect = EKeywordLoadFailure::kCannotConnect, query = EKeywordLoadFailure::kCannotQuery;
  struct Case {
    const char* what;
    HRESULT open;
    HRESULT run;
    bool connection;
    bool recordset;
    EKeywordLoadFailure failure;
    std::string cause;  // how it starts
  } cases[] = {
      {"the database does not open", E_FAIL, S_OK, true, true, connect, "the file is gone"},
      {"Open answers a success code other than S_OK", S_FALSE, S_OK, true, true, connect,
       "the connection did not open: ADO answered 0x00000001"},
      {"the statement does not run", S_OK, E_FAIL, true, true, query, "no such table"},
      {"no connection object", S_OK, S_OK, false, true, connect, "ADODB.Connection cannot be created: "},
      {"no recordset object", S_OK, S_OK, true, false, query, "ADODB.Recordset cannot be created: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_script.connectionOpenResult = c.open;
    m_script.connectionOpenError = "the file is gone";
    m_script.recordsetOpenResult = c.run;
    m_script.recordsetOpenError = "no such table";
    m_script.createConnection = c.connection;
    m_script.createRecordset = c.recordset;
    m_script.rows = {std::string("x")};
    CFakeAdoScope fake(m_script);
    const SKeywordLoad load = LoadKeywordList("C:\\k.mdb");
    EXPECT_EQ(static_cast<int>(c.failure), static_cast<int>(load.failure));
    EXPECT_EQ(0u, load.cause.rfind(c.cause, 0)) << load.cause;
    EXPECT_EQ(std::vector<std::string>{}, Keywords(load));
  }
  EXPECT_EQ(std::vector<CapturedBox>{}, boxes.Take());
}

TEST_F(AdoWrapper, TheLoaderGivesTheRowsTrimmedInOrder) {
  m_script.rows = {std::string("  foo\t"), std::string("bar"), std::nullopt, std::string("\xA1\xA1x\xA1\xA1"),
                   std::string("bar")};
  CFakeAdoScope fake(m_script);
  const SKeywordLoad load = LoadKeywordList("/db/k.mdb");
  EXPECT_TRUE(load.Loaded());
  EXPECT_EQ("", load.cause);
  EXPECT_EQ((std::vector<std::string>{"foo", "bar", "", "\xA1\xA1x\xA1\xA1", "bar"}), Keywords(load));
  Calls calls = m_script.Take();
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ("Connection.Open(Provider=Microsoft.Jet.OLEDB.4.0; Data Source=/db/k.mdb|||-1)", calls[1]);
  EXPECT_EQ("Recordset.Open(Select [KeyWord] From KeyWords|dispatch|3|3|1)", calls[3]);
}

// ---- LoadKeywords and the once-only step -------------------------------------

std::vector<std::string> Keywords() {
  std::vector<std::string> out;
  for (int i = 0; i < g_keywords.GetSize(); ++i) out.push_back(g_keywords[i].GetString());
  return out;
}

class KeywordLoad : public AdoWrapper {
 protected:
  // The keyword list and its loaded flag are process-wide, so they are reset before and after each
  // test. A flag left set would turn the next EnsureKeywordsLoaded into a no-op.
  KeywordLoad() { Reset(); }
  ~KeywordLoad() override { Reset(); }
  static void Reset() {
    g_keywords.RemoveAll();
    g_keywordsLoaded.store(false);
  }
  CMessageBoxCapture m_boxes;
};

const CapturedBox kCannotConnect = {Gb("关键字数据库无法连接！"), Gb("Veskar提醒您"), 0x30};
const CapturedBox kNotCorrect = {Gb("关键字数据库不正确！"), Gb("Veskar提醒您"), 0x30};

TEST_F(KeywordLoad, RowsAreTrimmedAndKeptInOrder) {
  // Blanks and tabs are trimmed at both ends. A NULL row and a row of blanks both become empty
  // strings and keep their places, duplicates stay, and the double-byte pair \xA1\xA1 is not
  // trimmed.
  m_script.rows = {std::string("  foo\t"), std::string("bar"), std::nullopt, std::string("   "),
                   std::string("\xA1\xA1x\xA1\xA1"), std::string("bar")};
  CFakeAdoScope fake(m_script);
  LoadKeywords();
  EXPECT_EQ((std::vector<std::string>{"foo", "bar", "", "", "\xA1\xA1x\xA1\xA1", "bar"}), Keywords());
  EXPECT_EQ(std::vector<CapturedBox>{}, m_boxes.Take());
  Calls calls = m_script.Take();
  ASSERT_GE(calls.size(), 3u);
  // Entries 0 and 2 are the State checks that come before the two Opens, so the Opens themselves
  // are at 1 and 3.
  EXPECT_EQ("Connection.Open(Provider=Microsoft.Jet.OLEDB.4.0; Data Source=" +
                std::string(KeywordDatabasePath().GetString()) + "|||-1)",
            calls[1]);
  EXPECT_EQ("Recordset.Open(Select [KeyWord] From KeyWords|dispatch|3|3|1)", calls[3]);
}

TEST_F(KeywordLoad, UnreadableRowsAreSkippedAndAFailedMoveEndsTheLoop) {
  m_script.rows = {std::string("a"), std::string("b"), std::string("c"), std::string("d")};
  // Rows count from 0. Row 0 gives a; row 1 cannot be read, so b is skipped but the loop moves on;
  // row 2 gives c, and then the move fails, so d is never reached. Neither failure shows a
  // warning.
  m_script.failCollectAtRow = 1;
  m_script.failMoveNextAtRow = 2;
  CFakeAdoScope fake(m_script);
  LoadKeywords();
  EXPECT_EQ((std::vector<std::string>{"a", "c"}), Keywords());
  EXPECT_EQ(std::vector<CapturedBox>{}, m_boxes.Take());
}

TEST_F(KeywordLoad, FailuresWarnAndLeaveTheListAlone) {
  struct Case {
    HRESULT open, query;
    CapturedBox box;
  } cases[] = {{E_FAIL, S_OK, kCannotConnect}, {S_FALSE, S_OK, kCannotConnect}, {S_OK, E_FAIL, kNotCorrect}};
  for (const Case& c : cases) {
    m_script.connectionOpenResult = c.open;
    m_script.recordsetOpenResult = c.query;
    m_script.rows = {std::string("x")};
    g_keywords.RemoveAll();
    // A list that is already filled must survive a failed load: nothing may be cleared before the
    // query has succeeded.
    g_keywords.Add("before");
    CFakeAdoScope fake(m_script);
    LoadKeywords();
    EXPECT_EQ(std::vector<std::string>{"before"}, Keywords());
    EXPECT_EQ(std::vector<CapturedBox>{c.box}, m_boxes.Take());
  }
}

TEST_F(KeywordLoad, OnceOnlyEvenAfterAFailure) {
  m_script.connectionOpenResult = E_FAIL;
  CFakeAdoScope fake(m_script);
  // The flag is set after a failed load too, so the second and third calls neither retry nor warn
  // again.
  for (int i = 0; i < 3; ++i) EnsureKeywordsLoaded();
  EXPECT_TRUE(g_keywordsLoaded.load());
  EXPECT_EQ(std::vector<CapturedBox>{kCannotConnect}, m_boxes.Take());
  int opens = 0;
  // rfind with position 0 is a starts-with test, and its bool adds 1 for each match.
  for (const std::string& call : m_script.Take()) opens += call.rfind("Connection.Open", 0) == 0;
  EXPECT_EQ(1, opens);
}

// A warning's message loop may run a nested Start on the loading thread: it
// loads on its own (the lock is re-entrant) instead of deadlocking.
CFakeAdoScript* g_nestedScript = nullptr;
// These are globals because the message box hook is a plain function pointer and cannot carry
// state.
int g_nestedDepth = 0;
int WINAPI NestedStartBox(HWND, LPCSTR, LPCSTR, UINT) {
  // Only the first box starts a nested load; a further box would just be counted, so the test
  // cannot recurse without end.
  if (g_nestedDepth++ == 0) {
    // The outer load has already failed by now, so this changes the outcome of the nested one
    // alone.
    g_nestedScript->connectionOpenResult = S_OK;
    EnsureKeywordsLoaded();
  }
  return IDOK;
}

TEST_F(KeywordLoad, NestedStartDuringAWarningLoadsItself) {
  m_script.connectionOpenResult = E_FAIL;
  m_script.rows = {std::string("inner")};
  CFakeAdoScope fake(m_script);
  g_nestedScript = &m_script;
  g_nestedDepth = 0;
  MessageBoxFunction previous = g_pfnMessageBox;
  g_pfnMessageBox = &NestedStartBox;
  // The outer load fails and shows its box, the hook runs the nested load, and that one fills the
  // list with inner. The outer call then returns without touching the list, so one box and one
  // keyword are left.
  EnsureKeywordsLoaded();
  // Restored before the checks, so that later boxes go where they went before.
  g_pfnMessageBox = previous;
  EXPECT_EQ(1, g_nestedDepth);
  EXPECT_EQ(std::vector<std::string>{"inner"}, Keywords());
  EXPECT_TRUE(g_keywordsLoaded.load());
}

// A host that loaded the list itself puts it in force: the once-only load
// then never runs, and the list stays as it was given.
TEST_F(KeywordLoad, AListPutInForceTakesThePlaceOfTheLoad) {
  CFakeAdoScope fake(m_script);
  CStringArray given;
  given.Add(" as given ");
  given.Add("");
  EXPECT_EQ(S_OK, UseKeywordList(given));
  EXPECT_EQ(S_OK, EnsureKeywordsLoaded());
  EXPECT_EQ((std::vector<std::string>{" as given ", ""}), Keywords());
  EXPECT_EQ(0, g_keywordMatcher.FindFirst("a page as given here", 20));
  CStringArray other;
  other.Add("other");
  EXPECT_EQ(S_FALSE, UseKeywordList(other));
  EXPECT_EQ((std::vector<std::string>{" as given ", ""}), Keywords());
  EXPECT_EQ(Calls{}, m_script.Take());
  EXPECT_EQ(std::vector<CapturedBox>{}, m_boxes.Take());
}

}  // namespace
