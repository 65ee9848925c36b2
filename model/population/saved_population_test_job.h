#pragma once
// Jobs for the saved-population tests: a store of 3 rows and 4 years (2014 to
// 2017, the first simulated year 2015 in column 2), 2 child groups, 2 child
// places and 2 further tax outputs, with every optional array or with none,
// saved into and loaded from a temporary job directory.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "population/population_defaults.h"
#include "population/population_store.h"
#include "population/population_test_job.h"
#include "testing/temp_root.h"

// The options under which the store allocates every optional array.
inline void set_every_saved_option(Job& job) {
  JobOptions& o = job.options;
  for (int e : {11, 19, 26, 33, 45, 47, 60, 62, 64}) o.ModelOptions(e) = 1;
  o.EconomyOptions(67) = 1;
  for (int e : {4, 5, 6}) o.HealthOptions(e) = 1;
  o.WageEquationParameters(2) = 1;
  for (int e : {3, 4, 7, 25}) o.EmploymentOptions(e) = 1;
  o.SelfEmploymentOptions(1) = 1;
  o.SelfEmploymentOptions(3) = 1;
  o.EducationOptions(6) = 1;
  o.ConsumptionOptions(1) = 1;
  o.IndirectTaxParameters(1) = 1;
  for (int e : {14, 20, 21, 23}) o.PensionOptions(e) = 1;
  o.PolicyParameters(12) = 1;
  o.PolicyParameters(13) = 3;  // 2 further tax outputs
}

struct SavedPopulationTestJob : PopulationTestJob {
  TempRoot root;

  static constexpr int kRows = 3;
  static constexpr int kYears = 4;
  static constexpr int kFirstYear = 2014;
  static constexpr int kFirstSeriesYear = 2010;

  explicit SavedPopulationTestJob(bool every_option = true) {
    if (every_option) set_every_saved_option(job);
    JobOptions& o = job.options;
    o.SimulationFrameOptions(3) = 2015;  // first simulated year, column 2
    o.SimulationFrameOptions(4) = 3;     // years forward: 2015 to 2017
    o.SimulationFrameOptions(8) = 2016;  // prices of 2016
    o.SimulationFrameOptions(10) = 1990;
    o.SimulationFrameOptions(11) = 1950;
    o.SimulationFrameOptions(12) = 5;
    o.ModelOptions(6) = 20;
    job.settings.child_group_count = 2;
    job.settings.child_place_count = 2;
    job.settings.population_size = kRows;
    job.settings.evolving_cross_section_year = 2030;
    job.settings.pension_scale_value = 2.0;
    store().years_held = kYears;
    store().reference_period = 2;
    store().projection_years = 3;
    job.run.job_directory = root.path();
    job.derived.first_series_year = kFirstSeriesYear;
    Vec1<double>& risky = job.derived.MacroYearSeries(1);
    risky.resize(20);
    for (int k = 1; k <= 20; ++k) risky(k) = 0.01 * k + 0.0001 * k * k;
  }

  // The store filled with distinct values that are not whole, ages of 30 and
  // more in every year, so that every number form and every copy shows.
  void make_store(int rows = kRows) {
    allocate_population_characteristics(job, rows, kYears);
    store().unit_count = rows;
    double next = 1.0;
    for_each_store_array(store(), [&](const char*, auto& a) {
      for (auto& x : a.storage()) {
        x = static_cast<std::decay_t<decltype(x)>>(next * 1.37 + 0.123);
        next += 1.0;
      }
    });
    for (int row = 1; row <= rows; ++row)
      for (int year = 1; year <= kYears; ++year) store().age(row, year) = 30 + row + year;
  }

  std::filesystem::path dir() const { return root.path(); }
};

// The directory's file names.
inline std::set<std::string> file_names(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.insert(entry.path().filename().string());
  return names;
}

inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The reals of a stream file, read byte by byte as little-endian 8-byte reals.
inline std::vector<double> stream_values(const std::filesystem::path& path) {
  const std::string bytes = file_text(path);
  EXPECT_EQ(bytes.size() % 8, 0u) << path;
  std::vector<double> values(bytes.size() / 8);
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::uint64_t bits = 0;
    for (int b = 7; b >= 0; --b)
      bits = (bits << 8) | static_cast<unsigned char>(bytes[8 * i + static_cast<std::size_t>(b)]);
    std::memcpy(&values[i], &bits, 8);
  }
  return values;
}

// The lines and prompt of a fatal stop that ends the run with status 1 (a
// FatalStop that is not a planned ProgramEnd).
template <typename F>
std::vector<std::string> stop_lines(F&& f) {
  try {
    f();
  } catch (const ProgramEnd&) {
    ADD_FAILURE() << "a planned end (status 0), not a fatal stop";
    return {};
  } catch (const FatalStop& stop) {
    EXPECT_EQ(stop.prompt(), "press enter to exit");
    return stop.lines();
  }
  ADD_FAILURE() << "no fatal stop";
  return {};
}
