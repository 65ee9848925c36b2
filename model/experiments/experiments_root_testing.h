#pragma once
// The experiments root of the budget-search job tests, built by its own
// script from the example job (examples/uk-experiments), a reader of the
// rows of bb_stats.csv and a bitwise comparison of two population stores.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "testing/number_csv.h"
#include "population/population_store.h"
#include "testing/temp_root.h"

#ifndef EXAMPLES_DIR
#error "EXAMPLES_DIR must name the bundled root directories"
#endif
#ifndef MODEL_PROGRAM
#error "MODEL_PROGRAM must name the model program"
#endif

namespace experiments_root_testing {

namespace fs = std::filesystem;



// The first 1,000 of the example's 3,000 records: the same population kind
// (couples, entrants, taxes), quick enough for a search of ten trials.
constexpr int kStartingRecords = 1000;

// `options` go to the script ahead of its arguments: "--light" turns the
// workplace pensions off (a third of the grid points, and each trial
// solves), "--example-settings" keeps the example's migration and part-time
// work in both jobs, and its pensions unless "--light" comes first.
inline void make_experiments_root(const TempRoot& root, const std::string& options = "--light",
                                  int records = kStartingRecords) {
  const std::string command =
      "python3 \"" +
      (fs::path(EXAMPLES_DIR) / "uk-experiments" / "make_experiments_root.py").string() +
      "\" " + options + " \"" MODEL_PROGRAM "\" \"" + root.path().string() + "\" " +
      std::to_string(records);
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  ASSERT_TRUE(fs::exists(root.path() / "base_files/uk/popn_reference.dat"));
}

// Names the first store array in which `got` differs from `want` in one bit.
inline std::string first_store_difference(const PopulationStore& want, const PopulationStore& got) {
  std::vector<std::pair<std::string, const void*>> wanted;
  for_each_store_array(want, [&](const char* name, const auto& a) {
    wanted.emplace_back(name, &a);
  });
  std::string found;
  std::size_t k = 0;
  for_each_store_array(got, [&](const char* name, const auto& a) {
    using A = std::decay_t<decltype(a)>;
    const A& w = *static_cast<const A*>(wanted[k++].second);
    if (!found.empty()) return;
    if (w.present() != a.present() || w.storage().size() != a.storage().size() ||
        (!a.storage().empty() &&
         std::memcmp(w.storage().data(), a.storage().data(),
                     a.storage().size() * sizeof(typename A::value_type)) != 0))
      found = name;
  });
  if (found.empty() && want.unit_count != got.unit_count) found = "unit_count";
  if (found.empty() && (want.years_held != got.years_held ||
                        want.history_years != got.history_years ||
                        want.projection_years != got.projection_years ||
                        want.reference_period != got.reference_period))
    found = "the store's years";
  return found;
}

}  // namespace experiments_root_testing
