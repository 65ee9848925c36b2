#pragma once
// A root for the compensating variations, made from a copy of a bundled UK
// example root: a starting job simulates the example's cross-section and its
// population and innovations become the base-files set "cv"; the base job
// "cv_base" (Job File1) simulates from that set; the comparison jobs
// "cv_same" (Job File2), "cv_tax" (Job File3, every income-tax band rate
// up 0.02) and "cv_cut" (Job File4, every band rate down 0.02) simulate the same units with the same innovations and run the
// decile analysis with differences against cv_base and compensating
// variations for the cohort born in 1995, into CSV tables. Every amount is
// taxed (no personal allowance): the example's incomes lie below it, so a
// rise of the band rates reaches them only without it. Populations are saved
// as stream files. The tests take the example without its workplace pensions
// (see CompensatingVariationExample); the benchmark takes it as bundled.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "jobs/job_loop.h"
#include "testing/example_root.h"
#include "testing/job_workbook.h"

inline constexpr int kCompensatingVariationCohort = 1995;
// Years simulated from 2015 (SimulationFrameOptions 4): the cohort is last
// valued at age 24, in 2019.
inline constexpr int kCompensatingVariationYears = 5;

// Runs the root's job list; the console text when a job fails, else "". The
// run's generator is seeded, so the draws a run takes from the clock (the
// starting job's household and labour histories) are the same at every run.
inline std::string run_compensating_variation_jobs(const TempRoot& root) {
  std::ostringstream out;
  std::istringstream in;
  Run run(out, in, root.path());
  run.uniform_generator.use_seed(2015);
  return run_all_jobs(run) == 0 ? "" : out.str();
}

// The records of a starting_pop.dat, 80 values each.
inline int starting_record_count(const std::filesystem::path& file) {
  std::ifstream in(file);
  long long values = 0;
  for (std::string value; in >> value;) ++values;
  return static_cast<int>(values / 80);
}

// Element `element` of the record in job-table column `column` of a job
// workbook written as a folder of sheets (row 1 holds the record names).
inline std::string job_table_cell(const std::filesystem::path& book, int column, int element) {
  std::ifstream in(book / "job_table.csv");
  std::string line;
  for (int row = 0; row <= element && std::getline(in, line); ++row) {
  }
  std::stringstream cells(line);
  std::string cell;
  for (int k = 1; k <= column && std::getline(cells, cell, ','); ++k) {
  }
  return cell;
}

// What the root keeps of the example. Without its workplace pensions the
// occupational-pension axis leaves the grid and each of the five jobs solves
// in a third of the time; the variations are still found on every other
// axis, at working ages and after, with the wage offers and benefit take-up
// that the cases check. The state of the valuation on a pension axis is
// checked on the example as bundled (compensating_variation_state_test.cpp).
enum class CompensatingVariationExample { as_bundled, without_workplace_pensions };

// Makes and runs the jobs; returns "" or the console text of a failed run.
inline std::string make_compensating_variation_root(
    const std::filesystem::path& example, const TempRoot& root,
    CompensatingVariationExample kind = CompensatingVariationExample::as_bundled) {
  namespace fs = std::filesystem;
  copy_example_root(example, root);
  const fs::path first = root.path() / "Job File1";
  if (kind == CompensatingVariationExample::without_workplace_pensions) {
    set_job_table_cell(first, column::ModelOptions, 11, 0);
    set_job_table_cell(first, column::PensionOptions, 156, 0);  // no annuity to buy
  }
  for (int pass = 23; pass <= 25; ++pass) set_job_table_cell(first, pass, 6, 0.0);
  set_job_table_cell(first, column::SimulationFrameOptions, 7, 1);
  set_job_table_cell(first, column::SimulationFrameOptions, 4, kCompensatingVariationYears);
  // The example's own settings otherwise, its wage offers (a state of the
  // grid at working ages) and benefit take-up included.
  set_settings_row(first, "job_name", "cv_start");
  // Every record of the cross-section: a count that ends inside a couple
  // leaves its first partner without the other.
  const int records = starting_record_count(root.path() / "base_files" / "uk" / "starting_pop.dat");
  set_settings_row(first, "job_settings",
                   "0,0,0,0,0,1,1,0," + std::to_string(records) + ",2015,0,0,0,0");  // save draws
  if (std::string failure = run_compensating_variation_jobs(root); !failure.empty()) return failure;

  const fs::path set = root.path() / "base_files" / "cv";
  fs::copy(root.path() / "base_files" / "uk", set, fs::copy_options::recursive);
  for (const auto& entry : fs::directory_iterator(root.path() / "simulations" / "cv_start"))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), set / entry.path().filename());
  std::ifstream header(set / "popn_reference.dat");
  int storage = 0, units = 0;
  header >> storage >> units;

  set_settings_row(first, "job_name", "cv_base");
  set_settings_row(first, "base_files_set_name", "cv");
  set_settings_row(first, "job_settings", "0,0,0,1,0,0,0,0,300,2015,0,0,0,0");  // stored draws
  set_job_table_cell(first, column::SimulationFrameOptions, 2, units);
  // The stored draws do not record the child-age planes of their household
  // histories: the jobs that read them name the storing job's number.
  constexpr int kInnovationOptions = 32;
  set_job_table_cell(first, kInnovationOptions, 6,
                     job_table_cell(first, column::DemographicOptions, 6));
  const struct {
    const char* file;
    const char* name;
    double rate_rise;
  } comparisons[] = {{"Job File2", "cv_same", 0.0}, {"Job File3", "cv_tax", 0.02},
                     {"Job File4", "cv_cut", -0.02}};
  for (const auto& c : comparisons) {
    copy_job_workbook(root, "Job File1", c.file);
    const fs::path book = root.path() / c.file;
    set_settings_row(book, "job_name", c.name);
    set_settings_row(book, "base_simulation_name", "cv_base");
    const double cohort = kCompensatingVariationCohort;
    for (const auto& [element, value] : std::vector<std::pair<int, double>>{
             {33, 1}, {34, 1}, {35, 1}, {37, 1}, {38, cohort}, {39, cohort}, {40, 1}})
      set_job_table_cell(book, column::AnalysisOptions, element, value);
    set_job_table_cell(book, column::PolicyParameters, 67, c.rate_rise);
  }
  return run_compensating_variation_jobs(root);
}
