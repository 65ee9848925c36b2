/*
 * Checks which arrays an allocation creates, what shape each one gets, and how the store behaves
 * on empty counts, a repeated allocation and a release. The tests collect the present arrays into
 * a map from name to extents and compare it with an independent table of expected shapes. Array
 * totals guard against a missing or surplus array, while a table of option settings covers the
 * conditions that join, nest or round options.
 */
#include "population/population_store.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "population/population_test_job.h"

namespace {

using O = JobOptions;
using Extents = std::vector<std::int64_t>;

// Goes by the presence flag, so arrays without elements are included. Names are the map keys: two
// arrays listed under one name would collapse into one entry and show up as a wrong total.
std::map<std::string, Extents> present_arrays(const PopulationStore& s) {
  std::map<std::string, Extents> found;
  for_each_store_array(s, [&](const char* name, const auto& a) {
    if (a.present()) found[name] = Extents(a.extents().begin(), a.extents().end());
  });
  return found;
}

// Sets enough options to create each array that allocation can make, not each option it reads. For
// example, pension option 21 suffices for `cp1` and option 6 for `cp2`, and `cpinc` follows from
// either.
void switch_every_option_on(PopulationTestJob& t) {
  for (const auto& [record, element] : std::vector<std::pair<OptionRecord O::*, int>>{
           {&O::ModelOptions, 11},          {&O::ModelOptions, 18},
           {&O::ModelOptions, 19},          {&O::ModelOptions, 26},
           {&O::ModelOptions, 33},          {&O::ModelOptions, 45},
           {&O::ModelOptions, 47},          {&O::ModelOptions, 60},
           {&O::ModelOptions, 62},          {&O::ModelOptions, 64},
           {&O::PensionOptions, 6},         {&O::PensionOptions, 14},
           {&O::PensionOptions, 20},        {&O::PensionOptions, 21},
           {&O::HealthOptions, 4},          {&O::HealthOptions, 5},
           {&O::HealthOptions, 6},          {&O::EmploymentOptions, 3},
           {&O::EmploymentOptions, 4},      {&O::EmploymentOptions, 7},
           {&O::EmploymentOptions, 25},     {&O::EducationOptions, 6},
           {&O::SelfEmploymentOptions, 1},  {&O::SelfEmploymentOptions, 3},
           {&O::ConsumptionOptions, 1},     {&O::IndirectTaxParameters, 1},
           {&O::WageEquationParameters, 2}, {&O::EconomyOptions, 67}})
    t.set(record, element, 1);
  // The counts round to 20 and 21, so `user_tax` is present, and their difference of 1.4 rounds to
  // one slice.
  t.set(&O::PolicyParameters, 12, 20).set(&O::PolicyParameters, 13, 21.4);  // NT = 1
  t.set(&O::DemographicOptions, 6, 2);                                      // NC = 3
  t.job.settings.child_group_count = 2;
  t.job.settings.child_place_count = 3;
}

// The extents of an array of `name` in a store of NU rows, T years held and
// an outcome span TX, with NK = 2, NB = 3, NT = 1, NC = 3.
Extents expected_extents(const std::string& name, int NU, int T, int TX) {
  // These are sized by the years held and not by the outcome span. An array missing from this set
  // is expected to have TX columns, so a new per-year state must be added here.
  static const std::set<std::string> per_year_states = {
      "age",         "ben_unit",  "eqs",        "hlthstate",   "na",         "nk",      "region",
      "carer",       "dlastate",  "ind_eff",    "pubsec",      "semp",       "student", "training",
      "train_decis", "traintime", "wage_offer", "wage_offer2", "spouse_link"};
  static const std::set<std::string> per_row = {"bcohort",   "death_age",  "donor", "emig_age",
                                                "immig_age", "immig_type", "psnno", "yrenter"};
  // Extents after the row dimension. The last three entries hold the child counts set by
  // `switch_every_option_on` and are wrong for other settings.
  static const std::map<std::string, Extents> fixed = {{"inherit_age", {5}},
                                                       {"inherit_val", {5}},
                                                       {"education", {5}},
                                                       {"educndage", {4}},
                                                       {"nk_psnno", {3}},
                                                       {"child_link", {3}},
                                                       {"child_birth_periods", {3, 3}}};
  if (per_row.count(name)) return {NU};
  if (per_year_states.count(name)) return {NU, T};
  if (auto it = fixed.find(name); it != fixed.end()) {
    Extents e{NU};
    e.insert(e.end(), it->second.begin(), it->second.end());
    return e;
  }
  if (name == "prec") return {NU, TX == T ? 1 : 2};
  if (name == "ben" || name == "tax") return {NU, TX, 7};
  if (name == "user_tax") return {NU, TX, 1};
  if (name == "nk_all" || name == "nkd_all") return {NU, T, 2};
  // Whatever is not named above is taken to be an outcome array of rows by span, which also
  // catches an unlisted array of another shape as long as T and TX differ.
  return {NU, TX};
}

}  // namespace

// The span equals the four years held, so this also covers the single-column form of `prec`. Equal
// extents cannot show a mix-up of T and TX; the next test does that.
TEST(PopulationStore, AllOptionsOffGivesTheFortySixArraysEveryStoreHolds) {
  PopulationTestJob t;
  EXPECT_FALSE(population_in_memory(t.job));
  allocate_population_characteristics(t.job, 3, 4);
  EXPECT_TRUE(population_in_memory(t.job));
  const auto found = present_arrays(t.store());
  EXPECT_EQ(found.size(), 46u);
  for (const auto& [name, extents] : found)
    EXPECT_EQ(extents, expected_extents(name, 3, 4, 4)) << name;
  // One sample each of the count-driven, switch-driven and separately created arrays, to show that
  // absence is real and not just a matter of the total.
  for (const char* name : {"user_tax", "spouse_link", "cp2", "hlthstate", "data_labour_status"})
    EXPECT_EQ(found.count(name), 0u) << name;
}

TEST(PopulationStore, AllOptionsOnGivesNinetyFourArraysWithTheirExtents) {
  PopulationTestJob t;
  switch_every_option_on(t);
  // With six outcome columns against four years held, an array sized by the wrong one fails the
  // comparison, and `prec` takes its two-column form.
  allocate_population_characteristics(t.job, 3, 6);  // TX differs from T = 4
  const auto found = present_arrays(t.store());
  EXPECT_EQ(found.size(), 94u);
  EXPECT_EQ(found.count("data_labour_status"), 0u);  // the starting population makes it
  for (const auto& [name, extents] : found)
    EXPECT_EQ(extents, expected_extents(name, 3, 4, 6)) << name;
  // The code relies on links and birth periods starting at zero. None of these arrays is empty
  // here (12, 9 and 27 elements), so the loops do compare values.
  const PopulationStore& s = t.store();
  for (const auto* a : {&s.spouse_link, &s.child_link})
    for (int x : a->storage()) EXPECT_EQ(x, 0);
  for (double x : s.child_birth_periods.storage()) EXPECT_EQ(x, 0.0);
}

// Each case lists only the arrays its options should decide; others are not checked. The `what`
// text identifies the failing case in the output.
TEST(PopulationStore, OptionConditionsDecidePresence) {
  struct Case {
    const char* what;
    std::vector<std::tuple<OptionRecord O::*, int, double>> options;
    int child_places;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"equal output counts",
       {{&O::PolicyParameters, 12, 20}, {&O::PolicyParameters, 13, 20}},
       0,
       {},
       {"user_tax"}},
      {"output counts 20.4 and 20.6 round apart but differ by 0",
       {{&O::PolicyParameters, 12, 20.4}, {&O::PolicyParameters, 13, 20.6}},
       0,
       {"user_tax"},
       {}},
      {"disability pension alone",
       {{&O::PensionOptions, 20, 1}},
       0,
       {"dppart"},
       {"cp1", "cp2", "cpinc"}},
      {"state pension 2 alone", {{&O::PensionOptions, 6, 1}}, 0, {"cp2", "cpinc"}, {"cp1"}},
      {"state pension 1 alone", {{&O::PensionOptions, 22, 1}}, 0, {"cp1", "cpinc"}, {"cp2"}},
      {"partner wage offers without wage offers",
       {{&O::EmploymentOptions, 4, 1}},
       0,
       {},
       {"wage_offer", "wage_offer2"}},
      {"self-employment with a product of 0.4",
       {{&O::SelfEmploymentOptions, 1, 1}, {&O::SelfEmploymentOptions, 3, 0.4}},
       0,
       {"semp"},
       {"obw"}},
      {"individual consumption without child places",
       {{&O::ConsumptionOptions, 1, 1}},
       0,
       {"cons_ind", "child_birth_periods"},
       {}},
      {"disabled children without explicit children",
       {{&O::HealthOptions, 6, 1}},
       0,
       {"nkd_all"},
       {"nk_all", "nk_psnno", "child_link"}},
      {"switches count only above 0.5", {{&O::ModelOptions, 45, 0.5}}, 0, {}, {"hlthstate"}},
  };
  for (const auto& c : cases) {
    // A fresh job per case keeps options from leaking between cases, and a second allocation in
    // one job would stop.
    PopulationTestJob t;
    for (const auto& [record, element, value] : c.options) t.set(record, element, value);
    t.job.settings.child_place_count = c.child_places;
    allocate_population_characteristics(t.job, 2, 4);
    const auto found = present_arrays(t.store());
    for (const auto& name : c.present) EXPECT_EQ(found.count(name), 1u) << c.what << ": " << name;
    for (const auto& name : c.absent) EXPECT_EQ(found.count(name), 0u) << c.what << ": " << name;
  }
  // Repeats the rounding case to look at the size: the array is present, yet 20.6 - 20.4 rounds to
  // no slices.
  PopulationTestJob t;
  t.set(&O::PolicyParameters, 12, 20.4).set(&O::PolicyParameters, 13, 20.6);
  allocate_population_characteristics(t.job, 2, 4);
  EXPECT_EQ(t.store().user_tax.extent(3), 0);
  // `nkd_all` takes its last extent from the child group count even though the explicit child
  // arrays are off.
  PopulationTestJob nk;
  nk.set(&O::HealthOptions, 6, 1);
  nk.job.settings.child_group_count = 3;
  allocate_population_characteristics(nk.job, 2, 4);
  EXPECT_EQ(nk.store().nkd_all.extent(3), 3);
}

// Rows of -5 and -2 years held are clamped to 0 and nothing stops. The store still counts as in
// memory, which is why presence cannot be judged by size.
TEST(PopulationStore, EmptyAndNegativeCountsGiveArraysWithoutElements) {
  PopulationTestJob t;
  t.store().years_held = -2;
  allocate_population_characteristics(t.job, -5, 0);
  EXPECT_TRUE(population_in_memory(t.job));
  EXPECT_EQ(t.store().cons.size(), 0);
  EXPECT_EQ(t.store().age.extent(2), 0);
  // Equality is tested on the clamped values; comparing the raw 0 and -2 would have given two
  // columns.
  EXPECT_EQ(t.store().prec.extent(2), 1);  // TX = T = 0
}

TEST(PopulationStore, SecondAllocationStopsWithTheTwoLines) {
  PopulationTestJob t;
  allocate_population_characteristics(t.job, 3, 4);
  std::string prompt;
  // The second call asks for 9 rows and 9 columns so that any resizing would be visible in the
  // extent checked at the end. The message lines are compared in order.
  EXPECT_EQ(fatal_lines([&] { allocate_population_characteristics(t.job, 9, 9); }, &prompt),
            (std::vector<std::string>{
                "call to allocate global variables that store simulated characteristics",
                "when these variables are already allocated"}));
  EXPECT_EQ(prompt, "press enter to exit");
  EXPECT_EQ(t.store().cons.extent(1), 3);  // nothing was requested
}

TEST(PopulationStore, ReleaseEmptiesTheStoreAndAllowsANewOne) {
  PopulationTestJob t;
  switch_every_option_on(t);
  allocate_population_characteristics(t.job, 3, 6);
  // Allocation leaves this array out, so it is added by hand to have all 95 present before the
  // release.
  t.store().data_labour_status.allocate(3);
  // Allocation does not set the rows in use either; a nonzero value is needed to see that the
  // release keeps it.
  t.store().unit_count = 3;
  deallocate_population_characteristics(t.job);
  EXPECT_FALSE(population_in_memory(t.job));
  EXPECT_TRUE(present_arrays(t.store()).empty());
  EXPECT_EQ(t.store().unit_count, 3);  // the frame is not the release's
  EXPECT_EQ(t.store().years_held, 4);
  deallocate_population_characteristics(t.job);  // no store: nothing to touch

  // A released store must accept a new allocation in the same job. The second one changes both the
  // rows and `years_held`, so leftover extents from the first would show.
  PopulationTestJob plain;
  allocate_population_characteristics(plain.job, 2, 4);
  deallocate_population_characteristics(plain.job);
  plain.store().years_held = 7;
  allocate_population_characteristics(plain.job, 5, 7);
  // Span and years held are both 7 and the options are still off, so the total is again that of a
  // plain store.
  EXPECT_EQ(present_arrays(plain.store()).size(), 46u);
  EXPECT_EQ(plain.store().w.extent(1), 5);
  EXPECT_EQ(plain.store().w.extent(2), 7);
}
