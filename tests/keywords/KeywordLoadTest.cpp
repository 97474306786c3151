// The keyword load from real .mdb files through the native ADO backend: the
// loader's outcomes and causes, the filter's once-only load and its warnings
// over it, damaged files, and one load for many threads.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "Ado.h"
#include "KeywordLoad.h"
#include "Keywords.h"
#include "MdbFixtures.h"
#include "MdbQuery.h"
#include "MdbWriter.h"
#include "support/MessageBoxCapture.h"
#include "support/Unprivileged.h"

namespace {

// Expected keywords are written as UTF-8 in the source while the loaded list holds ANSI strings,
// so non-ASCII expectations go through this before they are compared.
std::string Ansi(const std::string& utf8) {
  std::string ansi;
  Utf8ToAnsi(utf8, ansi);
  return ansi;
}

// Points the store at one file for the length of a scope. The list and its loaded flag are globals
// shared by all tests, so both are reset on entry, to make the next EnsureKeywordsLoaded really
// load, and again on exit, to leave nothing for the next case. The variable is unset at the end,
// not put back to an earlier value, so scopes must not be nested.
class CKeywordDbScope {
 public:
  explicit CKeywordDbScope(const std::string& path) {
    setenv("CORVANE_KEYWORDS_DB", path.c_str(), 1);
    g_keywords.RemoveAll();
    g_keywordsLoaded.store(false);
  }
  ~CKeywordDbScope() {
    unsetenv("CORVANE_KEYWORDS_DB");
    g_keywords.RemoveAll();
    g_keywordsLoaded.store(false);
  }
};

// Copies the global list in order, with blanks and duplicates kept. It has to run while the
// CKeywordDbScope is alive, because that scope's destructor empties the list.
std::vector<std::string> Loaded() {
  std::vector<std::string> out;
  for (int i = 0; i < g_keywords.GetSize(); ++i) out.push_back(g_keywords[i].GetString());
  return out;
}

// The two warnings split by stage: this one when the file cannot be opened as a database, the next
// one when it opens but the table, the column or some rows cannot be read.
const CapturedBox kCannotConnect = {Gb("关键字数据库无法连接！"), Gb("Veskar提醒您"), 0x30};
const CapturedBox kNotCorrect = {Gb("关键字数据库不正确！"), Gb("Veskar提醒您"), 0x30};

// Writes a one-column table with one row per keyword and returns the path, so that a call can
// stand directly in a case row or a scope's constructor. A failed save throws; otherwise the test
// would go on and report a misleading load failure.
std::string WriteKeywordTable(const std::string& path, const std::vector<std::string>& utf8) {
  CMdbWriter w;
  CMdbTable& t = w.AddTable("KeyWords", {SMdbColumnDef::Text("KeyWord")});
  for (const std::string& k : utf8) t.AddRow({CMdbValue::Text(k)});
  std::string error;
  if (!w.Save(path, error)) throw std::runtime_error(error);
  return path;
}

TEST(KeywordLoadFromFile, Outcomes) {
  TempDirectory dir;
  struct Case {
    const char* what;
    std::string path;
    std::vector<std::string> keywords;  // ANSI
    std::vector<CapturedBox> boxes;
  } cases[] = {
      {"four-row example", WriteMdbFixture(MdbFixture::KeyWords, dir.path()), {"foo", "bar", "", ""}, {}},
      {"Long column", WriteMdbFixture(MdbFixture::LongKeyWord, dir.path()), {"1", "", "-7", "2147483647"}, {}},
      {"ideographic spaces and duplicates",
       WriteKeywordTable(dir.File("spaces.mdb"), {"\xE3\x80\x80赌博\xE3\x80\x80 ", "dup", "dup", "\t"}),
       {Ansi("\xE3\x80\x80赌博\xE3\x80\x80"), "dup", "dup", ""},
       {}},
      {"empty table", WriteMdbFixture(MdbFixture::EmptyKeyWords, dir.path()), {}, {}},
      {"a Chinese file name", WriteKeywordTable(dir.File("关键字.mdb"), {"x"}), {"x"}, {}},
      {"missing file", dir.File("absent.mdb"), {}, {kCannotConnect}},
      {"missing table", WriteMdbFixture(MdbFixture::NoKeyWordsTable, dir.path()), {}, {kNotCorrect}},
      {"missing column", WriteMdbFixture(MdbFixture::NoKeyWordColumn, dir.path()), {}, {kNotCorrect}},
      {"a directory", dir.path(), {}, {kCannotConnect}},
      // opened without its password, so refused as Jet refuses it
      {"a password-protected file", WriteLockedMdbFixture(dir.path(), u"pw"), {}, {kCannotConnect}},
  };
  // Each round builds its own capture and scope, so neither warnings nor keywords carry over from
  // the row before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMessageBoxCapture boxes;
    CKeywordDbScope db(c.path);
    EnsureKeywordsLoaded();
    EnsureKeywordsLoaded();  // once only: no second load, no second warning
    // The comparison covers order, blanks and duplicates. In the row with ideographic spaces, the
    // trailing ASCII space is trimmed but the ideographic ones stay, "dup" is kept twice, and the
    // lone tab becomes an empty keyword instead of being dropped.
    EXPECT_EQ(c.keywords, Loaded());
    EXPECT_EQ(c.boxes, boxes.Take());
  }
}

// ---- the loader ----------------------------------------------------------------

// The reader program and the time limit queries run with, for one case.
class CReaderSetting {
 public:
  // Both setters return the value they replace; keeping it here lets the destructor restore the
  // settings even when an assertion leaves the scope early.
  CReaderSetting(const std::string& program, int limitMs)
      : m_program(SetMdbReaderProgram(program)), m_limitMs(SetMdbQueryTimeLimit(limitMs)) {}
  ~CReaderSetting() {
    SetMdbReaderProgram(m_program);
    SetMdbQueryTimeLimit(m_limitMs);
  }

 private:
  std::string m_program;
  int m_limitMs;
};

// The stream is a temporary, so the script is flushed and closed at the end of its statement,
// before it is made executable and run.
std::string Script(const std::string& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  chmod(path.c_str(), 0755);
  return path;
}

// Reads the list out of the loader's own result, unlike Loaded, so these cases need no reset of
// the global list.
std::vector<std::string> Keywords(const SKeywordLoad& load) {
  std::vector<std::string> out;
  for (int i = 0; i < load.keywords.GetSize(); ++i) out.push_back(load.keywords[i].GetString());
  return out;
}

TEST(KeywordLoader, GivesTheListOrWhichFailureAndWhy) {
  TempDirectory dir;
  chmod(dir.path().c_str(), 0755);  // so that nobody meets the unreadable file's own mode
  const std::string good = WriteMdbFixture(MdbFixture::KeyWords, dir.path());
  const std::string unreadable = WriteKeywordTable(dir.File("unreadable.mdb"), {"x"});
  // The mode is taken away only after the table has been written, since the writer has to create
  // the file first.
  chmod(unreadable.c_str(), 0);
  const std::string text = dir.File("text.mdb");
  std::ofstream(text) << "not a database, though long enough to be read as the header of one";
  std::ifstream whole(good, std::ios::binary);
  // 6000 bytes are one full page of 4096 and 1904 bytes of the second, short of the 8192 that two
  // pages need. The expected cause below quotes this size, so the two must change together.
  std::string cut(6000, '\0');
  whole.read(&cut[0], 6000);
  std::ofstream(dir.File("cut.mdb"), std::ios::binary) << cut;
  mkdir(dir.File("folder.mdb").c_str(), 0755);
  // The directory "nowhere" is never created, which is what makes starting the program fail with
  // "No such file or directory".
  const std::string noReader = dir.File("nowhere/corvane-mdb-reader");
  const EKeywordLoadFailure connect = EKeywordLoadFailure::kCannotConnect, query = EKeywordLoadFailure::kCannotQuery;
  struct Case {
    const char* what;
    std::string path;
    EKeywordLoadFailure failure;
    std::string cause;
    // The defaults on this member and the next let most rows stop after the cause; only the rows
    // about the reader program itself override them.
    std::string reader = std::string();  // the one beside the test when empty
    int limitMs = 30000;
  } cases[] = {
      {"a missing file", dir.File("absent.mdb"), connect, "No such file or directory"},
      {"a file its mode keeps from the reader", unreadable, connect, "Permission denied"},
      {"a directory", dir.File("folder.mdb"), connect, "it is a directory"},
      {"not a database", text, connect, "it is not an Access (Jet 3 or Jet 4) database"},
      {"cut inside its second page", dir.File("cut.mdb"), connect,
       "it is truncated: 6000 bytes, less than its first two pages of 4096"},
      {"a database password", WriteLockedMdbFixture(dir.path(), u"pw"), connect,
       "it is protected by a database password"},
      {"no table KeyWords", WriteMdbFixture(MdbFixture::NoKeyWordsTable, dir.path()), query,
       "KeyWords is not a table in this database"},
      {"no column KeyWord", WriteMdbFixture(MdbFixture::NoKeyWordColumn, dir.path()), query, "Column KeyWord not found"},
      {"no reader program", good, query, "the reader program " + noReader + " cannot be started: No such file or directory",
       noReader},
      {"a reader that never answers", good, query, "the reader program gave no answer within 300 ms",
       Script(dir.File("sleeps"), "exec sleep 60"), 300},
      {"a reader killed by a signal", good, query,
       "the reader program was killed by signal 11 (Segmentation fault); the file may be damaged",
       Script(dir.File("crashes"), "kill -SEGV $$")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CReaderSetting reader(c.reader, c.limitMs);
    // Root ignores file modes, so in a run as root the unreadable file would load without this. It
    // is declared after the reader setting and so ends first.
    CFileAccessAsNobody asNobody;
    const SKeywordLoad load = LoadKeywordList(c.path);
    // Cast to int so that a mismatch prints as a number.
    EXPECT_EQ(static_cast<int>(c.failure), static_cast<int>(load.failure));
    EXPECT_EQ(c.cause, load.cause);
    EXPECT_EQ(std::vector<std::string>{}, Keywords(load));
  }

  // The loop's settings have been restored by now, so the same file that failed under the missing,
  // sleeping and crashing readers loads here, which shows that those failures came from the reader
  // and not from the file.
  const SKeywordLoad loaded = LoadKeywordList(good);
  EXPECT_TRUE(loaded.Loaded());
  EXPECT_EQ("", loaded.cause);
  EXPECT_EQ((std::vector<std::string>{"foo", "bar", "", ""}), Keywords(loaded));
}

// The store quotes the path in its connection string and the native backend
// reads it back: each file opens as itself, never as another.
TEST(KeywordLoadFromFile, PathsThatNeedQuotingOpenAsThemselves) {
  TempDirectory dir;
  // A directory whose name contains a separator and a key of the connection string. It must exist
  // before the loop writes other.mdb inside it.
  mkdir(dir.File("x;Data Source=").c_str(), 0700);
  WriteKeywordTable(dir.File("other.mdb"), {"the other file"});
  int file = 0;
  for (const std::string name : {"semi;colon.mdb", "x;Data Source=/other.mdb", "say \"hi\".mdb", "it's.mdb",
                                 "'quoted'.mdb", "trailing space.mdb ", "\"\";\"\".mdb"}) {
    SCOPED_TRACE(name);
    // Each file holds a single keyword of its own, "file 1", "file 2" and so on, so opening the
    // wrong one shows in the content and not just as a failure.
    const std::string keyword = "file " + std::to_string(++file);
    CMessageBoxCapture boxes;
    CKeywordDbScope db(WriteKeywordTable(dir.File(name), {keyword}));
    EnsureKeywordsLoaded();
    EXPECT_EQ(std::vector<std::string>{keyword}, Loaded());
    EXPECT_TRUE(boxes.Take().empty());
  }
}

TEST(KeywordLoadFromFile, ManyRows) {
  TempDirectory dir;
  CKeywordDbScope db(WriteMdbFixture(MdbFixture::ManyKeyWords, dir.path()));
  CMessageBoxCapture boxes;
  EnsureKeywordsLoaded();
  // ASSERT and not EXPECT, because the next line indexes the last element, which would be -1 on an
  // empty list.
  ASSERT_EQ(static_cast<int>(kManyKeyWordsRows), g_keywords.GetSize());
  EXPECT_EQ(Ansi(ManyKeyWordsKeyword(kManyKeyWordsRows - 1)), std::string(g_keywords[g_keywords.GetSize() - 1]));
  EXPECT_TRUE(boxes.Take().empty());
}

// ---- damaged files -------------------------------------------------------------

// Runs the load on bytes; the warning or the rows read are both fine, but
// nothing may hang, crash or print.
void LoadBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::vector<std::string>& keywords,
               std::vector<CapturedBox>& boxes) {
  // Truncation matters because the same path is reused: a shorter input would otherwise keep the
  // tail of a longer one before it.
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  CMessageBoxCapture capture;
  CKeywordDbScope db(path);
  EnsureKeywordsLoaded();
  // Both results are copied out before the scope's destructor clears the list and the capture
  // ends.
  keywords = Loaded();
  boxes = capture.Take();
}

// Stream-buffer iterators take the bytes as they are, whereas formatted reading would skip those
// that look like whitespace.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(KeywordLoadFromFile, DamagedFilesEndAsAWarningOrTheRowsReadSoFar) {
  TempDirectory dir;
  // Some thirty data pages of keywords.
  std::vector<std::string> all;
  for (int i = 0; i < 3000; ++i) all.push_back("keyword number " + std::to_string(i));
  std::vector<uint8_t> good = ReadFile(WriteKeywordTable(dir.File("good.mdb"), all));
  std::string path = dir.File("damaged.mdb");

  // Both streams stay captured until the end of the test. A failure message printed in between
  // lands in the capture too, so one failed check above can also make the stdout check fail.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  std::vector<std::string> keywords;
  std::vector<CapturedBox> boxes;

  LoadBytes(path, {}, keywords, boxes);  // zero bytes
  EXPECT_EQ(std::vector<CapturedBox>{kCannotConnect}, boxes);
  EXPECT_TRUE(keywords.empty());

  // Cut on and between page boundaries, also inside the table's data.
  for (size_t cut : {size_t(100), size_t(4096), size_t(3 * 4096), good.size() / 2, good.size() / 2 + 1000,
                     good.size() - 4096, good.size() - 1}) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    LoadBytes(path, std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)), keywords, boxes);
    // A cut header cannot be opened, fewer rows than the table holds is "not
    // correct"; a cut that loses no row (the zero-filled end of the last
    // page) reads everything.
    if (keywords.empty()) {
      // Cuts at 100 and 4096 leave no second page, so the file cannot be opened. From 12288 bytes
      // on it opens but rows are missing, which gives the other warning.
      EXPECT_EQ(std::vector<CapturedBox>{cut <= 4096 ? kCannotConnect : kNotCorrect}, boxes);
    } else {
      // A partial list is not accepted here: the result is either empty with a warning or all 3000
      // keywords without one.
      EXPECT_EQ(all, keywords);
      EXPECT_TRUE(boxes.empty());
    }
  }

  // Random bytes changed anywhere after the header.
  std::mt19937 random(20261222);
  std::vector<uint8_t> small = ReadFile(WriteMdbFixture(MdbFixture::AllTypes, dir.path()));
  for (int round = 0; round < 40; ++round) {
    // Even rounds damage the small file and odd ones the large, 20 each. The bytes are a fresh
    // copy, so damage does not pile up from round to round.
    std::vector<uint8_t> bytes = round % 2 ? good : small;
    // The offset runs from 4096 to the last byte, which leaves the first page intact, so the
    // damage reaches the code that reads beyond the header.
    for (int i = 0; i < 10; ++i) bytes[4096 + random() % (bytes.size() - 4096)] = static_cast<uint8_t>(random());
    LoadBytes(path, bytes, keywords, boxes);
    EXPECT_LE(boxes.size(), 1u);
    // A warning and a non-empty list must not come together.
    EXPECT_TRUE(boxes.empty() || keywords.empty());
  }
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
}

// Counts the connection objects made, passing creation on to the real class.
class CCountingConnectionFactory : public IClassFactory {
 public:
  // Atomic because, if the load were not shared, several threads could create connections at the
  // same moment.
  std::atomic<int> created{0};
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override {
    *ppv = this;
    return S_OK;
  }
  // The counts are constants because the factory lives on the test's stack and is not freed by
  // Release. It must therefore be revoked before it goes out of scope.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    ++created;
    // Creation goes by class identifier and not by the name "ADODB.Connection", which the test has
    // bound to this factory; going by name would lead back here.
    const CLSID real = {0x00000514, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
    return CoCreateInstance(real, outer, CLSCTX_INPROC_SERVER, riid, ppv);
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

TEST(KeywordLoadFromFile, SixteenThreadsShareOneLoad) {
  TempDirectory dir;
  CKeywordDbScope db(WriteMdbFixture(MdbFixture::ManyKeyWords, dir.path()));
  CMessageBoxCapture boxes;
  CCountingConnectionFactory counter;
  const CLSID counting = {0xC0C0C0C0, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  DWORD cookie = CoInstallClass(u"ADODB.Connection", counting, &counter);

  std::atomic<int> ready{0};
  // Each thread writes only its own element, so no lock is needed, and -1 marks a thread that
  // stored nothing.
  std::vector<int> sizes(16, -1);
  std::vector<std::string> lasts(16);
  std::vector<std::thread> threads;
  for (int t = 0; t < 16; ++t) {
    // The index is captured by value because the loop goes on changing it; the rest may be
    // captured by reference since the threads are joined before those variables go away.
    threads.emplace_back([&, t] {
      // The count and the wait on the next line hold every thread until all 16 have started, so
      // that they enter the load together and not one after another.
      ++ready;
      while (ready.load() < 16) std::this_thread::yield();
      EnsureKeywordsLoaded();
      // Read straight after the call returns: a thread let through before the load had finished
      // would see too few rows.
      sizes[t] = g_keywords.GetSize();
      lasts[t] = g_keywords[g_keywords.GetSize() - 1].GetString();
    });
  }
  // Joining comes before the revocation, since a running thread may still need the factory, and
  // before the results are read.
  for (std::thread& t : threads) t.join();
  CoRevokeClass(cookie);

  EXPECT_EQ(1, counter.created.load());
  for (int t = 0; t < 16; ++t) {
    EXPECT_EQ(static_cast<int>(kManyKeyWordsRows), sizes[t]) << t;
    EXPECT_EQ(Ansi(ManyKeyWordsKeyword(kManyKeyWordsRows - 1)), lasts[t]) << t;
  }
  EXPECT_TRUE(boxes.Take().empty());
}

}  // namespace
