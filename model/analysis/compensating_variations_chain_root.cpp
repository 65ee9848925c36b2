// Makes the root of the compensating-variation chain cases once for a whole
// ctest run (their fixture), into the folder named by its second argument:
// each case copies it rather than running its five jobs again. A file
// FOLDER.made beside it says that every job ran.
//
//   compensating_variations_chain_root EXAMPLE FOLDER

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "analysis/compensating_variations_testing.h"
#include "core/fatal.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 3) {
    std::cerr << "usage: compensating_variations_chain_root EXAMPLE FOLDER\n";
    return 2;
  }
  const fs::path folder = argv[2], made = folder.string() + ".made";
  fs::remove(made);
  fs::remove_all(folder);
  TempRoot root;
  std::string failure;
  try {
    failure = make_compensating_variation_root(
        argv[1], root, CompensatingVariationExample::without_workplace_pensions);
  } catch (const FatalStop& stop) {
    for (const std::string& line : stop.lines()) failure += line + "\n";
  }
  if (!failure.empty()) {
    std::cerr << "the jobs of the root did not run:\n" << failure;
    return 1;
  }
  // The starting job's output is the set "cv" now, and each case would copy
  // its half a gigabyte of draws twice.
  fs::remove_all(root.path() / "simulations" / "cv_start");
  fs::copy(root.path(), folder, fs::copy_options::recursive);
  std::ofstream(made) << "made\n";
  return 0;
}
