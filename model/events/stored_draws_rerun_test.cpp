// A simulation rerun from a saved innovation set meets the same deaths and
// health paths: the set keeps the event draws as drawn, although the age path
// and the health projection rescale them in place.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "events/age_path.h"
#include "events/health_states.h"
#include "events/events_testing.h"
#include "innovations/innovations.h"
#include "testing/temp_root.h"

namespace {

struct Outcome {
  std::vector<double> death_ages, ages, health;
};

// Ten persons born 1980 to 1984 over columns 2007..2018, deaths drawn at 0.3 a
// year, two health states with a 0.6 / 0.4 forward row from every state.
Outcome simulate(const TempRoot& root, const char* job_name, bool from_saved) {
  EventFixture f(16, 10, 12, 4);
  Job& job = f.job();
  job.run.root_directory = root.path();
  job.run.job_directory = root.path() / "simulations" / job_name;
  std::filesystem::create_directories(job.run.job_directory);
  job.run.uniform_generator.use_seed(from_saved ? 99 : 4242);
  JobSettings& s = job.settings;
  s.population_size = 10;
  s.first_table_age = f.derived().table_age_offset;
  s.health_innovations_on = from_saved ? 0 : 1;
  s.innovations_from_simulation = from_saved ? 1 : 0;
  s.innovations_simulation_name = from_saved ? "first" : "";
  s.fresh_population_flag = 0;
  s.hl2_first_column = 2000;
  s.hl2_last_column = 2020;
  // A stored set is read with the child-age planes it was stored with.
  job.options.InnovationOptions(6) = job.options.DemographicOptions(6);
  job.innovations = Innovations{};
  init_simulation_innovations(job);

  JobOptions& o = job.options;
  o.SimulationFrameOptions(6) = 1;
  o.HealthOptions(1) = 2;
  o.HealthOptions(61) = o.HealthOptions(62) = 1;
  DerivedParameters& d = f.derived();
  d.AgeYearDemographicProfiles(1).fill(0.3);
  d.HealthTransitionSecondTable.resize(11, 2, 2, 2, 3);
  d.HealthTransitionFirstTable.resize(11, 2, 3, 3);
  for (int i = 1; i <= 11; ++i)
    for (int from = 1; from <= 2; ++from)
      for (int v = 1; v <= 2; ++v) {
        d.HealthTransitionSecondTable(i, 1, from, v, 1) = 0.6;
        d.HealthTransitionSecondTable(i, 2, from, v, 1) = 0.4;
      }
  PopulationStore& p = job.population;
  Outcome out;
  for (int r = 1; r <= 10; ++r) {
    p.bcohort(r) = 1.0 + 0.25 * (r % 9);
    fill_person_age_path(job, r, 2010);
    // The reference-year state is given.
    const int i = static_cast<int>(p.age(r, 4)) - 20 + 1;
    if (p.age(r, 4) > 0.5) job.innovations.health_state_by_age(r, i) = 1 + r % 2;
    project_health_states(job, r, 2010);
    out.death_ages.push_back(p.death_age(r));
    for (int c = 1; c <= 12; ++c) out.ages.push_back(p.age(r, c));
    for (int g = 1; g <= 11; ++g) out.health.push_back(job.innovations.health_state_by_age(r, g));
  }
  if (!from_saved) save_and_release_innovations(job, 10);
  return out;
}

TEST(StoredEventDraws, RerunFromTheSavedSetMeetsTheSameDeathsAndHealthPaths) {
  TempRoot root;
  const Outcome first = simulate(root, "first", false);
  const Outcome rerun = simulate(root, "second", true);
  EXPECT_EQ(rerun.death_ages, first.death_ages);
  EXPECT_EQ(rerun.ages, first.ages);
  EXPECT_EQ(rerun.health, first.health);
  // Deaths were drawn at different ages, so the draws did decide.
  std::vector<double> distinct = first.death_ages;
  std::sort(distinct.begin(), distinct.end());
  EXPECT_GT(std::unique(distinct.begin(), distinct.end()) - distinct.begin(), 2);
}

}  // namespace
