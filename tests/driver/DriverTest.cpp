// corvane-filter as a user runs it: real files, a real keyword database, the
// bytes it writes and its exit status.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "BlockPage.h"
#include "MdbFixtures.h"
#include "support/Unprivileged.h"

namespace {

struct ProgramRun {
  int status;
  std::string out;
  std::string err;
};

// A file that cannot be opened reads as an empty string, so a comparison with "" does not tell a
// missing file from an empty one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are in the file before a
  // driver is started on it.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Single quotes keep the shell from expanding anything inside. A quote in the argument closes the
// string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class Driver : public ::testing::Test {
 protected:
  Driver() {
    m_keywords = m_dir.File("keywords.txt");
    // The list is UTF-8 with one keyword to a line, while the test pages carry the Chinese keyword
    // in GB2312, so a hit also shows that the list was converted.
    WriteFile(m_keywords, "\xE8\xB5\x8C\xE5\x8D\x9A\ncasino\n");  // 赌博, casino
  }

  // Standard input is empty here, so a driver that reads it by mistake meets the end at once
  // instead of waiting on the terminal.
  ProgramRun Filter(const std::vector<std::string>& args) { return Shell("", args, "</dev/null"); }

  // Runs the driver after the shell commands in setup, with standard input
  // redirected as in input; standard output goes to a file unless output
  // redirects it.
  ProgramRun Shell(const std::string& setup, const std::vector<std::string>& args,
                   const std::string& input, const std::string& output = "") {
    std::string command = setup + Quote(m_program);
    for (const std::string& a : args) command += " " + Quote(a);
    const std::string out = m_dir.File("stdout"), err = m_dir.File("stderr");
    WriteFile(out, "");
    command += (output.empty() ? " >" + Quote(out) : " " + output) + " 2>" + Quote(err) + " " + input;
    int raw = std::system(("{ " + command + "; }").c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
  }

  // The name may contain a directory, as in a/x.html, but that directory must exist already:
  // opening the file does not create it.
  std::string Page(const std::string& name, const std::string& bytes) {
    const std::string path = m_dir.File(name);
    WriteFile(path, bytes);
    return path;
  }

  TempDirectory m_dir;
  std::string m_keywords;
  std::string m_program = CORVANE_FILTER_PROGRAM;
};

const std::string kGbkKeyword = "\xB6\xC4\xB2\xA9";  // 赌博 in GB2312

std::string Blocked(const std::string& keyword) {
  return std::string(CBlockPage(keyword.c_str()).Page().GetString());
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
  // The explanation gives the keyword in UTF-8, though the page and the block page hold it as
  // GB2312 bytes.
  EXPECT_NE(std::string::npos, r.err.find("blocked by \"\xE8\xB5\x8C\xE5\x8D\x9A\" in chunk 1"))
      << r.err;
}

TEST_F(Driver, ReadShapesChangeOnlyWhereTheBlockPageEnds) {
  // 3006 bytes make one chunk of 2048, which passes, and a second of 958 with the hit, which the
  // block page replaces. Only when the end arrives in the same read as the hit does the trailing
  // space follow.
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
  // The page is 7054 bytes, and the keyword opens the second chunk of 2048. The block page takes
  // the place of that chunk and of everything after it, and since the end was not in that read, no
  // trailing space follows.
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
  // An ASCII character in UTF-16LE has a zero high byte, so a NUL in the output would mean that a
  // unit passed through unconverted.
  EXPECT_EQ(std::string::npos, normal.out.find('\0'));
  EXPECT_NE(std::string::npos, normal.err.find("encoding: UTF-16LE, marked")) << normal.err;
}

TEST_F(Driver, SeveralFilesIntoADirectoryWithASummary) {
  const std::string out = m_dir.File("out");
  ASSERT_EQ(0, std::system(("mkdir " + Quote(out)).c_str()));
  ProgramRun r = Filter({"--keywords", m_keywords, "--out", out, Page("a.html", "fine"),
                  Page("b.html", "casino"), Page("c.html", "")});
  // One blocked page is enough for status 1, even though the other two passed.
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
  // Each case must fail with status 2 and its own message. In the last one, the byte 0xFF, which
  // cannot occur in UTF-8, stands on the second line of the list, hence bad.txt:2.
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

TEST_F(Driver, InputThatCannotBeReadIsAnErrorWithItsCause) {
  struct Case {
    const char* what;
    std::string file;
    const char* input;
    std::string message;
  };
  // These inputs get past opening and fail at the read. Linux lets a directory be opened for
  // reading but refuses to read it, /proc/self/mem has nothing mapped at offset 0, and <&- starts
  // the driver with descriptor 0 closed.
  const Case cases[] = {
      {"a directory", m_dir.path(), "</dev/null", "cannot read " + m_dir.path() + ": Is a directory"},
      {"a read that fails", "/proc/self/mem", "</dev/null",
       "cannot read /proc/self/mem: Input/output error"},
      {"a closed standard input", "-", "<&-", "cannot read standard input: Bad file descriptor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramRun r = Shell("", {"--keywords", m_keywords, c.file}, c.input);
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
  }
  // The other inputs are still filtered, and the summary counts the failure.
  ProgramRun r = Filter({"--keywords", m_keywords, m_dir.path(), Page("ok.html", "ok")});
  // An input that failed outweighs the page that passed: the status is 2, though the good page was
  // still written.
  EXPECT_EQ(2, r.status);
  EXPECT_EQ(" ok ", r.out);
  EXPECT_NE(std::string::npos, r.err.find("1 passed, 0 blocked, 1 failed")) << r.err;
}

// The library would pass every page; the driver loads the list first, names
// the database, the filter's warning and the cause, and stops before any
// output.
TEST_F(Driver, AKeywordDatabaseThatDidNotLoadIsAnError) {
  const std::string sample = ReadFile(CORVANE_SAMPLE_DB);
  ASSERT_GT(sample.size(), 8192u);
  chmod(m_dir.path().c_str(), 0755);  // so that nobody meets the unreadable file's own mode
  const std::string unreadable = Page("unreadable.mdb", sample);
  chmod(unreadable.c_str(), 0);
  // A copy of the program in a folder without the reader program beside it;
  // its library it finds as before.
  std::filesystem::create_directories(m_dir.File("bin"));
  std::filesystem::copy_file(CORVANE_FILTER_PROGRAM, m_dir.File("bin/corvane-filter"));
  const std::string cannotConnect = "\xE5\x85\xB3\xE9\x94\xAE\xE5\xAD\x97\xE6\x95\xB0\xE6\x8D\xAE\xE5\xBA\x93"
                                    "\xE6\x97\xA0\xE6\xB3\x95\xE8\xBF\x9E\xE6\x8E\xA5\xEF\xBC\x81";  // 关键字数据库无法连接！
  const std::string notCorrect = "\xE5\x85\xB3\xE9\x94\xAE\xE5\xAD\x97\xE6\x95\xB0\xE6\x8D\xAE\xE5\xBA\x93"
                                 "\xE4\xB8\x8D\xE6\xAD\xA3\xE7\xA1\xAE\xEF\xBC\x81";  // 关键字数据库不正确！
  struct Case {
    const char* what;
    std::string db;
    std::string warning;
    std::string cause;
    std::string setup = std::string();
    std::string program = CORVANE_FILTER_PROGRAM;
  };
  const Case cases[] = {
      {"a missing file", m_dir.File("absent.mdb"), cannotConnect, "No such file or directory"},
      {"a file its mode keeps from the user", unreadable, cannotConnect, "Permission denied", AsNobody()},
      {"not a database", Page("text.mdb", "<html>casino</html>"), cannotConnect,
       "it is not an Access (Jet 3 or Jet 4) database"},
      {"truncated", Page("cut.mdb", sample.substr(0, 6000)), cannotConnect,
       "it is truncated: 6000 bytes, less than its first two pages of 4096"},
      {"no keyword table", WriteMdbFixture(MdbFixture::NoKeyWordsTable, m_dir.path()), notCorrect,
       "KeyWords is not a table in this database"},
      {"no reader program", CORVANE_SAMPLE_DB, notCorrect,
       "the reader program " + m_dir.File("bin/corvane-mdb-reader") + " cannot be started: No such file or directory",
       "", m_dir.File("bin/corvane-filter")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_program = c.program;
    ProgramRun r = Shell(c.setup, {"--db", c.db, Page("p.html", "casino")}, "</dev/null");
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_NE(std::string::npos, r.err.find("corvane-filter: cannot load the keyword database " + c.db + ": " +
                                            c.warning + " (" + c.cause + ")"))
        << r.err;
  }
}

TEST_F(Driver, OutRefusesResultsThatWouldOverwriteEachOtherOrTheirInput) {
  const std::string out = m_dir.File("out");
  std::filesystem::create_directories(out);
  std::filesystem::create_directories(m_dir.File("a"));
  std::filesystem::create_directories(m_dir.File("b"));
  // Both files would become out/x.html, since results are named by the last part of the input path
  // alone.
  const std::string a = Page("a/x.html", "one"), b = Page("b/x.html", "two");
  ProgramRun twice = Filter({"--keywords", m_keywords, "--out", out, a, b});
  EXPECT_EQ(2, twice.status);
  EXPECT_NE(std::string::npos,
            twice.err.find(a + " and " + b + " would both be written to " + out + "/x.html"))
      << twice.err;
  // The clash is found before the first result is written, so not even the page that came first
  // leaves a file.
  EXPECT_TRUE(std::filesystem::is_empty(out));

  // With the input's own directory as the target, the result's path is the input itself.
  ProgramRun self = Filter({"--keywords", m_keywords, "--out", m_dir.File("a"), a});
  EXPECT_EQ(2, self.status);
  EXPECT_NE(std::string::npos, self.err.find("would replace it")) << self.err;
  EXPECT_EQ("one", ReadFile(a));
}

TEST_F(Driver, AFailedWriteNamesItsCauseAndLeavesNoPartialResult) {
  const std::string out = m_dir.File("out");
  std::filesystem::create_directories(out);
  // An earlier result under the same name shows whether a failed run damages what was there
  // before.
  WriteFile(out + "/big.html", "the result of an earlier run");
  // Far larger than the file size limit set below. Going over that limit normally kills the
  // process with SIGXFSZ; ignored in the shell, the signal stays ignored in the driver, whose
  // write then fails with an error it can report.
  const std::string page = Page("big.html", std::string(300000, 'a'));
  // Files of at most 8 blocks of 512 bytes: the result's writes fail part way.
  ProgramRun r = Shell("trap '' XFSZ; ulimit -f 8; ", {"--db", CORVANE_SAMPLE_DB, "--out", out, page},
                       "</dev/null");
  EXPECT_EQ(2, r.status);
  EXPECT_NE(std::string::npos, r.err.find("cannot write " + out + "/big.html: File too large"))
      << r.err;
  EXPECT_EQ("the result of an earlier run", ReadFile(out + "/big.html"));
  // Only the earlier result may remain; a second file would be a leftover of the failed write.
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(out)) files += entry.is_regular_file();
  EXPECT_EQ(1u, files) << "a temporary file was left behind";

  // Writes to /dev/full fail with "no space left", which tests the same report for standard
  // output.
  ProgramRun full = Shell("", {"--db", CORVANE_SAMPLE_DB, page}, "</dev/null", ">/dev/full");
  EXPECT_EQ(2, full.status);
  EXPECT_NE(std::string::npos, full.err.find("cannot write standard output: No space left on device"))
      << full.err;
}

// The first chunks come out while the input is still open: a driver that read
// all its input first would never answer here.
TEST_F(Driver, WritesWhatItHasFilteredBeforeTheInputEnds) {
  int in[2], out[2];
  ASSERT_EQ(0, pipe(in));
  ASSERT_EQ(0, pipe(out));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    // The child must drop its copy of in[1] as well: while it held a write end of its own input,
    // it would never see that input end.
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    execl(CORVANE_FILTER_PROGRAM, CORVANE_FILTER_PROGRAM, "--db", CORVANE_SAMPLE_DB, "-",
          static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit skips the exit handlers and buffered output copied from
    // the test process, and 127 fails the status check below.
    _exit(127);
  }
  close(in[0]);
  // With this write end still open here, the last read loop would wait forever, since a pipe ends
  // only when its last writer closes.
  close(out[1]);
  // Small enough for a Linux pipe of the default size to take whole, so the write does not block,
  // yet it holds four full chunks of 2048 bytes for the driver to answer.
  const std::string first(10000, 'a');
  ASSERT_EQ(static_cast<ssize_t>(first.size()), write(in[1], first.data(), first.size()));
  std::string received;
  char buffer[65536];
  pollfd ready = {out[0], POLLIN, 0};
  // Waits up to 30 seconds for each piece. A driver that stays silent makes poll return 0, which
  // ends the loop and fails the check below instead of hanging the test.
  while (received.size() < 4096 && poll(&ready, 1, 30000) == 1) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    received.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_GE(received.size(), 4096u) << "nothing came out before the input ended";
  // This is the end of input the driver has been waiting for; the rest of the page and the
  // trailing space come after it.
  close(in[1]);
  // Drained before waitpid, since a child blocked on a full pipe would not exit.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    received.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(" " + first + " ", received);
}

// Memory does not grow with the page: a 64 MiB page with its keyword at the
// very end runs in a few megabytes.
TEST_F(Driver, MemoryStaysBoundedWhateverThePageSize) {
  // Written in pieces: a child's peak counts the test's own memory at the fork.
  const std::string page = m_dir.File("large.html");
  {
    // The inner block closes the stream, so the last buffered bytes, the keyword among them, are
    // on disk before the driver runs.
    std::ofstream file(page, std::ios::binary);
    const std::string piece(1 << 20, 'a');
    for (int i = 0; i < 64; ++i) file << piece;
    file << "casino";
  }
  std::filesystem::create_directories(m_dir.File("out"));
  // With --out the result stays out of standard output, which Shell would read back into the
  // test's memory.
  ProgramRun r = Filter({"--explain", "--keywords", m_keywords, "--out", m_dir.File("out"), page});
  rusage usage = {};
  // The figure is the largest peak among all children waited for so far, not this run's alone, so
  // earlier runs in the same process count towards the limit too.
  getrusage(RUSAGE_CHILDREN, &usage);
  EXPECT_EQ(1, r.status) << r.err;
  // 64 MiB is 32768 chunks of 2048 bytes, so the keyword is alone in the next one.
  EXPECT_NE(std::string::npos, r.err.find("in chunk 32769")) << r.err;
// The sanitizers keep memory of their own resident: ASan its quarantine of
// freed blocks, TSan its shadow.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_LT(usage.ru_maxrss, 24 * 1024) << "peak resident kilobytes of a child";
#endif
}

// The list reader corvane-keywords shares: a list that cannot be read is an
// error, and nothing is left in the temporary folder.
TEST_F(Driver, AKeywordListThatCannotBeReadLeavesNoTemporaryDatabase) {
  TempDirectory temporary;
  // The driver inherits this variable, so its temporary files go to an empty directory of their
  // own, where a leftover is plain to see.
  setenv("TMPDIR", temporary.path().c_str(), 1);
  const std::string page = Page("p.html", "x");
  // Both can be opened but not read, so the failure comes while the list is being read.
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
