// The matcher alone on a page file: the yardstick of the whole process. It
// loads the keyword list that corvane-filter --keywords gets, builds the
// matcher, holds the page in memory and searches it in the 2048-byte chunks
// the filter sees. Only the search is timed; reading, loading and building
// are what the process pays on top, and its figure shows them.
//
// --floor: what no filter behind the driver can beat. The page is read from
// the file in the driver's 128 KiB reads, and each chunk is copied in and out
// once, as the source's Read and the consumer's Read must, around the search.
//
// usage: match_page_bench [--floor] LIST PAGE [PASSES]
// prints: MB/s of page (the median pass), seconds of that pass, chunks hit
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "CString.h"
#include "CodePage.h"
#include "KeywordList.h"
#include "KeywordMatcher.h"

namespace {

constexpr size_t kChunk = 2048;
constexpr size_t kRead = 128 * 1024;

int Fail(const std::string& message) {
  std::fprintf(stderr, "match_page_bench: %s\n", message.c_str());
  return 2;
}

// Chunks of the page in memory that hold a keyword.
long SearchInMemory(const CKeywordMatcher& matcher, const std::string& page) {
  long hits = 0;
  for (size_t at = 0; at < page.size(); at += kChunk) {
    hits += matcher.FindFirst(page.data() + at, std::min(kChunk, page.size() - at)) >= 0;
  }
  return hits;
}

// The same, read from the file and each chunk copied in and out; -1 when
// the file cannot be read.
long SearchThroughReads(const CKeywordMatcher& matcher, const char* path) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return -1;
  std::vector<char> input(kRead), chunk(kChunk), output(kRead);
  long hits = 0;
  size_t written = 0;
  ssize_t n = 0;
  while ((n = read(fd, input.data(), input.size())) > 0) {
    for (size_t at = 0; at < size_t(n); at += kChunk) {
      const size_t length = std::min(kChunk, size_t(n) - at);
      std::memcpy(chunk.data(), input.data() + at, length);
      hits += matcher.FindFirst(chunk.data(), length) >= 0;
      if (written + length > output.size()) written = 0;
      std::memcpy(output.data() + written, chunk.data(), length);
      written += length;
    }
  }
  close(fd);
  return n < 0 ? -1 : hits;
}

}  // namespace

int main(int argc, char** argv) {
  const bool floor = argc > 1 && std::strcmp(argv[1], "--floor") == 0;
  if (floor) --argc, ++argv;
  if (argc < 3 || argc > 4) return Fail("usage: match_page_bench [--floor] LIST PAGE [PASSES]");
  const int passes = argc == 4 ? std::atoi(argv[3]) : 1;
  if (passes < 1) return Fail("PASSES must be a positive count");

  std::string text, error;
  if (!ReadKeywordListFile(argv[1], text, error)) return Fail(error);
  std::vector<std::string> keywords;
  std::vector<KeywordListProblem> problems;
  ParseKeywordList(text, keywords, problems);
  if (!problems.empty()) {
    return Fail(std::string(argv[1]) + ":" + std::to_string(problems[0].line) + ": " +
                problems[0].message);
  }
  CStringArray list;
  for (const std::string& keyword : keywords) {
    std::string ansi;
    if (!Utf8ToAnsi(keyword, ansi)) return Fail(std::string(argv[1]) + ": not UTF-8: " + keyword);
    list.Add(CString(ansi.data(), ansi.size()));
  }
  CKeywordMatcher matcher;
  matcher.Build(list);

  std::ifstream file(argv[2], std::ios::binary | std::ios::ate);
  if (!file) return Fail(std::string("cannot open ") + argv[2]);
  std::string page;
  if (!floor) {
    page.resize(static_cast<size_t>(file.tellg()));
    file.seekg(0);
    if (!file.read(&page[0], static_cast<std::streamsize>(page.size()))) {
      return Fail(std::string("cannot read ") + argv[2]);
    }
  }
  const double bytes = double(file.seekg(0, std::ios::end).tellg());

  std::vector<double> seconds;
  long hits = 0;
  for (int pass = 0; pass < passes; ++pass) {
    const auto start = std::chrono::steady_clock::now();
    hits = floor ? SearchThroughReads(matcher, argv[2]) : SearchInMemory(matcher, page);
    if (hits < 0) return Fail(std::string("cannot read ") + argv[2]);
    seconds.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::nth_element(seconds.begin(), seconds.begin() + passes / 2, seconds.end());
  const double median = seconds[passes / 2];
  std::printf("%.1f MB/s  %.4f s  %ld chunks hit\n", bytes / median / 1e6, median, hits);
  return 0;
}
