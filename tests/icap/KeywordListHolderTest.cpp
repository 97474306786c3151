/*
 * Checks that CKeywordListHolder swaps in a new keyword list as a whole and leaves lists already
 * handed out untouched. The tests point CORVANE_KEYWORDS_DB at a database, call Load and read the
 * list through Current, a shared pointer that keeps its list alive after a later load replaces it.
 * A failed load leaves the current list in place and records a reason. UseDatabase must come
 * before Load, since the path is taken from the environment.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "KeywordListHolder.h"
#include "MdbFixtures.h"

namespace {

// The store reads the database named by the environment, as the service
// sets it from its directive.
class KeywordListHolderTest : public ::testing::Test {
 protected:
  void UseDatabase(const std::string& path) { setenv("CORVANE_KEYWORDS_DB", path.c_str(), 1); }
  // The variable belongs to the whole process, so it is removed before another test runs.
  void TearDown() override { unsetenv("CORVANE_KEYWORDS_DB"); }

  TempDirectory m_dir;
  CKeywordListHolder m_holder;
};

TEST_F(KeywordListHolderTest, ARequestKeepsItsListAcrossAReload) {
  UseDatabase(WriteMdbFixture(MdbFixture::KeyWords, m_dir.path()));
  std::string reason;
  ASSERT_TRUE(m_holder.Load(reason)) << reason;
  const std::shared_ptr<const CKeywordSet> first = m_holder.Current();
  ASSERT_NE(nullptr, first);
  const int firstSize = first->Size();
  const std::string firstDigest = first->Digest();

  UseDatabase(WriteMdbFixture(MdbFixture::ChineseKeyWords, m_dir.path()));
  ASSERT_TRUE(m_holder.Load(reason)) << reason;
  const std::shared_ptr<const CKeywordSet> second = m_holder.Current();
  EXPECT_NE(first, second);
  EXPECT_NE(firstDigest, second->Digest()) << "the ISTag follows the list";
  EXPECT_EQ(firstSize, first->Size()) << "the list a request holds does not change under it";
  EXPECT_EQ(firstDigest, first->Digest());
}

TEST_F(KeywordListHolderTest, AFailedLoadKeepsTheListAndSaysWhy) {
  UseDatabase(WriteMdbFixture(MdbFixture::KeyWords, m_dir.path()));
  std::string reason;
  ASSERT_TRUE(m_holder.Load(reason)) << reason;
  const std::shared_ptr<const CKeywordSet> loaded = m_holder.Current();

  const std::string broken[] = {WriteMdbFixture(MdbFixture::NoKeyWordsTable, m_dir.path()),
                                m_dir.File("absent.mdb")};
  for (const std::string& path : broken) {
    UseDatabase(path);
    // Emptied so that the previous round's text cannot satisfy the checks below.
    reason.clear();
    EXPECT_FALSE(m_holder.Load(reason)) << path;
    EXPECT_NE(std::string::npos, reason.find(path)) << "the reason names the database: " << reason;
    // Compared as pointers: the very same list object stays current, not an equal copy.
    EXPECT_EQ(loaded, m_holder.Current());
    EXPECT_EQ(reason, m_holder.LastFailure());
  }
}

TEST_F(KeywordListHolderTest, NoListUntilALoadSucceeds) {
  UseDatabase(m_dir.File("absent.mdb"));
  std::string reason;
  EXPECT_FALSE(m_holder.Load(reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(nullptr, m_holder.Current());
  // An empty table is a list, with nothing to find.
  UseDatabase(WriteMdbFixture(MdbFixture::EmptyKeyWords, m_dir.path()));
  ASSERT_TRUE(m_holder.Load(reason)) << reason;
  EXPECT_EQ(0, m_holder.Current()->Size());
}

TEST_F(KeywordListHolderTest, RequestsReadWhileAReloadSwaps) {
  const std::string lists[] = {WriteMdbFixture(MdbFixture::KeyWords, m_dir.path()),
                               WriteMdbFixture(MdbFixture::ChineseKeyWords, m_dir.path())};
  UseDatabase(lists[0]);
  std::string reason;
  ASSERT_TRUE(m_holder.Load(reason)) << reason;
  std::atomic<bool> stop{false};
  std::atomic<int> scans{0};
  std::vector<std::thread> requests;
  for (int t = 0; t < 4; ++t) {
    requests.emplace_back([&] {
      while (!stop.load()) {
        // The local shared pointer holds the list for the whole scan, even when a reload replaces
        // it meanwhile.
        const std::shared_ptr<const CKeywordSet> list = m_holder.Current();
        // Either list may be current here, so the scan's result is not tied to a keyword; 21 is
        // the length of the text.
        if (list == nullptr || list->Matcher(ECharset::kGbk).FindFirst("a page with bar in it", 21) < -1) break;
        scans.fetch_add(1);
      }
    });
  }
  for (int i = 1; i <= 6; ++i) {
    // i % 2 starts with the second list and alternates, so each load brings in a different list
    // from the one before.
    UseDatabase(lists[i % 2]);
    EXPECT_TRUE(m_holder.Load(reason)) << reason;
  }
  stop.store(true);
  for (std::thread& t : requests) t.join();
  EXPECT_GT(scans.load(), 0);
}

}  // namespace
