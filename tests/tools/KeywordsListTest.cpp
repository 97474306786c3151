// corvane-keywords list: the keywords as the filter's own load leaves them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "MdbFixtures.h"
#include "MdbWriter.h"
#include "support/CommandOutput.h"

namespace {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

Result List(const std::string& args, const std::string& env = "") {
  TempDirectory scratch;
  std::string command = env + " " + CORVANE_KEYWORDS_TOOL + " list " + args + " 2>'" + scratch.File("err") + "'";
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

  MdbWriter w;
  MdbTable& t = w.AddTable("KeyWords", {MdbColumnDef::Text("KeyWord")});
  for (const char* k : {"\xE3\x80\x80赌博\xE3\x80\x80", " dup", "dup", "a\tb\\c"}) t.AddRow({MdbValue::Text(k)});
  std::string error, path = dir.File("chinese.mdb");
  ASSERT_TRUE(w.Save(path, error)) << error;
  Result chinese = List("", "CORVANE_KEYWORDS_DB='" + path + "'");
  EXPECT_EQ(0, chinese.status);
  EXPECT_EQ("\xE3\x80\x80赌博\xE3\x80\x80\ndup\ndup\na\\tb\\\\c\n", chinese.out);
}

TEST(KeywordsList, AFailedLoadWarnsAndFails) {
  TempDirectory dir;
  Result missing = List("'" + dir.File("absent.mdb") + "'");
  EXPECT_EQ(1, missing.status);
  EXPECT_EQ("", missing.out);
  EXPECT_EQ("[Veskar提醒您] 关键字数据库无法连接！\n", missing.err);

  Result noTable = List("'" + WriteMdbFixture(MdbFixture::NoKeyWordsTable, dir.path()) + "'");
  EXPECT_EQ(1, noTable.status);
  EXPECT_EQ("[Veskar提醒您] 关键字数据库不正确！\n", noTable.err);

  EXPECT_EQ(2, List("a.mdb b.mdb").status);
}

}  // namespace
