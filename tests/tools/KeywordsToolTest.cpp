// corvane-keywords as an administrator runs it.
#include <glib.h>
#include <mdbsql.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

#include "KeywordList.h"
#include "MdbFixtures.h"
#include "support/CommandOutput.h"

namespace {

// Its standard output and error together.
using Result = CommandOutput;

// Without input the tool inherits the standard input of the test process; an empty string instead
// gives it an empty file. The scratch directory lives until RunCommand has returned, so the
// redirected file exists for the whole run.
Result RunTool(const std::string& args, const std::optional<std::string>& input = std::nullopt) {
  std::string command = std::string(CORVANE_KEYWORDS_TOOL) + " " + args + " 2>&1";
  TempDirectory scratch;
  if (input) {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before the shell opens it.
    std::ofstream(scratch.File("stdin"), std::ios::binary) << *input;
    command += " < '" + scratch.File("stdin") + "'";
  }
  return RunCommand(command);
}

// Lets unique_ptr end the libmdb session on every path out of ReadKeyWords, the early return
// included.
struct SqlCloser {
  void operator()(MdbSQL* sql) const { mdb_sql_exit(sql); }
};

// The KeyWord column as libmdb reads it, NULL as nullopt.
std::vector<std::optional<std::string>> ReadKeyWords(const std::string& path) {
  std::unique_ptr<MdbSQL, SqlCloser> sql(mdb_sql_init());
  std::vector<std::optional<std::string>> out;
  if (!mdb_sql_open(sql.get(), const_cast<char*>(path.c_str())) ||
      !mdb_sql_run_query(sql.get(), "Select [KeyWord] From KeyWords")) {
    ADD_FAILURE() << "cannot read " << path;
    return out;
  }
  MdbTableDef* table = sql->cur_table;
  std::vector<MdbField> fields(table->num_cols);
  while (mdb_sql_fetch_row(sql.get(), table)) {
    int start;
    size_t length;
    // The bound text alone does not tell NULL from an empty string, so the row is located and
    // cracked a second time for its is_null flag. The fetch has already moved cur_row past the
    // row, hence the minus one.
    mdb_find_row(sql->mdb, table->cur_row - 1, &start, &length);
    // The mask keeps the low 13 bits, the row's offset in its page; the bits above are flags.
    // fields follows the table's column order and bound_values the query's, so index 0 means the
    // same column in both only while KeyWord is the first column.
    mdb_crack_row(table, start & 0x1fff, length, fields.data());
    const char* bound = static_cast<const char*>(g_ptr_array_index(sql->bound_values, 0));
    if (fields[0].is_null) out.push_back(std::nullopt);
    else out.push_back(std::string(bound));
  }
  return out;
}

// Sorted because directory_iterator gives no fixed order, and the tests compare whole listings to
// show that no stray file is left.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(KeywordList, KeepsLinesExactlyAndReportsBadOnes) {
  struct Case {
    const char* why;
    std::string text;
    std::vector<std::string> keywords;
    std::vector<size_t> badLines;
  } cases[] = {
      {"white space stays", "  foo\t\nbar\n", {"  foo\t", "bar"}, {}},
      {"CR LF, LF and CR alike", "a\r\nb\nc\rd\r\n", {"a", "b", "c", "d"}, {}},
      {"CR-only line ends", "a\rb\rc", {"a", "b", "c"}, {}},
      {"no final line end", "a\nb", {"a", "b"}, {}},
      // the load would make them empty keywords, which block every page
      {"blank lines are skipped", "\n\r\n \t\na\n\v\f\n\n", {"a"}, {}},
      {"skipped lines still count", "\n  \nb\xFF\n", {}, {3}},
      {"ideographic space is no blank", "\xE3\x80\x80\n", {"\xE3\x80\x80"}, {}},
      {"byte order mark dropped", "\xEF\xBB\xBF" "赌博\n", {"赌博"}, {}},
      {"invalid UTF-8", "ok\nb\xFFz\nok\n", {"ok", "ok"}, {2}},
      {"too long", "x\n" + std::string(256, 'y') + "\n" + std::string(255, 'z') + "\n", {"x", std::string(255, 'z')}, {2}},
      {"255 Chinese characters fit", std::string() + [] { std::string s; for (int i = 0; i < 255; ++i) s += "中"; return s; }(), {}, {}},
      {"NUL", std::string("a\0b\n", 4), {}, {1}},
      {"beyond U+FFFF", "\xF0\x9F\x98\x80\n", {}, {1}},
      {"outside code page 936", "caf\xC3\xA9 ok\n\xE0\xB8\x81\n", {"caf\xC3\xA9 ok"}, {2}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> keywords;
    std::vector<KeywordListProblem> problems;
    ParseKeywordList(c.text, keywords, problems);
    std::vector<size_t> lines;
    for (const auto& p : problems) lines.push_back(p.line);
    EXPECT_EQ(lines, c.badLines) << c.why;
    // This case leaves its keyword list empty in the table and checks only the count. Its 255
    // characters take 765 bytes of UTF-8, so the limit cannot be one of 255 bytes.
    if (c.why == std::string("255 Chinese characters fit")) EXPECT_EQ(keywords.size(), 1u);
    else EXPECT_EQ(keywords, c.keywords) << c.why;
  }
}

// Plain ASCII lines are judged apart from the others: both must say the same.
TEST(KeywordList, AsciiAndWideLinesGiveTheSameMessages) {
  // 256 characters of three bytes each, 768 bytes in all; the message must still say 256, as it
  // does for the 256-byte ASCII line.
  std::string longWide;
  for (int i = 0; i < 256; ++i) longWide += "中";
  const struct {
    std::string ascii, wide, message;
  } cases[] = {
      {std::string("a\0b", 3), std::string("中\0", 4), "contains a NUL character"},
      {std::string(256, 'y'), longWide, "is 256 characters long; a keyword holds at most 255"},
  };
  for (const auto& c : cases) {
    for (const std::string& line : {c.ascii, c.wide}) {
      std::vector<std::string> keywords;
      std::vector<KeywordListProblem> problems;
      ParseKeywordList(line, keywords, problems);
      ASSERT_EQ(problems.size(), 1u) << c.message;
      EXPECT_EQ(problems[0].message, c.message);
    }
  }
}

TEST(KeywordsTool, CreatesTheDatabaseFromAListOrStandardInput) {
  TempDirectory dir;
  // The three line ends are one CR LF and two LF, and only the line ends may go: the spaces and
  // the tab around foo must reach the database.
  std::ofstream(dir.File("list.txt"), std::ios::binary) << "  foo\t\r\n赌博\n一\n";
  Result fromFile = RunTool("create '" + dir.File("a.mdb") + "' '" + dir.File("list.txt") + "'");
  EXPECT_EQ(fromFile.status, 0) << fromFile.out;
  EXPECT_EQ(ReadKeyWords(dir.File("a.mdb")),
            (std::vector<std::optional<std::string>>{"  foo\t", "赌博", "一"}));

  // With no LIST argument the tool reads standard input. The line of three spaces is skipped, so
  // one row is expected.
  Result fromStdin = RunTool("create '" + dir.File("b.mdb") + "'", std::string("bar\n   \n"));
  EXPECT_EQ(fromStdin.status, 0) << fromStdin.out;
  EXPECT_EQ(ReadKeyWords(dir.File("b.mdb")), (std::vector<std::optional<std::string>>{"bar"}));
  // The exact listing also shows that neither run left a temporary file beside its database.
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"a.mdb", "b.mdb", "list.txt"}));
}

TEST(KeywordsTool, RefusesToOverwriteUnlessForced) {
  TempDirectory dir;
  std::string db = dir.File("k.mdb");
  // The old content is not a database at all, so the refusal depends on the file's existence and
  // not on its format.
  std::ofstream(db) << "precious";
  Result refused = RunTool("create '" + db + "'", std::string("a\n"));
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.out.find("already exists"), std::string::npos) << refused.out;
  std::ifstream in(db);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "precious");

  // The same command with --force must replace the file, and the listing below must show the new
  // database alone.
  Result forced = RunTool("create --force '" + db + "'", std::string("a\n"));
  EXPECT_EQ(forced.status, 0) << forced.out;
  EXPECT_EQ(ReadKeyWords(db), (std::vector<std::optional<std::string>>{"a"}));
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"k.mdb"}));
}

TEST(KeywordsTool, ReportsBadLinesByNumberAndWritesNothing) {
  TempDirectory dir;
  std::string db = dir.File("k.mdb");
  Result r = RunTool("create '" + db + "'", "good\nbad\xC3\n" + std::string(300, 'x') + "\nfine\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("<stdin>:2: not valid UTF-8"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("<stdin>:3: is 300 characters long"), std::string::npos) << r.out;
  // The valid lines good and fine must not produce a partial database either.
  EXPECT_TRUE(Entries(dir.path()).empty());
}

TEST(KeywordsTool, AFailedWriteLeavesNothingBehind) {
  // The rename onto a non-empty directory fails after the whole file was
  // written beside it: the temporary file must go too.
  TempDirectory dir;
  std::filesystem::create_directory(dir.File("k.mdb"));
  std::ofstream(dir.File("k.mdb/inside")) << "x";
  Result r = RunTool("create --force '" + dir.File("k.mdb") + "'", std::string("a\n"));
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("nothing written"), std::string::npos) << r.out;
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"k.mdb"}));
  EXPECT_EQ(Entries(dir.File("k.mdb")), (std::vector<std::string>{"inside"}));

  // The parent directory does not exist, so no file can be created beside the target; the tool
  // must fail and not create the directory.
  Result missingDir = RunTool("create '" + dir.File("absent/k.mdb") + "'", std::string("a\n"));
  EXPECT_EQ(missingDir.status, 1) << missingDir.out;
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"k.mdb"}));
}

// A list that cannot be read to its end is an error: exit 2, the file and
// the cause named, and nothing written, not even over a forced database.
TEST(KeywordsTool, AListThatCannotBeReadIsAnErrorAndReplacesNothing) {
  TempDirectory dir;
  const std::string db = dir.File("k.mdb");
  ASSERT_EQ(0, RunTool("create '" + db + "'", std::string("precious\n")).status);
  // The cases fail at different points. A missing file fails in open; a directory opens for
  // reading but fails in read with EISDIR; /proc/self/mem opens too, but a read at offset 0 meets
  // an unmapped address and gives EIO; "<&-" makes the shell close descriptor 0, so its use gives
  // EBADF.
  struct Case {
    const char* what;
    std::string args;
    std::string message;
  } cases[] = {
      {"a directory", "'" + dir.path() + "'", dir.path() + ": Is a directory"},
      {"an I/O error", "/proc/self/mem", "/proc/self/mem: Input/output error"},
      {"a closed standard input", "- <&-", "standard input: Bad file descriptor"},
      {"a missing file", "'" + dir.File("absent.txt") + "'", "absent.txt: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result r = RunTool("create --force '" + db + "' " + c.args);
    // Status 2 sets an unreadable list apart from bad lines and failed writes, which give 1.
    EXPECT_EQ(2, r.status) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("cannot read ")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(c.message)) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("wrote")) << r.out;
    // The first database must still hold its one row: --force allows a replacement only once the
    // list has been read to its end.
    EXPECT_EQ(ReadKeyWords(db), (std::vector<std::optional<std::string>>{"precious"}));
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"k.mdb"}));
  }
}

TEST(KeywordsTool, AReplacedDatabaseKeepsItsModeAndOwner) {
  TempDirectory dir;
  const std::string db = dir.File("k.mdb");
  ASSERT_EQ(0, RunTool("create '" + db + "'", std::string("a\n")).status);
  // 0640 differs from both the 0600 of mkstemp and the usual 0644 of a new file, so finding it
  // afterwards means that it was carried over from the old one.
  ASSERT_EQ(0, chmod(db.c_str(), 0640));
  // Giving a file to another user needs root, so the owner is changed and checked only then; the
  // mode is checked in every run.
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(0, chown(db.c_str(), 65534, 65534));
  }
  Result r = RunTool("create --force '" + db + "'", std::string("b\n"));
  ASSERT_EQ(0, r.status) << r.out;
  struct stat info;
  ASSERT_EQ(0, stat(db.c_str(), &info));
  // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky bits.
  EXPECT_EQ(0640u, info.st_mode & 07777);
  if (root) {
    EXPECT_EQ(65534u, info.st_uid);
    EXPECT_EQ(65534u, info.st_gid);
  }
  EXPECT_EQ(ReadKeyWords(db), (std::vector<std::optional<std::string>>{"b"}));
}

// Starts the tool on a list, its messages into err; limit, when given, is its
// file size limit in bytes.
pid_t StartCreate(const std::string& db, const std::string& list, const std::string& err,
                  rlim_t limit = RLIM_INFINITY) {
  // The child leaves only through execl or _exit, so it does not run the test process's exit
  // handlers or flush its copied stdio buffers. Status 120 means that the redirection failed and
  // 121 that the tool could not be started.
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(list.c_str(), O_RDONLY);
    int out = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(120);
    // Resource limits survive exec, so the limit set here holds for the tool.
    if (limit != RLIM_INFINITY) {
      rlimit size = {limit, limit};
      setrlimit(RLIMIT_FSIZE, &size);
    }
    // exec without a shell between makes the returned pid the tool itself, so a signal or waitpid
    // on it reaches the right process. No LIST is passed: the tool reads descriptor 0, opened on
    // the list above.
    execl(CORVANE_KEYWORDS_TOOL, CORVANE_KEYWORDS_TOOL, "create", db.c_str(), static_cast<char*>(nullptr));
    _exit(121);
  }
  return pid;
}

// Writes count distinct keywords, one a line, to list.txt in dir and returns its path. The caller
// picks count large enough to keep the tool busy or to pass a size limit.
std::string ManyKeywords(const TempDirectory& dir, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "keyword number " + std::to_string(i) + "\n";
  const std::string path = dir.File("list.txt");
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// The temporary file goes whatever ends the run: each signal is sent the
// moment the file appears beside the database. A run that finished first (a
// busy machine can be that slow to send it) is tried again.
TEST(KeywordsTool, NoTemporaryFileOutlivesASignal) {
  // The list and the messages live apart from the database, so the watch sees only what the tool
  // creates and an empty listing means that nothing was left.
  TempDirectory lists;
  const std::string list = ManyKeywords(lists, 300000);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    bool ended = false;
    for (int attempt = 0; attempt < 5 && !ended; ++attempt) {
      // Each attempt gets a new directory, so a database finished by the last one cannot affect
      // the result.
      TempDirectory dir;
      const int watch = inotify_init1(IN_CLOEXEC);
      ASSERT_GE(watch, 0);
      // The watch must be in place before the tool starts: a file created earlier would raise no
      // event, and the read below would go on waiting.
      ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_CREATE), 0);
      const pid_t tool = StartCreate(dir.File("k.mdb"), list, lists.File("err"));
      char event[4096];
      ASSERT_GT(read(watch, event, sizeof event), 0);
      kill(tool, signal);
      close(watch);
      int status = 0;
      ASSERT_EQ(tool, waitpid(tool, &status, 0));
      // The tool must die of the signal itself. A handler that cleans up and then calls exit would
      // not count, since the parent could not see which signal ended the run.
      ended = WIFSIGNALED(status) && WTERMSIG(status) == signal;
      if (ended) {
        EXPECT_TRUE(Entries(dir.path()).empty());
      } else {
        // A run that beat the signal must be a full success, with status 0 and the database in
        // place; any other end fails the test.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"k.mdb"}));
      }
    }
    EXPECT_TRUE(ended) << "the tool always finished before the signal";
  }
}

TEST(KeywordsTool, TheFileSizeLimitIsAnErrorThatLeavesNothing) {
  TempDirectory dir;
  TempDirectory lists;
  const std::string list = ManyKeywords(lists, 20000);
  // Each keyword has at least 16 characters, so 20,000 of them need 320,000 bytes or more even at
  // one byte a character, far over the limit of 65,536.
  const pid_t tool = StartCreate(dir.File("k.mdb"), list, lists.File("err"), 64 * 1024);
  int status = 0;
  ASSERT_EQ(tool, waitpid(tool, &status, 0));
  ASSERT_TRUE(WIFEXITED(status)) << status;  // not killed by SIGXFSZ
  EXPECT_EQ(1, WEXITSTATUS(status));
  std::ifstream err(lists.File("err"));
  const std::string message((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
  // Ignoring or handling SIGXFSZ lets the write fail with EFBIG, whose text must reach the user
  // with the database's name.
  EXPECT_NE(std::string::npos, message.find("k.mdb: File too large; nothing written")) << message;
  EXPECT_TRUE(Entries(dir.path()).empty());
}

TEST(KeywordsTool, ExplainsItself) {
  Result help = RunTool("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("create [--force] DB.mdb [LIST]"), std::string::npos) << help.out;
  Result createHelp = RunTool("create --help");
  EXPECT_NE(createHelp.out.find("CR LF"), std::string::npos) << createHelp.out;
  // An unknown command, a missing database name and an unknown option are all usage errors with
  // status 2.
  EXPECT_EQ(RunTool("frobnicate").status, 2);
  EXPECT_EQ(RunTool("create").status, 2);
  EXPECT_EQ(RunTool("create --bogus x.mdb").status, 2);
}

}  // namespace
