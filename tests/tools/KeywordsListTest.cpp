// corvane-keywords list: the keywords as the filter's own load leaves them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "MdbFixtures.h"
#include "MdbWriter.h"
#include "support/CommandOutput.h"
#include "support/Unprivileged.h"

namespace {

// The status stays -1 until the run's own status replaces it.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// env goes before the program: variables, or a program that runs it.
Result List(const std::string& args, const std::string& env = "", const std::string& tool = CORVANE_KEYWORDS_TOOL) {
  TempDirectory scratch;
  std::string command = env + " " + tool + " list " + args + " 2>'" + scratch.File("err") + "'";
  const CommandOutput run = RunCommand(command);
  Result r;
  r.status = run.status;
  r.out = run.out;
  char buf[4096];
  size_t n;
  if (FILE* e = fopen(scratch.File("err").c_str(), "r")) {
    while ((n = fread(buf, 1, sizeof buf, e)) > 0) r.err.append(buf, n);
    fclose(e);
  }
  return r;
}

TEST(KeywordsList, PrintsTheLoadedList) {
  TempDirectory dir;
  Result four = List("'" + WriteMdbFixture(MdbFixture::KeyWords, dir.path()) + "'");
  EXPECT_EQ(0, four.status);
  EXPECT_EQ("foo\nbar\n\"\"\n\"\"\n", four.out);  // trimmed; NULL and blanks as visible empties
  EXPECT_EQ("", four.err);

  CMdbWriter w;
  CMdbTable& t = w.AddTable("KeyWords", {SMdbColumnDef::Text("KeyWord")});
  for (const char* k : {"\xE3\x80\x80赌博\xE3\x80\x80", " dup", "dup", "a\tb\\c"}) t.AddRow({CMdbValue::Text(k)});
  std::string error, path = dir.File("chinese.mdb");
  ASSERT_TRUE(w.Save(path, error)) << error;
  Result chinese = List("", "CORVANE_KEYWORDS_DB='" + path + "'");
  EXPECT_EQ(0, chinese.status);
  EXPECT_EQ("\xE3\x80\x80赌博\xE3\x80\x80\ndup\ndup\na\\tb\\\\c\n", chinese.out);
}

// The filter's warning, then the database and the cause.
TEST(KeywordsList, AFailedLoadWarnsNamesTheDatabaseAndTheCauseAndFails) {
  TempDirectory dir;
  chmod(dir.path().c_str(), 0755);  // so that nobody meets the unreadable file's own mode
  const std::string cannotConnect = "[Veskar提醒您] 关键字数据库无法连接！\n";
  const std::string notCorrect = "[Veskar提醒您] 关键字数据库不正确！\n";
  symlink(dir.File("loop").c_str(), dir.File("loop").c_str());
  std::ofstream(dir.File("text.mdb")) << "not a database, but long enough to be read as one's header";
  const std::string unreadable = WriteMdbFixture(MdbFixture::KeyWords, dir.path());
  chmod(unreadable.c_str(), 0);
  // A copy of the program in a folder without the reader program beside it.
  std::filesystem::create_directory(dir.File("bin"));
  std::filesystem::copy_file(CORVANE_KEYWORDS_TOOL, dir.File("bin/corvane-keywords"));
  struct Case {
    const char* what;
    std::string path;
    std::string warning;
    std::string cause;
    std::string env = std::string();
    std::string tool = CORVANE_KEYWORDS_TOOL;
  } cases[] = {
      {"a missing file", dir.File("absent.mdb"), cannotConnect, "No such file or directory"},
      {"a symlink loop", dir.File("loop"), cannotConnect, "Too many levels of symbolic links"},
      {"a directory", dir.path(), cannotConnect, "it is a directory"},
      {"a file its mode keeps from the user", unreadable, cannotConnect, "Permission denied", AsNobody()},
      {"not a database", dir.File("text.mdb"), cannotConnect, "it is not an Access (Jet 3 or Jet 4) database"},
      {"a database password", WriteLockedMdbFixture(dir.path(), u"pw"), cannotConnect,
       "it is protected by a database password"},
      {"no KeyWords table", WriteMdbFixture(MdbFixture::NoKeyWordsTable, dir.path()), notCorrect,
       "KeyWords is not a table in this database"},
      {"no KeyWord column", WriteMdbFixture(MdbFixture::NoKeyWordColumn, dir.path()), notCorrect,
       "Column KeyWord not found"},
      {"no reader program", WriteMdbFixture(MdbFixture::ChineseKeyWords, dir.path()), notCorrect,
       "the reader program " + dir.File("bin/corvane-mdb-reader") + " cannot be started: No such file or directory",
       "", dir.File("bin/corvane-keywords")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result r = List("'" + c.path + "'", c.env, c.tool);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(c.warning + "corvane-keywords: cannot load " + c.path + ": " + c.cause + "\n", r.err);
  }
  EXPECT_EQ(2, List("a.mdb b.mdb").status);
}

}  // namespace
