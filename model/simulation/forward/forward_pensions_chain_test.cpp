// The pension procedures in the order of the forward step, on what a real job
// load gives them: a small job with occupational and personal pensions, the
// basic and the earnings-related state pension, through the loader, the
// derivation and the state grid; a store allocated as the simulation
// allocates it; units at a working age, at the receipt age and past the state
// pension age, stepped over the rows in the parallel loop.

#include <gtest/gtest.h>
#include <omp.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/nint.h"
#include "core/parallel_for.h"
#include "decisions/grid/axes_su.h"
#include "events/step_records.h"
#include "innovations/innovations.h"
#include "jobs/load_job.h"
#include "numerics/age_year_pension_ages.h"
#include "simulation/forward/forward_pensions.h"
#include "simulation/unit_step/unit_period_records.h"
#include "simulation/simulation_testing.h"
#include "testing/job_workbook.h"
#include "testing/temp_root.h"
#include "testing/thread_count.h"

namespace {

constexpr int kRows = 24, kYears = 3;

struct LoadedPensionJob : LoadedSimulationJob {

  LoadedPensionJob() {
    JobWorkbook wb;
    wb.set(column::ModelOptions, 18, 1)
        .set(column::ModelOptions, 11, 1)
        .set(column::ModelOptions, 26, 1)
        .set(column::ExpectationOptions, 52, 10)  // the earnings index among the series
        .set(column::StatePensionOptions, 6, 40)
        .set(column::StatePensionOptions, 8, 3000)
        .set(column::StatePensionOptions, 9, 1000)
        .set(column::StatePensionOptions, 11, 1e6)
        .set(column::PolicyParameters, 48, 0.1)
        .set(column::PolicyParameters, 53, 0.2)
        .set(column::PolicyParameters, 58, 0.3);
    const std::map<int, double> pension = {
        {21, 1},     {23, 1},    {27, 0.04},  {31, 0.03}, {32, 50},   {36, 0.03},
        {39, 6},    {40, 8},     {41, 10},   {93, 120},   {94, 180},  {95, 35},   {96, 100},
        {97, 1},    {104, 100},  {105, 150}, {106, 800},  {107, 0.2}, {108, 0.25}, {109, 0.01},
        {110, 0.02}, {122, 10},  {159, 0.25}, {160, 0.25}, {161, 0.1}, {164, 0.01}, {171, 50},
        {172, 1500}, {174, 0.05}, {178, 0.05}};
    for (const auto& [element, value] : pension) wb.set(column::PensionOptions, element, value);
    load(wb, kRows, kYears, 1, 5, true);
  }

  // Every unit single, present in both columns, at `age` with its receipt age;
  // money states that differ by row.
  void place_units(int age, int receipt_age) {
    PopulationStore& p = job.population;
    work.unit_contribution_rate.fill(0.0);
    for (int r = 1; r <= kRows; ++r) {
      p.psnno(r) = r;
      p.bcohort(r) = 1;
      p.prec(r, 1) = receipt_age;
      for (int c = 1; c <= kYears; ++c) {
        p.age(r, c) = age + c - 1;
        p.ben_unit(r, c) = r;
        p.na(r, c) = 1;
        p.emp1(r, c) = r % 3 == 0 ? 0 : 1;
      }
      p.w(r, 1) = 400.0 * r - 1000.0;
      p.OPpen(r, 1) = 0.3 * r;
      p.PPpen(r, 1) = 0.2 * r;
      p.cp1(r, 1) = r + 0.5;
      p.cp2(r, 1) = 0.1 * r;
    }
  }

  // One unit's pension procedures in the order of the forward step, with the
  // period's earnings as the earnings step would leave them.
  void step_unit(int h, const UnitPeriodRecord& record, const UnitPeriodFactors& factors,
                 const AgeStateBounds& bounds) {
    ForwardStep f{job, work, h, 1, 2, 0, 0, record, factors, bounds, {}};
    f.s.op_pot_bound = bounds(kUpperNext + 5);
    f.s.pp_pot_bound = bounds(kUpperNext + 6);
    pension_receipt(f);
    state_pension_rights_at_start(f);
    const int A = record(3);
    const bool working = A <= nint(job.options.ModelOptions(5));
    if (working) {
      const int yi = record(6) - job.derived.first_series_year + 1;
      f.s.earnings_index = job.derived.FinancialYearTable(yi, 10);
      f.s.ref_earnings = job.population.emp1(h, 1) > 0.5 ? 60.0 * h : 0.0;
      f.s.labour_income = job.population.labinc(h, 1) = f.s.ref_earnings;
      f.s.earnings_share = f.s.labour_income > 0.01 ? 1.0 : 0.0;
      contribution_scheme_participation(f);
      pension_contributions(f);
      qualifying_years_accrual(f);
    } else {
      no_state_pension_accrual(f);
    }
    pension_income(f);
    state_pension_income_and_indexation(f);
    grow_pension_values(f);
    pension_bound_tests(f);
    store_state_pension_income(f);
    if (A < nint(job.options.ModelOptions(5))) next_contribution_category(f, f.s.ref_earnings);
    next_state_pension_rights(f);
    next_pension_values(f);
    bound_qualifying_years(f);
    bound_next_pension_pots(f);
    pension_values_for_wealth(f);
  }

  // Every unit at the age stepped over the rows at the given thread count;
  // the pension cells of the store afterwards.
  std::vector<double> run_age(int age, int receipt_age, int threads) {
    place_units(age, receipt_age);
    const int age_idx = age - nint(job.options.ModelOptions(6)) + 1;
    work.age_index = age_idx;
    const UnitPeriodRecord record = unit_period_record(job, age_idx, 1.0, 1, 0, 0);
    UnitPeriodFactors factors;
    factors(1) = 1.03;
    factors(6) = 1.0;
    const AgeStateBounds bounds = state_bounds_record(job, age_idx);
    ScopedThreadCount scope(threads);
    parallel_for(1, kRows + 1, Schedule::kDynamic, [&](int, std::int64_t row) {
      step_unit(static_cast<int>(row), record, factors, bounds);
    });
    std::vector<double> cells;
    PopulationStore& p = job.population;
    for (const StoreArray2* a : {&p.OPpen, &p.PPpen, &p.OPpenb, &p.PPpenb, &p.OPcont, &p.PPcont,
                                 &p.ppc, &p.cp1, &p.cp2, &p.cpinc, &p.peninc, &p.taxagg,
                                 &p.dppart})
      cells.insert(cells.end(), a->storage().begin(), a->storage().end());
    return cells;
  }

  double annuity_price(int age_idx, int year) const {
    return job.derived.AgeYearDemographicProfiles(2)(age_idx, year - job.derived.first_series_year + 1);
  }
};

TEST(ForwardPensionsOnALoadedJob, WorkingUnitsSaveWithinTheNextAgesBounds) {
  LoadedPensionJob t;
  const int age = 45;
  const std::vector<double> one = t.run_age(age, 60, 1);
  const PopulationStore& p = t.job.population;
  const AgeStateBounds bounds = state_bounds_record(t.job, t.work.age_index);
  const double price = t.job.settings.pension_scale_value;
  const Array2<double>& cp2_factors = t.job.pension_revaluation_factors;
  int contributing = 0, below_bound = 0;
  for (int r = 1; r <= kRows; ++r) {
    SCOPED_TRACE(r);
    EXPECT_GE(p.OPcont(r, 1), 0.0);
    EXPECT_GE(p.PPcont(r, 1), 0.0);
    if (p.OPcont(r, 1) > 0.0) ++contributing;
    // The occupational pot with the state pension's value stays within the
    // next age's bound of pension wealth; the personal pot within its own.
    const double K = cp2_factors.size() > 0 ? p.cp2(r, 2) * cp2_factors(t.work.age_index, 1) : 0.0;
    EXPECT_LE(p.OPpen(r, 2) + K, bounds(kUpperNext + 5) + 1e-9);
    EXPECT_LE(p.PPpen(r, 2), bounds(kUpperNext + 6) + 1e-9);
    EXPECT_LE(p.OPpen(r, 2), t.job.options.PensionOptions(40));
    EXPECT_DOUBLE_EQ(p.OPpenb(r, 2), p.OPpen(r, 2) * price);
    EXPECT_DOUBLE_EQ(p.PPpenb(r, 2), p.PPpen(r, 2) * price);
    // Below the bound the pot grows by the fund return and takes the whole
    // contribution.
    if (p.OPpen(r, 2) + K < bounds(kUpperNext + 5) - 1e-9 && p.OPpen(r, 2) < 8 - 1e-9) {
      EXPECT_NEAR(p.OPpen(r, 2), 0.3 * r * 1.03 + p.OPcont(r, 1), 1e-12);
      ++below_bound;
    }
    EXPECT_LE(p.cp1(r, 2), 0.5 * t.job.options.StatePensionOptions(6));  // half for a single adult
    EXPECT_EQ(p.peninc(r, 1), 0.0);
    EXPECT_EQ(p.cpinc(r, 1), 0.0);
    EXPECT_EQ(p.taxagg(r, 1), 0.0);
  }
  EXPECT_GT(contributing, kRows / 2);
  EXPECT_GT(below_bound, kRows / 2);
  EXPECT_LT(below_bound, kRows);  // some pots reach the bound
  EXPECT_EQ(t.run_age(age, 60, 8), one);
}

TEST(ForwardPensionsOnALoadedJob, AtTheReceiptAgePotsBecomeAnnuitiesValuedAtTheNextAgesPrice) {
  LoadedPensionJob t;
  const int age = 60;
  const std::vector<double> one = t.run_age(age, age, 1);
  const PopulationStore& p = t.job.population;
  const int year = 1995 + age;
  const double price = t.job.settings.pension_scale_value;
  const double ap = t.annuity_price(t.work.age_index, year);
  const double ap_next = t.annuity_price(t.work.age_index + 1, year + 1);
  const AgeStateBounds bounds = state_bounds_record(t.job, t.work.age_index);
  for (int r = 1; r <= kRows; ++r) {
    SCOPED_TRACE(r);
    const double lump_sums = (0.3 * r + 0.2 * r) * 0.25 * price;
    EXPECT_NEAR(p.taxagg(r, 1), lump_sums * 0.2, 1e-9);  // the band from 60 to 65
    const double wealth_annuity = std::max(0.0, 400.0 * r - 1000.0) * 0.1 / ap;
    EXPECT_NEAR(p.peninc(r, 1), wealth_annuity + 0.5 * r * 0.75 * price / ap, 1e-9);
    EXPECT_DOUBLE_EQ(p.OPpenb(r, 2), p.OPpen(r, 2) * ap_next);
    EXPECT_DOUBLE_EQ(p.PPpenb(r, 2), p.PPpen(r, 2) * ap_next);
    EXPECT_LE(p.OPpen(r, 2) + p.PPpen(r, 2), bounds(kUpperNext + 5) + 1e-9);
    EXPECT_EQ(p.OPcont(r, 1), 0.0);  // no contributions after receipt
    EXPECT_DOUBLE_EQ(p.cpinc(r, 1), 0.1 * r);  // the earnings-related pension is paid
  }
  EXPECT_EQ(t.run_age(age, age, 8), one);
}

TEST(ForwardPensionsOnALoadedJob, PastTheStatePensionAgeTheBasicPensionIsPaid) {
  LoadedPensionJob t;
  const int age = 75;
  const std::vector<double> one = t.run_age(age, 60, 1);
  const PopulationStore& p = t.job.population;
  for (int r = 1; r <= kRows; ++r) {
    SCOPED_TRACE(r);
    const double years = r + 0.5;
    const double basic = years < 10 ? 0.0 : years <= 35 ? years * 120 / 35 : 120;
    EXPECT_NEAR(p.cpinc(r, 1), 0.1 * r + basic, 1e-9);
    EXPECT_DOUBLE_EQ(p.cp1(r, 2), std::min(years, 0.5 * t.job.options.StatePensionOptions(6)));
    EXPECT_NEAR(p.cp2(r, 2), 0.1 * r * 1.02, 1e-12);
    EXPECT_NEAR(p.peninc(r, 1), 0.5 * r, 1e-12);
  }
  EXPECT_EQ(t.run_age(age, 60, 8), one);
}

}  // namespace
