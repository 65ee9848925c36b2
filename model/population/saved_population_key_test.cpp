#include "population/saved_population_key.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "population/saved_population_catalogue.h"
#include "population/saved_population_test_job.h"
#include "population/saved_population_writer.h"

namespace fs = std::filesystem;

namespace {

// The cells of one CSV line, quotes undone as R's read.csv and Python's csv
// module undo them.
std::vector<std::string> csv_cells(const std::string& line) {
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (std::size_t at = 0; at < line.size(); ++at) {
    const char c = line[at];
    if (quoted) {
      if (c == '"' && at + 1 < line.size() && line[at + 1] == '"') {
        cells.back() += '"';
        ++at;
      } else if (c == '"') {
        quoted = false;
      } else {
        cells.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  return cells;
}

std::vector<std::vector<std::string>> key_rows(const fs::path& dir) {
  std::istringstream in(file_text(dir / kVariablesKeyFileName));
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) rows.push_back(csv_cells(line));
  return rows;
}

}  // namespace

// The key is one table beside the catalogue: one entry per variable, in the
// catalogue's order, each with a meaning, a unit and a holder.
TEST(SavedPopulationKey, OneEntryPerCatalogueVariableInOrder) {
  const auto catalogue = saved_population_catalogue();
  const auto keys = saved_variable_keys();
  ASSERT_EQ(keys.size(), catalogue.size());
  for (std::size_t at = 0; at < keys.size(); ++at) {
    EXPECT_STREQ(keys[at].name, catalogue[at].name);
    EXPECT_STRNE(keys[at].meaning, "") << keys[at].name;
    EXPECT_STRNE(keys[at].unit, "") << keys[at].name;
    EXPECT_STRNE(keys[at].holder, "") << keys[at].name;
  }
}

// The chain: the writer saves a set, and its variables_key.csv names every
// variable file in the folder exactly once and no file that is not there,
// with the variable's own key, in both forms, with every optional array and
// with none.
TEST(SavedPopulationKey, KeyBesideEachSetNamesExactlyTheFilesWritten) {
  for (bool every_option : {true, false}) {
    for (double storage : {0.0, 0.5}) {
      SCOPED_TRACE(std::to_string(every_option) + " " + std::to_string(storage));
      SavedPopulationTestJob t(every_option);
      t.job.options.SimulationFrameOptions(7) = storage;
      t.make_store();
      save_simulated_population(t.job);

      std::set<std::string> on_disk = file_names(t.dir());
      ASSERT_EQ(on_disk.erase("popn_reference.dat"), 1u);
      ASSERT_EQ(on_disk.erase(kVariablesKeyFileName), 1u);

      const auto rows = key_rows(t.dir());
      ASSERT_FALSE(rows.empty());
      const std::vector<std::string> header{"file", "variable", "k",    "meaning", "unit",
                                            "per",  "codes",    "rows", "columns"};
      EXPECT_EQ(rows[0], header);
      std::set<std::string> keyed;
      for (std::size_t at = 1; at < rows.size(); ++at) {
        const auto& row = rows[at];
        ASSERT_EQ(row.size(), header.size()) << at;
        EXPECT_TRUE(keyed.insert(row[0]).second) << row[0] << " keyed twice";
        const SavedVariableKey& key = saved_variable_key(row[1]);
        EXPECT_EQ(row[3], key.meaning);
        EXPECT_EQ(row[4], key.unit);
        EXPECT_EQ(row[5], key.holder);
        EXPECT_EQ(row[6], key.codes);
        // The file is the variable's: its name, or its name and slice k.
        const std::string stem = row[0].substr(0, row[0].rfind('.'));
        EXPECT_EQ(stem, row[1] + (storage < 0.5 ? row[2] == "" ? "" : row[2] : "")) << row[0];
      }
      EXPECT_EQ(keyed, on_disk);
    }
  }
}

// Units and holders an analyst needs: weekly flows, whole stocks, at the
// prices of the header's reference year; unit outcomes on the reference row.
TEST(SavedPopulationKey, UnitsAndCodesOfTheMostReadVariables) {
  struct Case {
    const char* name;
    const char* unit_has;
    const char* holder_has;
    const char* codes_has;
  } cases[] = {
      {"net", "a week", "reference adult", ""},
      {"cons", "a week", "reference adult", ""},
      {"w", "a stock", "reference adult", ""},
      {"w2", "a stock", "reference adult", ""},
      {"hsgmd", "a stock", "reference adult", ""},
      {"hsgmr", "a week", "reference adult", ""},
      {"emp1", "code", "reference adult", "2 full time"},
      {"age", "age", "adult", "0 = absent"},
      {"death_age", "age", "adult", "999"},
      {"donor", "person number", "adult", "-1"},
      {"risky_r", "gross factor", "run", ""},
  };
  for (const Case& c : cases) {
    const SavedVariableKey& key = saved_variable_key(c.name);
    EXPECT_NE(std::string(key.unit).find(c.unit_has), std::string::npos) << c.name;
    EXPECT_NE(std::string(key.holder).find(c.holder_has), std::string::npos) << c.name;
    EXPECT_NE(std::string(key.codes).find(c.codes_has), std::string::npos) << c.name;
    if (std::string(c.unit_has) == "a week" || std::string(c.unit_has) == "a stock") {
      EXPECT_NE(std::string(key.unit).find("line 5 of popn_reference.dat"), std::string::npos)
          << c.name;
    }
  }
}
