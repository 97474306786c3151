// Writes every fixture into a directory with the values a reader must give
// back, for the mdb-reader check.
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "MdbExpected.h"
#include "MdbFixtures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mdb_fixture_export DIR\n");
    return 2;
  }
  try {
    for (MdbFixture f : AllMdbFixtures()) {
      WriteMdbFixture(f, argv[1]);
      std::ofstream json(std::string(argv[1]) + "/" + MdbFixtureName(f) + ".json", std::ios::binary);
      json << FixtureJson(MakeMdbFixture(f));
      if (!json) throw std::runtime_error("cannot write the expected values");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mdb_fixture_export: %s\n", e.what());
    return 1;
  }
  return 0;
}
