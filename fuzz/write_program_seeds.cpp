// Writes the hand-made seeds of the whole-program targets (program_seeds.h)
// into a folder, one subfolder per target:
//   blokzap-program-seeds fuzz/seeds
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "program_seeds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SEEDS_FOLDER\n", argv[0]);
    return 2;
  }
  for (const bz::fuzz::ProgramSeed& seed : bz::fuzz::ProgramSeeds()) {
    const std::filesystem::path dir = std::filesystem::path(argv[1]) / seed.target;
    std::filesystem::create_directories(dir);
    std::ofstream out(dir / seed.name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", (dir / seed.name).c_str());
      return 1;
    }
  }
  return 0;
}
