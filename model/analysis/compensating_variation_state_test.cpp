#include "analysis/compensating_variation_state.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "core/fatal.h"
#include "decisions/grid/axes_su.h"
#include "jobs/load_job.h"
#include "population/population_store.h"
#include "simulation/unit_step/unit_decisions_testing.h"
#include "simulation/unit_step/unit_health_cell.h"
#include "simulation/unit_step/unit_state_point.h"
#include "testing/example_root.h"
#include "testing/job_workbook.h"

namespace fs = std::filesystem;

namespace {

struct OptionValue {
  int column, element;
  double value;
};

int active_dimensions(const StateGrid& grid, int period) {
  int count = 0;
  for (int d = 1; d <= grid.dimension_count(); ++d)
    if (grid.grid_axes(period, 1, d) > 0.1) ++count;
  return count;
}

// The example job with `options` set, loaded, its grid built and one unit in
// the store: the unit's state has at every period as many entries as the
// grid has active dimensions there, in the working-age and the older layout.
// Returns the entries at each period.
std::vector<int> expect_states_fit_the_grid(const std::string& label,
                                            const std::vector<OptionValue>& options) {
  TempRoot root;
  copy_example_root(fs::path(EXAMPLES_DIR) / "uk", root);
  // Points and upper bounds of the axes that the example leaves without them.
  const std::vector<OptionValue> axes = {
      {column::StatePensionOptions, 24, 9},  {column::StatePensionOptions, 26, 9},
      {column::StatePensionOptions, 21, 5},  {column::StatePensionOptions, 22, 5},
      {column::StatePensionOptions, 30, 4},  {column::StatePensionOptions, 31, 4},
      {column::StatePensionOptions, 12, 1e4}, {column::StatePensionOptions, 33, 3},
      {column::EmploymentOptions, 32, 100},  {column::StatePensionOptions, 32, 3},
      {column::StatePensionOptions, 10, 1e4}, {column::StatePensionOptions, 29, 3},
      {column::StatePensionOptions, 6, 100}, {column::StatePensionOptions, 28, 3},
      {column::StatePensionOptions, 27, 3}};
  for (const OptionValue& o : axes)
    set_job_table_cell(root.path() / "Job File1", o.column, o.element, o.value);
  for (const OptionValue& o : options)
    set_job_table_cell(root.path() / "Job File1", o.column, o.element, o.value);
  std::ostringstream out;
  std::istringstream in;
  Run run(out, in, root.path());
  Job job(run);
  load_job(job, "Job File1", kFirstLoad, false);
  AXES_SU(job);
  PopulationStore& s = job.population;
  s.years_held = 1;
  s.reference_period = 1;
  allocate_population_characteristics(job, 1, 1);
  s.unit_count = 1;
  s.na(1, 1) = 1;
  s.prec(1, 1) = 67;
  if (s.hlthstate.present()) s.hlthstate(1, 1) = 1;
  if (s.education.present())
    for (int k = 1; k <= 5; ++k) s.education(1, k) = 1;
  if (s.educndage.present())
    for (int k = 1; k <= 4; ++k) s.educndage(1, k) = 999;

  const int first_age = static_cast<int>(job.options.ModelOptions(6));
  const int last_working_age = static_cast<int>(job.options.ModelOptions(5));
  int working = 0, older = 0;
  std::vector<double> state;
  std::vector<int> counts;
  for (int p = 1; p <= job.settings.age_count; ++p) {
    const int age = p + first_age - 1;
    const CompensatingVariationUnit unit{1, 1, p, age, 1, 1.0};
    const int n = build_compensating_variation_state(job, unit, state);
    EXPECT_EQ(n, active_dimensions(job.state_grid, p)) << label << ", age " << age;
    (age <= last_working_age ? working : older) += 1;
    counts.push_back(n);
  }
  EXPECT_GT(working, 0) << label;
  EXPECT_GT(older, 0) << label;
  return counts;
}

namespace c = column;
constexpr int kWageEquation = 22, kSelfEmployment = 45, kTransitions = 46;

TEST(CompensatingVariationState, EveryEntryMatchesTheGridsDimensions) {
  const struct {
    const char* label;
    std::vector<OptionValue> options;
  } cases[] = {
      {"the example job", {}},
      // The example holds occupational pensions bought as annuities.
      {"no occupational pension", {{c::ModelOptions, 11, 0}}},
      {"personal pension", {{c::ModelOptions, 26, 1}}},
      {"both pensions", {{c::ModelOptions, 11, 1}, {c::ModelOptions, 26, 1}}},
      {"annuity bought with wealth alone",
       {{c::PensionOptions, 156, 1}, {c::PensionOptions, 161, 0.25}, {c::ModelOptions, 11, 0}}},
      {"cp1 pension", {{c::PensionOptions, 21, 1}}},
      {"cp2 rights", {{c::PensionOptions, 23, 1}}},
      {"tax-favoured savings", {{c::ModelOptions, 47, 1}}},
      {"unemployment insurance", {{c::EmploymentOptions, 25, 1}}},
      {"wage offers", {{c::EmploymentOptions, 3, 1}, {c::EmploymentOptions, 4, 1}}},
      {"carer", {{c::ModelOptions, 45, 1}, {c::HealthOptions, 5, 1}}},
      {"disability", {{c::ModelOptions, 45, 1}, {c::HealthOptions, 4, 1}}},
      {"health", {{c::ModelOptions, 45, 1}, {c::HealthOptions, 7, 50}}},
      {"health at all ages", {{c::ModelOptions, 45, 1}, {c::HealthOptions, 3, 1}}},
      {"public sector", {{c::EmploymentOptions, 7, 1}, {kTransitions, 1, 1}}},
      {"self-employment", {{kSelfEmployment, 1, 1}, {kSelfEmployment, 3, 1}}},
      {"wage discontinuity",
       {{c::EmploymentOptions, 1, 1}, {c::EmploymentOptions, 8, 1}, {c::EmploymentOptions, 9, 50}}},
      {"students",
       {{c::EducationOptions, 6, 1}, {c::EducationOptions, 105, 25}, {c::ModelOptions, 62, 1},
        {c::EducationOptions, 1, 2}}},
      {"pension take-up", {{c::PolicyParameters, 44, 1}, {c::ModelOptions, 11, 1}}},
      {"education", {{c::ModelOptions, 62, 1}, {c::EducationOptions, 1, 2}}},
      {"wage effect", {{kWageEquation, 1, 1}, {kWageEquation, 2, 1}, {kWageEquation, 17, 0.04}}},
      {"children", {{c::ModelOptions, 19, 1}}},
      {"two child groups", {{c::ModelOptions, 19, 1}, {c::DemographicOptions, 7, 2}}},
      {"disabled children", {{c::ModelOptions, 19, 1}, {c::HealthOptions, 6, 1}}},
  };
  std::map<std::string, std::vector<int>> counts_of;
  for (const auto& test : cases) {
    try {
      const std::vector<int> counts = expect_states_fit_the_grid(test.label, test.options);
      counts_of[test.label] = counts;
      // Each setting switches an entry on at some age.
      if (!test.options.empty()) {
        EXPECT_NE(counts, counts_of["the example job"]) << test.label;
      }
    } catch (const FatalStop& stop) {
      ADD_FAILURE() << test.label << ": " << stop.lines().front();
    }
  }
  // The children of the unit take one entry per child group at working ages
  // (ages 20..70 of the example, periods 1..51), and none at older ages.
  const auto& one = counts_of["children"];
  const auto& two = counts_of["two child groups"];
  ASSERT_EQ(one.size(), two.size());
  for (std::size_t p = 0; p < one.size(); ++p)
    EXPECT_EQ(two[p], one[p] + (p < 51 ? 1 : 0)) << "period " << p + 1;
}

// The state a unit is valued at is the one the simulation looked its
// decisions and value up at, entry by entry, at every age of the solver's
// test job (working ages 20 and 21, older ages 22 and 23): with one or both
// wage offers, an adult without an offer, and the health of a couple's
// adults, whose lower code plays the solution's first adult (the pair of
// codes gives the health cell, the offers follow the adults' roles, and a
// partner playing the first adult whose health rules out an offer holds the
// offer state 1); in a population read back from files, without the year's
// partner link, the partner is the other member of the benefit unit.
// Resources (entry 1) are the simulation's wealth in the
// store's money: the valuation reads them from the saved population, in
// model prices per week.
TEST(CompensatingVariationState, EveryEntryIsTheOneTheSimulationLookedUp) {
  const struct {
    const char* name;
    double both_offers;
    double adults;
    int own_health, partner_health;
    double own_offer, partner_offer;
    bool linked = true;  // the partner link of the year held, else the benefit unit alone
  } cases[] = {
      {"a single adult without an offer", 0, 1, 2, 1, 0, 1},
      {"a single adult with an offer", 0, 1, 1, 1, 1, 1},
      {"a couple, the reference adult in higher health", 0, 2, 2, 1, 0, 1},
      {"a couple, the reference adult in lower health", 0, 2, 1, 2, 0, 1},
      {"a couple of equal health", 0, 2, 2, 2, 0, 1},
      {"both offers, the reference adult without one", 1, 2, 2, 1, 0, 1},
      {"both offers, the partner playing the first adult", 1, 2, 1, 2, 0, 1},
      {"both offers, the partner without one, playing the first adult", 1, 2, 1, 2, 1, 0},
      {"read back from files: the partner found by the benefit unit", 1, 2, 1, 2, 1, 0, false},
  };
  constexpr int kC = UnitDecisionFixture::kReference;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    UnitDecisionFixture f([&](Job& j) {
      // The valuation holds no persistent earnings innovation.
      j.options.WageEquationParameters(4) = 0;
      j.options.ModelOptions(45) = 1, j.options.HealthOptions(1) = 2;
      j.options.HealthOptions(3) = 1;   // health at every age
      j.options.HealthOptions(12) = 1;  // code 2 rules out a wage offer
      j.options.EmploymentOptions(3) = 1, j.options.EmploymentOptions(4) = k.both_offers;
      j.health_pair_table.resize(4, 2);
      j.health_pair_table.fill(1.0);
    });
    PopulationStore& s = f.pop();
    for (int r = 1; r <= f.rows; ++r) s.psnno(r) = 100 + r;
    s.w.fill(3.5 * 52.0);
    s.humcap.fill(2.5);
    s.na(1, kC) = k.adults;
    s.ben_unit(1, kC) = s.psnno(1);
    s.hlthstate(1, kC) = k.own_health;
    s.wage_offer(1, kC) = k.own_offer;
    if (s.wage_offer2.present()) s.wage_offer2(1, kC) = k.partner_offer;
    if (k.adults > 1.5) {
      // The partner in row 3; row 2 a unit of its own.
      s.spouse_link(1, kC) = 3;
      s.ben_unit(2, kC) = s.psnno(2);
      s.ben_unit(3, kC) = s.psnno(1);
      s.hlthstate(2, kC) = 3 - k.partner_health;
      s.hlthstate(3, kC) = k.partner_health;
    }
    int compared = 0;
    for (int age_index = 1; age_index <= f.grid().age_count(); ++age_index) {
      SCOPED_TRACE("age index " + std::to_string(age_index));
      f.set_age(age_index);
      const UnitPeriodRecord record = f.record();
      UnitPeriodFactors factors;
      const UnitHealthCell health = unit_health_cell(f.job(), 1, kC, record);
      UnitStatePoint simulated;
      build_unit_state_point(f.job(), f.work, 1, kC, kC, record, factors, f.work.bounds, health,
                             simulated);
      if (!k.linked) s.spouse_link.fill(0);
      std::vector<double> state;
      const int n = build_compensating_variation_state(
          f.job(), {1, kC, age_index, record(3), record(11), 1.0}, state);
      ASSERT_EQ(n, simulated.count);
      EXPECT_EQ(state[0], std::max(f.job().options.schedules.column11(age_index),
                                   simulated.x[0] / 52.0));
      for (int d = 2; d <= n; ++d)
        EXPECT_EQ(state[static_cast<std::size_t>(d - 1)], simulated.x[static_cast<std::size_t>(d - 1)])
            << "entry " << d;
      ++compared;
      s.spouse_link(1, kC) = 3;
    }
    EXPECT_EQ(compared, 4);
  }
}

}  // namespace

