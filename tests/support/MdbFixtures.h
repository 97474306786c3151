// Keyword databases and typed tables for tests, written by our Jet 4 writer at
// test time so no binary file is ever committed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "MdbWriter.h"

enum class MdbFixture {
  KeyWords,           // KeyWords.KeyWord: "  foo\t", "bar", NULL, "   "
  LongKeyWord,        // KeyWords.KeyWord is a Long column
  EmptyKeyWords,      // KeyWords with no rows
  NoKeyWordsTable,    // only a table named Other
  NoKeyWordColumn,    // KeyWords whose only column is Word
  ChineseKeyWords,    // Chinese text, U+4E00 and other units whose low byte is 0
  LargeMemo,          // memo values inline, on one long-value page, and over 16 KB
  ExtremeDates,       // dates before 1899 and in the year 9999
  ManyKeyWords,       // 100,000 keywords: more pages than a type 0 usage map covers
  AllTypes,           // a column of every type, values and NULLs
  TwoTables,          // KeyWords and a second table
  WideTable,          // 255 columns with 64-character names: a definition over ten pages
  LongValueEdges,     // OLE values at each edge of inline, one long-value row and chains
};

const std::vector<MdbFixture>& AllMdbFixtures();
const char* MdbFixtureName(MdbFixture fixture);

// The fixture's tables; the rows are the values a reader must give back.
CMdbWriter MakeMdbFixture(MdbFixture fixture);

// Writes the fixture as DIR/<name>.mdb and returns the path; throws
// std::runtime_error with the writer's message when it cannot.
std::string WriteMdbFixture(MdbFixture fixture, const std::string& directory);

// MdbFixture::KeyWords with a database password, as DIR/locked.mdb.
std::string WriteLockedMdbFixture(const std::string& directory, const std::u16string& password);

// The KeyWords rows of MdbFixture::KeyWords, NULL as nullopt.
const std::vector<std::optional<std::string>>& FixtureKeyWords();

// The keyword of row i (0-based) of MdbFixture::ManyKeyWords.
std::string ManyKeyWordsKeyword(size_t i);
constexpr size_t kManyKeyWordsRows = 100000;

// A new empty directory, removed with everything in it when the guard goes.
class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};
