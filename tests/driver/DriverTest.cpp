// corvane-filter as a user runs it: real files, a real keyword database, the
// bytes it writes and its exit status.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BlockPage.h"
#include "MdbFixtures.h"

namespace {

struct ProgramRun {
  int status;
  std::string out;
  std::string err;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class Driver : public ::testing::Test {
 protected:
  Driver() {
    m_keywords = m_dir.File("keywords.txt");
    WriteFile(m_keywords, "\xE8\xB5\x8C\xE5\x8D\x9A\ncasino\n");  // 赌博, casino
  }

  ProgramRun Filter(const std::vector<std::string>& args) {
    std::string command = Quote(CORVANE_FILTER_PROGRAM);
    for (const std::string& a : args) command += " " + Quote(a);
    const std::string out = m_dir.File("stdout"), err = m_dir.File("stderr");
    command += " >" + Quote(out) + " 2>" + Quote(err) + " </dev/null";
    int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
  }

  std::string Page(const std::string& name, const std::string& bytes) {
    const std::string path = m_dir.File(name);
    WriteFile(path, bytes);
    return path;
  }

  TempDirectory m_dir;
  std::string m_keywords;
};

const std::string kGbkKeyword = "\xB6\xC4\xB2\xA9";  // 赌博 in GB2312

std::string Blocked(const std::string& keyword) {
  return std::string(BuildBlockPage(keyword.c_str()).GetString());
}

TEST_F(Driver, CleanPagePassesFramedBySpaces) {
  ProgramRun r = Filter({"--keywords", m_keywords, Page("clean.html", "<p>clean</p>")});
  EXPECT_EQ(0, r.status) << r.err;
  EXPECT_EQ(" <p>clean</p> ", r.out);
}

TEST_F(Driver, KeywordPageIsBlockedAndExplained) {
  ProgramRun r = Filter({"--explain", "--keywords", m_keywords,
                  Page("news.html", "<p>\xCD\xF8\xC2\xE7" + kGbkKeyword + "</p>")});
  EXPECT_EQ(1, r.status) << r.err;
  EXPECT_EQ(" " + Blocked(kGbkKeyword) + " ", r.out);  // hit and end in one read
  EXPECT_NE(std::string::npos, r.err.find("blocked by \"\xE8\xB5\x8C\xE5\x8D\x9A\" in chunk 1"))
      << r.err;
}

TEST_F(Driver, ReadShapesChangeOnlyWhereTheBlockPageEnds) {
  std::string page = std::string(3000, 'a') + "casino";
  const std::string path = Page("late.html", page);
  // The hit is in the last chunk; the end comes with it unless told otherwise.
  ProgramRun together = Filter({"--keywords", m_keywords, path});
  ProgramRun separately = Filter({"--keywords", m_keywords, "--end-separately", path});
  const std::string expected = " " + std::string(2048, 'a') + Blocked("casino");
  EXPECT_EQ(expected + " ", together.out);
  EXPECT_EQ(expected, separately.out);
  EXPECT_EQ(1, separately.status);
}

TEST_F(Driver, ExplainNamesTheChunkOfTheHit) {
  const std::string path = Page("mid.html", std::string(2048, 'a') + "casino" + std::string(5000, 'b'));
  ProgramRun r = Filter({"--explain", "--keywords", m_keywords, path});
  EXPECT_EQ(1, r.status);
  EXPECT_EQ(" " + std::string(2048, 'a') + Blocked("casino"), r.out);
  EXPECT_NE(std::string::npos, r.err.find("blocked by \"casino\" in chunk 2")) << r.err;
}

// Odd source reads split code units; a 1-byte first read would hide the mark.
TEST_F(Driver, WidePageArrivesNarrowWhateverTheReadSizes) {
  const std::string path = CORVANE_SAMPLES_DIR "/utf16-marked.html";
  ProgramRun normal = Filter({"--explain", "--db", CORVANE_SAMPLE_DB, path});
  ProgramRun tiny = Filter({"--db", CORVANE_SAMPLE_DB, "--source-read", "7", "--consumer-read", "1", path});
  EXPECT_EQ(0, normal.status) << normal.err;
  EXPECT_EQ(normal.out, tiny.out);
  ASSERT_GT(normal.out.size(), 2u);
  EXPECT_EQ(" <html>", normal.out.substr(0, 7));
  EXPECT_EQ(std::string::npos, normal.out.find('\0'));
  EXPECT_NE(std::string::npos, normal.err.find("encoding: UTF-16LE, marked")) << normal.err;
}

TEST_F(Driver, SeveralFilesIntoADirectoryWithASummary) {
  const std::string out = m_dir.File("out");
  ASSERT_EQ(0, std::system(("mkdir " + Quote(out)).c_str()));
  ProgramRun r = Filter({"--keywords", m_keywords, "--out", out, Page("a.html", "fine"),
                  Page("b.html", "casino"), Page("c.html", "")});
  EXPECT_EQ(1, r.status) << r.err;
  EXPECT_EQ("", r.out);
  EXPECT_EQ(" fine ", ReadFile(out + "/a.html"));
  EXPECT_EQ(" " + Blocked("casino") + " ", ReadFile(out + "/b.html"));
  EXPECT_EQ(" ", ReadFile(out + "/c.html"));  // an empty page: the trailing space
  EXPECT_NE(std::string::npos, r.err.find("2 passed, 1 blocked")) << r.err;
}

TEST_F(Driver, ErrorsExitWithTwoAndSayWhy) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* message;
  };
  const std::string page = Page("p.html", "x");
  const Case cases[] = {
      {"no database", {"--db", m_dir.File("missing.mdb"), page}, "no keyword database"},
      {"unreadable input", {"--keywords", m_keywords, m_dir.File("absent.html")}, "cannot open"},
      {"unknown option", {"--frobnicate", page}, "unknown option"},
      {"bad read size", {"--source-read", "0", page}, "byte count"},
      {"bad keyword list", {"--keywords", Page("bad.txt", "ok\n\xFF\n"), page}, "bad.txt:2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun r = Filter(c.args);
    EXPECT_EQ(2, r.status);
    EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
  }
}

// The list reader corvane-keywords shares: a list that cannot be read is an
// error, and the temporary database goes with it.
TEST_F(Driver, AKeywordListThatCannotBeReadLeavesNoTemporaryDatabase) {
  TempDirectory temporary;
  setenv("TMPDIR", temporary.path().c_str(), 1);
  const std::string page = Page("p.html", "x");
  for (const std::string& list : {m_dir.path(), std::string("/proc/self/mem")}) {
    SCOPED_TRACE(list);
    ProgramRun r = Filter({"--keywords", list, page});
    EXPECT_EQ(2, r.status);
    EXPECT_NE(std::string::npos, r.err.find("cannot read " + list + ": ")) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
  }
  unsetenv("TMPDIR");
}

}  // namespace
