/*
 * Loads keyword databases into a holder and checks which list is in force afterwards. Load reads a
 * database and puts its list in force in one go, while Read and PutInForce do the two steps apart;
 * Current hands out a shared pointer, so a list outlives its replacement while a request holds it.
 * A failed load leaves the current list alone and gives a reason, also kept as LastFailure. The
 * last test swaps lists while four threads scan.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "KeywordListHolder.h"
#include "MdbFixtures.h"
#include "MdbQuery.h"
#include "support/Unprivileged.h"

namespace {

// The holder loads the database it is given, as the service gives it the
// one its directive names.
class KeywordListHolderTest : public ::testing::Test {
 protected:
  void UseDatabase(const std::string& path) { m_database = path; }
  bool Load(std::string& reason, bool allowEmpty = false) { return m_holder.Load(m_database, reason, allowEmpty); }

  TempDirectory m_dir;
  CKeywordListHolder m_holder;
  std::string m_database;
};

TEST_F(KeywordListHolderTest, ARequestKeepsItsListAcrossAReload) {
  UseDatabase(WriteMdbFixture(MdbFixture::KeyWords, m_dir.path()));
  std::string reason;
  ASSERT_TRUE(Load(reason)) << reason;
  const std::shared_ptr<const CKeywordSet> first = m_holder.Current();
  ASSERT_NE(nullptr, first);
  // Size and digest are copied before the reload, so that a change made in place to the first list
  // would show in the comparison below.
  const int firstSize = first->Size();
  const std::string firstDigest = first->Digest();

  UseDatabase(WriteMdbFixture(MdbFixture::ChineseKeyWords, m_dir.path()));
  ASSERT_TRUE(Load(reason)) << reason;
  const std::shared_ptr<const CKeywordSet> second = m_holder.Current();
  EXPECT_NE(first, second);
  EXPECT_NE(firstDigest, second->Digest()) << "the ISTag follows the list";
  EXPECT_EQ(firstSize, first->Size()) << "the list a request holds does not change under it";
  EXPECT_EQ(firstDigest, first->Digest());
}

TEST_F(KeywordListHolderTest, AListReadAsideIsInForceOnlyOncePut) {
  UseDatabase(WriteMdbFixture(MdbFixture::KeyWords, m_dir.path()));
  std::string reason;
  ASSERT_TRUE(Load(reason)) << reason;
  const std::shared_ptr<const CKeywordSet> before = m_holder.Current();
  UseDatabase(WriteMdbFixture(MdbFixture::ChineseKeyWords, m_dir.path()));
  // Read returns the new list without touching the one in force, so a caller can still drop it.
  std::shared_ptr<const CKeywordSet> read = m_holder.Read(m_database, false, reason);
  ASSERT_NE(nullptr, read) << reason;
  EXPECT_EQ(before, m_holder.Current());
  m_holder.PutInForce(read);
  EXPECT_EQ(read, m_holder.Current());
}

TEST_F(KeywordListHolderTest, AFailedLoadKeepsTheListAndSaysWhy) {
  UseDatabase(WriteMdbFixture(MdbFixture::KeyWords, m_dir.path()));
  std::string reason;
  ASSERT_TRUE(Load(reason)) << reason;
  const std::shared_ptr<const CKeywordSet> loaded = m_holder.Current();

  const struct {
    std::string path;
    std::string says;
  } broken[] = {
      {WriteMdbFixture(MdbFixture::NoKeyWordsTable, m_dir.path()), "关键字数据库不正确！"},
      {m_dir.File("absent.mdb"), "关键字数据库无法连接！"},
      // A table without a row: a half-written file, or the wrong one.
      {WriteMdbFixture(MdbFixture::EmptyKeyWords, m_dir.path()), "holds no keywords"},
  };
  for (const auto& database : broken) {
    UseDatabase(database.path);
    // Emptied for each database, so that a reason left from the one before cannot satisfy the
    // checks.
    reason.clear();
    EXPECT_FALSE(Load(reason)) << database.path;
    EXPECT_NE(std::string::npos, reason.find(database.path)) << "the reason names the database: " << reason;
    EXPECT_NE(std::string::npos, reason.find(database.says)) << reason;
    // The pointers are compared, not the contents: the very same list must still be in force, not
    // an equal copy read again.
    EXPECT_EQ(loaded, m_holder.Current());
    EXPECT_EQ(reason, m_holder.LastFailure());
  }
}

// What the log and the block page say: the filter's warning, the database
// and the cause.
TEST_F(KeywordListHolderTest, AFailedLoadNamesTheCause) {
  chmod(m_dir.path().c_str(), 0755);  // so that nobody meets the unreadable file's own mode
  const std::string good = WriteMdbFixture(MdbFixture::KeyWords, m_dir.path());
  const std::string unreadable = m_dir.File("unreadable.mdb");
  // The unnamed stream closes at the end of the statement, so the text is on disk before the next
  // line takes the file's permissions away.
  std::ofstream(unreadable) << "never read";
  chmod(unreadable.c_str(), 0);
  const std::string text = m_dir.File("text.mdb");
  std::ofstream(text) << "not a database, though long enough to be read as the header of one";
  const std::string noReader = m_dir.File("nowhere/corvane-mdb-reader");
  const std::string cannotConnect = "关键字数据库无法连接！", notCorrect = "关键字数据库不正确！";
  const struct {
    const char* what;
    std::string path;
    std::string reader;
    std::string reason;
  } cases[] = {
      {"a missing file", m_dir.File("absent.mdb"), "",
       cannotConnect + " (" + m_dir.File("absent.mdb") + ": No such file or directory)"},
      {"a file its mode keeps from c-icap's user", unreadable, "", cannotConnect + " (" + unreadable + ": Permission denied)"},
      {"no reader program", good, noReader,
       notCorrect + " (" + good + ": the reader program " + noReader + " cannot be started: No such file or directory)"},
      {"not a database", text, "", cannotConnect + " (" + text + ": it is not an Access (Jet 3 or Jet 4) database)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The setter hands back the reader program it replaces. It is a setting outside this fixture,
    // so it is put back below before the check, and a failed row cannot spoil the next.
    const std::string replaced = SetMdbReaderProgram(c.reader);
    std::string reason;
    {
      // Mode 0 does not stop a process that runs as root, which would turn the expected
      // "Permission denied" into another failure. The block ends this object's life before the
      // reader program is put back.
      CFileAccessAsNobody asNobody;
      EXPECT_EQ(nullptr, m_holder.Read(c.path, false, reason));
    }
    SetMdbReaderProgram(replaced);
    EXPECT_EQ(c.reason, reason);
  }
}

TEST_F(KeywordListHolderTest, NoListUntilALoadSucceeds) {
  UseDatabase(m_dir.File("absent.mdb"));
  std::string reason;
  EXPECT_FALSE(Load(reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(nullptr, m_holder.Current());
  // A table without a row is no list either...
  const std::string empty = WriteMdbFixture(MdbFixture::EmptyKeyWords, m_dir.path());
  UseDatabase(empty);
  EXPECT_FALSE(Load(reason));
  // The whole sentence is compared here, as an empty table has its own wording without the
  // filter's warning.
  EXPECT_EQ("the keyword database " + empty + " holds no keywords", reason);
  EXPECT_EQ(nullptr, m_holder.Current());
  // ... unless the administrator asks for one: a list with nothing to find.
  ASSERT_TRUE(Load(reason, true)) << reason;
  EXPECT_EQ(0, m_holder.Current()->Size());
  // A load that succeeds also clears the failure left by the one before it.
  EXPECT_EQ("", m_holder.LastFailure());
}

TEST_F(KeywordListHolderTest, RequestsReadWhileAReloadSwaps) {
  const std::string lists[] = {WriteMdbFixture(MdbFixture::KeyWords, m_dir.path()),
                               WriteMdbFixture(MdbFixture::ChineseKeyWords, m_dir.path())};
  UseDatabase(lists[0]);
  std::string reason;
  ASSERT_TRUE(Load(reason)) << reason;
  std::atomic<bool> stop{false};
  std::atomic<int> scans{0};
  std::vector<std::thread> requests;
  for (int t = 0; t < 4; ++t) {
    requests.emplace_back([&] {
      while (!stop.load()) {
        const std::shared_ptr<const CKeywordSet> list = m_holder.Current();
        // The text is 21 bytes long. A null list or a result below -1 ends the thread; other
        // results count as a scan.
        if (list == nullptr || list->Matcher(ECharset::kGbk).FindFirst("a page with bar in it", 21) < -1) break;
        scans.fetch_add(1);
      }
    });
  }
  for (int i = 1; i <= 6; ++i) {
    // Starts with the other list than the one loaded above, then alternates, so each of the six
    // loads really changes the list.
    UseDatabase(lists[i % 2]);
    // EXPECT and not ASSERT: returning here would destroy threads that are still joinable, which
    // ends the program.
    EXPECT_TRUE(Load(reason)) << reason;
  }
  stop.store(true);
  // The threads use stop, scans and the holder by reference, so they must be finished before the
  // test returns.
  for (std::thread& t : requests) t.join();
  EXPECT_GT(scans.load(), 0);
}

}  // namespace
