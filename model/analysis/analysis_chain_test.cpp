// The analyses on what their real sources give: a population saved by the
// saved-population writer and loaded back by the driver itself.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "analysis/long_file.h"
#include "analysis/run_population_analyses.h"
#include "population/saved_population_test_job.h"
#include "population/saved_population_writer.h"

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
