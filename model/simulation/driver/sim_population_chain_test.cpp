// The driver on a real job: the bundled example (ages 20 to 100, 2015 and ten
// years forward, period by period with migration and the evolving
// cross-section), loaded, solved and given its starting population by the
// job's own steps, then simulated with the job's own population-wide routines,
// first with a stand-in for the unit steps, then with the job's own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/nint.h"
#include "jobs/load_job.h"
#include "jobs/run_job.h"
#include "population/population_test_job.h"
#include "simulation/driver/sim_population.h"
#include "simulation/driver/simulation_services.h"
#include "testing/job_workbook.h"
#include "testing/temp_root.h"
#include "testing/thread_count.h"

namespace {

struct ExampleJob {
  TempRoot root;
  std::ostringstream out;
  std::istringstream in;
  Run run{out, in, root.path()};
  Job job{run};

  // `periods_forward` above 0 shortens the projection; `period_by_period`
  // false turns the migration and the evolving cross-section off, so that
  // the forward pass runs as one sweep over all years.
  explicit ExampleJob(int periods_forward = 0, bool period_by_period = true) {
    const auto example = std::filesystem::path(EXAMPLES_DIR) / "uk";
    const auto book = root.path() / "Job File1";
    std::filesystem::copy(example / "Job File1", book);
    std::filesystem::copy(example / "base_files", root.path() / "base_files",
                          std::filesystem::copy_options::recursive);
    if (periods_forward > 0) set_job_table_cell(book, 42, 4, std::to_string(periods_forward));
    if (!period_by_period) set_job_table_cell(book, 28, 66, "0");
    start_run_stopwatch(run.stopwatch);
    run.uniform_generator.use_seed(17);
    load_job(job, "Job File1", kFirstLoad, false);
    const JobSteps& steps = subsystem_steps();
    steps.grid_set_up(job);
    if (job.options.ModelOptions(28) > 0.1 && job.settings.uses_solved_decisions == 1)
      steps.solve_life_cycle(job);
    steps.init_innovations(job);
    steps.starting_population(job);
  }
};

// The least a forward step does to the flags: a unit projected from column C
// hands its flag on to C + 1, where its rows are present.
void move_flags_on(Job& job, SimulationWork& work, const BlockLoopArguments& a, int&) {
  PopulationStore& p = job.population;
  Array2<std::int32_t>& f = work.forward_projection_flags;
  const int age = work.age_index + nint(job.options.ModelOptions(6)) - 1;
  for (std::int32_t r = 1; r <= p.unit_count; ++r)
    for (int c = a.first_period; c <= a.last_period; ++c) {
      if (f(r, c) != 1 || nint(p.age(r, c)) != age) continue;
      f(r, c) = 0;
      if (c < p.years_held && p.age(r, c + 1) > 0.5) f(r, c + 1) = 1;
    }
}

SimulationServices flag_moving_unit_steps() {
  SimulationServices s = simulation_services_of_job();
  s.start_decision_rule_pass = [](Job&, SimulationWork&, int) {};
  s.age_decision_rules = [](Job&, SimulationWork&, const DecisionRulePassState&) {};
  s.prepare_unit_decisions = [](const Job&, SimulationWork&) {};
  s.block_loop = move_flags_on;
  return s;
}

TEST(SimPopulationChain, ExampleJobPeriodByPeriodWithItsOwnFamilyStepsAndMigration) {
  std::vector<double> stores[2];
  std::string text;
  int rows[2] = {0, 0};
  for (int k = 0; k < 2; ++k) {
    ScopedThreadCount threads(k == 0 ? 1 : 8);
    ExampleJob t;
    const int rows_before = t.job.population.unit_count;
    SIM_POPULATION(t.job, flag_moving_unit_steps());
    const PopulationStore& p = t.job.population;
    rows[k] = p.unit_count;
    EXPECT_GT(p.unit_count, rows_before);  // immigrants were created
    // Every couple of every year is linked both ways within one unit.
    for (int c = p.reference_period; c <= p.years_held; ++c)
      for (std::int32_t r = 1; r <= p.unit_count; ++r) {
        if (!(p.age(r, c) > 0.5) || !(p.na(r, c) > 1.5)) continue;
        const std::int32_t s = p.spouse_link(r, c);
        ASSERT_GT(s, 0) << "row " << r << " column " << c;
        EXPECT_EQ(p.spouse_link(s, c), r) << "row " << r << " column " << c;
        EXPECT_EQ(nint(p.ben_unit(s, c)), nint(p.ben_unit(r, c)));
      }
    EXPECT_GT(t.job.settings.evolving_cross_section_year, 2015);
    EXPECT_TRUE(std::filesystem::exists(t.run.job_directory / "popn_reference.dat"))
        << t.run.job_directory;
    stores[k] = store_snapshot(p);
    text = t.out.str();
  }
  EXPECT_EQ(rows[0], rows[1]);
  EXPECT_TRUE(stores[0] == stores[1]) << "the store differs between 1 and 8 threads";
  EXPECT_NE(text.find("completed population initialisation\n"
                      "simulating population forward through time\n"
                      "projecting data for 2015"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("projecting data for 2024"), std::string::npos);
  EXPECT_NE(text.find("completed population generation in"), std::string::npos);
}

void expect_own_unit_steps_thread_independent(bool period_by_period) {
  std::vector<double> stores[2];
  std::string lowered[2];  // the warnings report's counts of lowered consumption
  for (int k = 0; k < 2; ++k) {
    ScopedThreadCount threads(k == 0 ? 1 : 8);
    ExampleJob t(3, period_by_period);
    SIM_POPULATION(t.job);
    const PopulationStore& p = t.job.population;
    // Every unit present in a projected year has been given its spending.
    int units = 0;
    for (int c = p.reference_period; c < p.years_held; ++c)
      for (std::int32_t r = 1; r <= p.unit_count; ++r) {
        if (!(p.age(r, c) > 0.5) || nint(p.psnno(r)) != nint(p.ben_unit(r, c))) continue;
        EXPECT_TRUE(std::isfinite(p.cons(r, c))) << "row " << r << " column " << c;
        EXPECT_GT(p.cons(r, c), 0.0) << "row " << r << " column " << c;
        ++units;
      }
    EXPECT_GT(units, 0);
    EXPECT_EQ(t.job.settings.evolving_cross_section_year, 2017);
    if (!period_by_period) {
      EXPECT_NE(t.out.str().find("simulating age 20...21"), std::string::npos) << t.out.str();
    }
    stores[k] = store_snapshot(p);
    for (int e = 1; e <= t.job.warnings.warning_count(); ++e)
      if (t.job.warnings.entry(e) == 210) lowered[k] = std::string(t.job.warnings.place(e));
  }
  EXPECT_TRUE(stores[0] == stores[1]) << "the store differs between 1 and 8 threads";
  EXPECT_FALSE(lowered[0].empty());
  EXPECT_EQ(lowered[0], lowered[1]);
}

TEST(SimPopulationChain, ExampleJobWithItsOwnUnitStepsIsTheSameAtOneAndEightThreads) {
  expect_own_unit_steps_thread_independent(true);
}

TEST(SimPopulationChain, ExampleJobInOneSweepWithItsOwnUnitStepsIsTheSameAtOneAndEightThreads) {
  expect_own_unit_steps_thread_independent(false);
}

// What a unit's free wealth gains in the period its pensions are taken: the
// lump sums of its pots after their tax, less the wealth it puts into an
// annuity. Weekly money, as the pots are held in units of the pot price. The
// lump-sum tax rate goes by age band; the example has one rate for all bands.
double pension_take_up(const Job& job, std::int32_t r, int c) {
  const PopulationStore& p = job.population;
  if (nint(p.age(r, c)) != nint(p.prec(r, 1))) return 0.0;
  const OptionRecord& po = job.options.PensionOptions;
  const OptionRecord& pp = job.options.PolicyParameters;
  EXPECT_TRUE(pp(48) == pp(53) && pp(53) == pp(58)) << "lump sums taxed by age band";
  const double price = job.settings.pension_scale_value;
  double lump_sums = 0.0;
  if (job.options.ModelOptions(11) > 0.5 && p.OPpen.present())
    lump_sums += p.OPpen(r, c) * po(160) * price;
  if (job.options.ModelOptions(26) > 0.5 && p.PPpen.present())
    lump_sums += p.PPpen(r, c) * po(159) * price;
  return lump_sums * (1.0 - pp(48)) - std::max(0.0, p.w(r, c) / 52) * po(161);
}

// Consumption lowered to what a unit has, on the example's own decisions: no
// unit of any simulated year, the last one held included, consumes beyond its
// resources down to the lower bound of wealth (0), and the count of lowered
// units, of all the units stepped, is written for every year, on the console
// and in the warnings report, each count no larger than the units left
// exactly at the bound, and the consumption taken off, which with the
// consumption the units kept adds up to what they decided. The saved wealth
// is annual (52 weeks of the weekly wealth the steps hold). A unit taking its pensions has their lump sums,
// less the wealth it turns into an annuity, to spend as well.
TEST(SimPopulationChain, ExampleJobCountsTheUnitsWhoseConsumptionIsLoweredInEveryYear) {
  ExampleJob t(3);
  SIM_POPULATION(t.job);
  const PopulationStore& p = t.job.population;
  const std::string text = t.out.str();
  ASSERT_EQ(t.job.options.ModelOptions(14), 0);
  std::string report;
  for (int k = 1; k <= t.job.warnings.warning_count(); ++k)
    if (t.job.warnings.entry(k) == 210) report = std::string(t.job.warnings.place(k));
  for (int c = p.reference_period; c <= p.years_held; ++c) {
    int units = 0, at_bound = 0;
    double kept = 0.0;
    for (std::int32_t r = 1; r <= p.unit_count; ++r) {
      if (!(p.age(r, c) > 0.5) || nint(p.psnno(r)) != nint(p.ben_unit(r, c))) continue;
      ++units;
      kept += p.cons(r, c);
      const double left = p.w(r, c) / 52 + pension_take_up(t.job, r, c) + p.net(r, c) +
                          p.hsguret(r, c) - p.cons(r, c) - p.comexcc(r, c) - p.comexhl(r, c) -
                          p.comexhs(r, c) - p.comexot(r, c);
      EXPECT_GE(left, -1e-6) << "row " << r << " column " << c;
      if (std::fabs(left) < 1e-6 && p.cons(r, c) > 0.0) ++at_bound;
    }
    const int year = 2015 + c - p.reference_period;
    const std::string head =
        std::to_string(year) + ": consumption lowered to the unit's resources for ";
    const std::size_t at = text.find("\n" + head);
    ASSERT_NE(at, std::string::npos) << year << "\n" << text;
    const std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
    EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    const int lowered = std::stoi(line.substr(head.size()));
    EXPECT_NE(line.find(" of " + std::to_string(units) + " units"), std::string::npos)
        << line << " " << units;
    EXPECT_GT(lowered, 0) << line;
    EXPECT_LE(lowered, at_bound) << line;
    double taken_off = 0, share = 0, decided = 0;
    ASSERT_EQ(std::sscanf(line.c_str() + line.find("; taken off "),
                          "; taken off %lf a week, %lf %% of the %lf decided by all units",
                          &taken_off, &share, &decided),
              3)
        << line;
    EXPECT_GT(taken_off, 0.0) << line;
    EXPECT_NEAR(decided - taken_off, kept, 1.0) << line;  // each printed to the unit
    EXPECT_NEAR(share, 100 * taken_off / decided, 0.05 + 50 / decided) << line;
  }
}

}  // namespace
