#include "jobs/background_population_release.h"

#include <gtest/gtest.h>

#include <memory>

#include "population/kept_starting_population.h"
#include "population/population_test_job.h"

namespace {

// A store with optional arrays of both element types present, filled.
void make_store(PopulationTestJob& t) {
  t.set(&JobOptions::ModelOptions, 18, 1);  // couples: the integer partner links
  t.set(&JobOptions::ModelOptions, 62, 1);  // education records
  allocate_population_characteristics(t.job, 5, t.store().years_held);
  t.store().unit_count = 5;
  fill_distinct(t.store());
  t.job.kept_starting_population = std::make_shared<KeptStartingPopulation>();
}

TEST(BackgroundPopulationRelease, LeavesTheStoreAsTheReleaseInPlaceDoes) {
  PopulationTestJob in_place, in_background;
  make_store(in_place);
  make_store(in_background);
  ASSERT_TRUE(in_background.store().spouse_link.present());
  deallocate_population_characteristics(in_place.job);
  release_population_in_background(in_background.job);
  in_background.job.run.background_release.wait();
  EXPECT_FALSE(population_in_memory(in_background.job));
  EXPECT_EQ(store_snapshot(in_background.store()), store_snapshot(in_place.store()));
  EXPECT_EQ(in_background.store().years_held, 4);
  EXPECT_EQ(in_background.store().reference_period, 2);
  EXPECT_EQ(in_background.store().unit_count, 5);
  EXPECT_FALSE(in_background.job.kept_starting_population);
  // A store released already is left alone, as by the release in place.
  release_population_in_background(in_background.job);
  in_background.job.run.background_release.wait();
  EXPECT_EQ(store_snapshot(in_background.store()), store_snapshot(in_place.store()));
}

}  // namespace
