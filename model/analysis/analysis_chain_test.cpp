// The analyses on what their real sources give: a population saved by the
// saved-population writer and loaded back by the driver itself.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "analysis/calibration_analysis.h"
#include "analysis/income_moments.h"
#include "analysis/long_file.h"
#include "analysis/poverty_analysis.h"
#include "analysis/run_population_analyses.h"
#include "population/saved_population_test_job.h"
#include "population/saved_population_writer.h"
#include "testing/thread_count.h"

namespace fs = std::filesystem;

namespace {

std::map<std::string, std::string> long_file_texts(const fs::path& job_directory) {
  std::map<std::string, std::string> texts;
  for (const auto& name : file_names(job_directory / "long_file"))
    texts[name] = file_text(job_directory / "long_file" / name);
  return texts;
}

TEST(AnalysisChain, TheDriverLoadsTheSavedPopulationAndExportsWhatWasSaved) {
  SavedPopulationTestJob t;
  t.job.options.SimulationFrameOptions(7) = 1;  // stream files: exact reals
  t.job.options.AnalysisOptions(41) = 1;
  t.make_store();
  write_long_file_microdata(t.job);
  const auto from_memory = long_file_texts(t.dir());
  save_simulated_population(t.job);
  deallocate_population_characteristics(t.job);
  fs::remove_all(t.dir() / "long_file");

  run_population_analyses(t.job);
  ASSERT_TRUE(population_in_memory(t.job));
  const auto from_saved = long_file_texts(t.dir());
  ASSERT_EQ(from_saved.size(), from_memory.size());
  for (const auto& [name, text] : from_memory) {
    ASSERT_TRUE(from_saved.count(name)) << name;
    EXPECT_EQ(from_saved.at(name), text) << name;
  }
  EXPECT_EQ(from_saved.at("year.dat"), "2014\n2015\n2016\n2017\n2014\n2015\n2016\n2017\n"
                                        "2014\n2015\n2016\n2017\n");
}

}  // namespace

namespace {

// A root with the example's analysis templates in the job directory, and
// every analysis of this folder switched on in the output form `csv` gives.
void switch_on_every_analysis(SavedPopulationTestJob& t, const std::string& job_name, double csv) {
  JobOptions& o = t.job.options;
  fs::copy(fs::path(EXAMPLES_DIR) / "uk" / "analysis_files", t.dir() / "analysis_files",
           fs::copy_options::recursive);
  fs::create_directories(t.dir() / "anals");
  t.job.run.root_directory = t.dir();
  t.job.settings.job_name = job_name;
  t.job.settings.age_count = 41;
  t.job.settings.reference_year = 2015;
  t.job.settings.CommsFlags[0] = 1;
  o.JobParameterTable.resize(210, 47);
  o.ModelOptions(7) = 60;
  o.ModelOptions(18) = 1;
  o.AnalysisOptions(33) = csv;
  for (const auto& [element, value] : std::vector<std::pair<int, double>>{
           {1, 1}, {25, 1}, {27, 30}, {28, 40}, {29, 2014}, {30, 2017}, {41, 1}, {55, 1},
           {56, 1}, {57, 2015}, {58, 2017}, {59, 60}})
    o.AnalysisOptions(element) = value;
}

// Every analysis of this folder, in both output forms, on a population the
// writer saved and the driver loads, with the example root's templates.
TEST(AnalysisChain, EveryAnalysisWritesItsOutputsFromTheExampleTemplates) {
  for (const double csv : {0.0, 1.0}) {
    SavedPopulationTestJob t;
    JobOptions& o = t.job.options;
    o.SimulationFrameOptions(7) = 1;
    t.make_store();
    save_simulated_population(t.job);
    deallocate_population_characteristics(t.job);

    switch_on_every_analysis(t, "chain", csv);
    run_population_analyses(t.job);

    const fs::path d = t.dir();
    for (const char* workbook : {"chain_cal.xls", "income_moments - all.xls",
                                 "income_moments - grad.xls", "income_moments - semp.xls",
                                 "poverty analysis.xls", "DA1.xls"})
      EXPECT_TRUE(fs::is_directory(d / workbook)) << workbook << " csv " << csv;
    for (const char* file : {"chain_cal.csv", "income_moments - all1.csv", "income_moments - all.csv",
                             "poverty1.csv", "poverty2.csv", "poverty3.csv", "poverty4.csv"})
      EXPECT_EQ(fs::exists(d / "anals" / file), csv > 0.5) << file;
    EXPECT_TRUE(fs::exists(d / "long_file" / "psnno.dat"));
    if (csv < 0.5) {
      // The filled copies hold the ranges, the templates stay as they were.
      EXPECT_NE(file_text(d / "DA1.xls" / "comparisons employment.csv"),
                file_text(d / "analysis_files" / "DA1.xls" / "comparisons employment.csv"));
      EXPECT_NE(file_text(d / "chain_cal.xls" / "sim_output.csv"),
                file_text(d / "analysis_files" / "calibn.xls" / "sim_output.csv"));
    }
  }
}

}  // namespace

namespace {

// The files under `folder`, by their path below it.
std::map<std::string, std::string> texts_below(const fs::path& folder) {
  std::map<std::string, std::string> texts;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      texts[fs::relative(entry.path(), folder).string()] = file_text(entry.path());
  return texts;
}

// A population of a few hundred rows of singles and couples over the life
// course's ages, saved nowhere, with every analysis of this folder switched
// on in the CSV form.
void make_varied_population(SavedPopulationTestJob& t, const std::string& job_name) {
  constexpr int kRowsOfTest = 600;
  JobOptions& o = t.job.options;
  o.SimulationFrameOptions(7) = 1;
  t.make_store(kRowsOfTest);
  PopulationStore& s = t.store();
  for (int row = 1; row <= kRowsOfTest; ++row)
    for (int year = 1; year <= SavedPopulationTestJob::kYears; ++year) {
      s.age(row, year) = 20 + (row * 7) % 45 + year;
      s.na(row, year) = row % 3 == 0 ? 2 : 1;
      s.nk(row, year) = row % 5 == 0 ? 1 : 0;
      s.eqs(row, year) = 1.0 + 0.1 * (row % 4);
      s.leis(row, year) = 0.3 + 0.001 * (row % 300);
      s.emp1(row, year) = (row % 7) * 0.3;
      s.emp2(row, year) = (row % 11) * 0.2;
      s.student(row, year) = row % 13 == 0 ? 1 : 0;
    }
  for (int row = 1; row <= kRowsOfTest; ++row) s.donor(row) = row % 17 == 0 ? s.psnno(row / 2 + 1) : 0;
  switch_on_every_analysis(t, job_name, 1.0);
  o.AnalysisOptions(27) = 25;  // income moments over ages 25 to 60
  o.AnalysisOptions(28) = 60;
  o.AnalysisOptions(60) = 1;   // dependent students apart
}

// Takes the outputs of the job directory (moved away, so the next run writes
// afresh): anals and long_file, and with `workbooks` the filled workbooks.
std::map<std::string, std::string> take_outputs(const fs::path& dir, bool workbooks) {
  std::map<std::string, std::string> outputs;
  for (const auto& [name, text] : texts_below(dir / "anals")) outputs["anals/" + name] = text;
  for (const auto& [name, text] : texts_below(dir / "long_file")) outputs["long_file/" + name] = text;
  if (workbooks)
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.is_directory() && entry.path().extension() == ".xls") {
        for (const auto& [name, text] : texts_below(entry.path()))
          outputs[entry.path().filename().string() + "/" + name] = text;
        fs::remove_all(entry.path());
      }
  fs::remove_all(dir / "anals");
  fs::remove_all(dir / "long_file");
  fs::create_directories(dir / "anals");
  return outputs;
}

// The analyses that pass over every row run parallel loops: each of their
// outputs has the same bytes at 1 and 8 threads.
TEST(AnalysisChain, OutputsAreTheSameAtOneAndEightThreads) {
  SavedPopulationTestJob t;
  make_varied_population(t, "threads");
  std::map<std::string, std::string> outputs_at[2];
  for (int run = 0; run < 2; ++run) {
    ScopedThreadCount threads(run == 0 ? 1 : 8);
    run_population_analyses(t.job);
    // The tables themselves, to the last bit, beside the files' rounded values.
    const auto put = [&](const std::string& name, const Array2<double>& table) {
      outputs_at[run]["table " + name] =
          std::string(reinterpret_cast<const char*>(table.data()), table.size() * sizeof(double));
    };
    for (const std::optional<int> cohort : {std::optional<int>(), std::optional<int>(1975)}) {
      const CalibrationResult calibration = compute_calibration(t.job, std::nullopt, cohort);
      put("calibration" + std::to_string(cohort.value_or(0)), calibration.table);
      put("wealth by band" + std::to_string(cohort.value_or(0)), calibration.wealth_by_band);
    }
    const PovertyTables poverty = compute_poverty(t.job);
    for (const auto& [name, table] : {std::pair{"absolute", &poverty.absolute},
                                      {"relative", &poverty.relative},
                                      {"budget", &poverty.budget},
                                      {"lines", &poverty.lines}})
      put(std::string("poverty ") + name, *table);
    const IncomeMoments moments = compute_income_moments(t.job, 1);
    for (std::size_t k = 0; k < moments.blocks.size(); ++k)
      put("income moments " + std::to_string(k), moments.blocks[k]);
    for (const auto& [name, text] : take_outputs(t.dir(), false)) outputs_at[run][name] = text;
  }
  EXPECT_GT(outputs_at[0].size(), 80u);
  for (const char* file : {"anals/threads_cal.csv", "anals/income_moments - all.csv",
                           "anals/poverty1.csv", "anals/poverty4.csv", "long_file/net.dat"})
    EXPECT_TRUE(outputs_at[0].count(file)) << file;
  for (const auto& [name, text] : outputs_at[0]) EXPECT_EQ(outputs_at[1][name], text) << name;
}

}  // namespace

namespace {

// With no analysis that runs alone among them, the calibrations (a cross
// section and two cohorts), the income-moment groups, the poverty analysis
// and the long file are computed side by side in one region: their outputs
// are those of each analysis run by itself, in both output forms, at 1 and
// at 8 threads.
TEST(AnalysisChain, AnalysesSideBySideWriteWhatEachWritesAlone) {
  for (const double csv : {0.0, 1.0}) {
    SavedPopulationTestJob t;
    make_varied_population(t, "side");
    JobOptions& o = t.job.options;
    o.AnalysisOptions(33) = csv;
    o.AnalysisOptions(55) = 0;  // the distributional analysis runs alone
    o.AnalysisOptions(2) = 1;
    o.AnalysisOptions(3) = 2016;
    o.AnalysisOptions(13) = 2;
    o.AnalysisOptions(14) = 1975;
    o.AnalysisOptions(15) = 1990;
    std::map<std::string, std::string> alone;
    {
      ScopedThreadCount threads(1);
      analyse_calibration(t.job, 2016, std::nullopt);
      analyse_calibration(t.job, std::nullopt, 1975);
      analyse_calibration(t.job, std::nullopt, 1990);
      analyse_income_moments(t.job);
      POVERTY_STATS(t.job);
      write_long_file_microdata(t.job);
      alone = take_outputs(t.dir(), true);
    }
    EXPECT_GT(alone.size(), 90u);
    for (const int n : {1, 8}) {
      ScopedThreadCount threads(n);
      run_population_analyses(t.job);
      EXPECT_EQ(take_outputs(t.dir(), true), alone) << n << " threads, csv " << csv;
    }
  }
}

}  // namespace
