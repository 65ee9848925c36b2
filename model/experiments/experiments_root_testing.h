#pragma once
// The experiments root of the budget-search job tests, built by its own
// script from the example job (examples/uk-experiments), and a reader of the
// rows of bb_stats.csv.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/temp_root.h"

#ifndef EXAMPLES_DIR
#error "EXAMPLES_DIR must name the bundled root directories"
#endif
#ifndef MODEL_PROGRAM
#error "MODEL_PROGRAM must name the model program"
#endif

namespace experiments_root_testing {

namespace fs = std::filesystem;


inline std::vector<std::vector<double>> csv_rows(const fs::path& path) {
  std::vector<std::vector<double>> rows;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::vector<double> row;
    std::stringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');) row.push_back(std::stod(cell));
    rows.push_back(row);
  }
  return rows;
}

// The first 1,000 of the example's 3,000 records: the same population kind
// (couples, entrants, taxes), quick enough for a search of ten trials.
constexpr int kStartingRecords = 1000;

inline void make_experiments_root(const TempRoot& root) {
  const std::string command =
      "python3 \"" +
      (fs::path(EXAMPLES_DIR) / "uk-experiments" / "make_experiments_root.py").string() +
      "\" \"" MODEL_PROGRAM "\" \"" + root.path().string() + "\" " +
      std::to_string(kStartingRecords);
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  ASSERT_TRUE(fs::exists(root.path() / "base_files/uk/popn_reference.dat"));
}

}  // namespace experiments_root_testing
