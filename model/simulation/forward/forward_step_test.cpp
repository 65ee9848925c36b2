// The whole forward step of a unit: the budget chain into next period, the
// bounds of next period's states, the repeated low-income evaluation, the
// last column, and the same results at 1 and 8 threads through the real
// taxes library.

#include "simulation/forward/forward_step.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/parallel_for.h"
#include "population/population_test_job.h"
#include "simulation/forward/forward_step_testing.h"
#include "testing/thread_count.h"

namespace {

// The decisions of the period as the reduced form leaves them: earnings 300
// and 0, wage 10, working time 0.5, and spending 150 of each row; an
// occupational pot of 100 units (at the unit price 8) with contributions of
// 5 % and 10 % of earnings, a personal pot of 50 units at the default rates
// 4 % and 3 %, both growing by 3 %; human capital 20 of the first wage
// equation.
struct WholeStepFixture : ForwardFixture {
  WholeStepFixture() {
    JobOptions& o = options();
    o.ModelOptions(11) = 1;
    o.ModelOptions(26) = 1;
    OptionRecord& po = o.PensionOptions;
    po(172) = 1e9;
    po(174) = 0.05;
    po(178) = 0.10;
    po(33) = 1e9;
    po(27) = 0.04;
    po(31) = 0.03;
    po(36) = 0.03;
    po(39) = po(40) = po(41) = 1e12;
    factors(1) = 1.03;
    // Human capital by the first wage equation: H' = 0.95 H + 0.1 e.
    o.WageEquationParameters(1) = 1;
    o.WageEquationParameters(22) = 0.95;
    o.WageEquationParameters(21) = 0.01;
    // The taxes library's placeholder country, whose tax routine holds no
    // state: the entry's own checks and steps only.
    o.PolicyParameters(8) = 2;
    o.PolicyParameters(14) = 1e9;
    o.TaxScheduleTable.resize(210, 3);
    job.settings.tax_schedule_rows = 210;
    ReducedFormWork& rf = work.reduced_form;
    for (Vec1<double>& v : rf.precomputed_wage_results) v.resize(kRows);
    rf.consumption_ratio.resize(kRows);
    PopulationStore& p = store();
    for (StoreArray2* a : {&p.OPpen, &p.PPpen, &p.OPcont, &p.PPcont, &p.OPpenb, &p.PPpenb})
      a->allocate(kRows, kYears);
    for (int r = 1; r <= kRows; ++r) {
      p.OPpen(r, 1) = 100;
      p.PPpen(r, 1) = 50;
      rf.precomputed_wage_results[0](r) = 300;
      rf.precomputed_wage_results[1](r) = 10;
      rf.precomputed_wage_results[3](r) = 0.5;
      for (int c = 1; c <= kYears; ++c) {
        p.emp1(r, c) = 1;
        p.labinc(r, c) = 300;
        p.cons(r, c) = 150;
        p.w(r, c) = 1000.0 * r;
        p.humcap(r, c) = 20;
      }
      p.age(r, 1) = 30 + 10 * r;
      p.age(r, 2) = 31 + 10 * r;
    }
  }
  void run(int h, int g) {
    simulate_bu_forward_step(job, work, h, g, 1, record_of(h, g), factors, bounds);
  }
  const UnitPeriodRecord& record_of(int h, int g) {
    (void)step(h, g);  // fills the period record and the age index
    return record;
  }
};

TEST(ForwardStep, WealthOfNextPeriodFollowsThePeriodsBudgetWithinItsBounds) {
  WholeStepFixture x;
  x.run(1, 1);
  const PopulationStore& p = x.store();
  EXPECT_TRUE(std::isfinite(p.net(1, 1)));
  const double budget = 1000 + p.net(1, 1) + p.hsguret(1, 1) - p.cons(1, 1) - p.comexcc(1, 1) -
                        p.comexhl(1, 1) - p.comexhs(1, 1) - p.comexot(1, 1);
  EXPECT_DOUBLE_EQ(p.w(1, 2), budget);
  // The pots grow and take the period's contributions, converted to pot units.
  EXPECT_NEAR(p.OPpen(1, 2), 100 * 1.03 + 0.15 * 300 / 8, 1e-9);
  EXPECT_NEAR(p.PPpen(1, 2), 50 * 1.03 + 0.07 * 300 / 8, 1e-9);
  EXPECT_NEAR(p.ppc(1, 1), 0.09 * 300, 1e-9);
  EXPECT_DOUBLE_EQ(p.OPpenb(1, 2), p.OPpen(1, 2) * 8);
  EXPECT_DOUBLE_EQ(p.humcap(1, 2), 0.95 * 20 + 0.1 * 0.5);
  EXPECT_DOUBLE_EQ(p.w2(1, 2), p.w(1, 2) + p.OPpenb(1, 2) + p.PPpenb(1, 2));
  EXPECT_DOUBLE_EQ(p.prett(1, 1), 300 + p.peninc(1, 1) + p.hsgrret(1, 1) + p.ninvinc(1, 1));

  WholeStepFixture bounded;
  bounded.bounds(kUpperNext + 1) = 500;
  bounded.run(1, 1);
  EXPECT_EQ(bounded.store().w(1, 2), 500);
  WholeStepFixture raised;
  raised.bounds(kLowerNext + 1) = 1e5;
  raised.run(1, 1);
  EXPECT_EQ(raised.store().w(1, 2), 1e5);
}

// Decisions from the solved rules: the step computes the earnings itself
// through the wage routine (the wage profiles' model, human capital 20 at a
// flat wage level) and takes them into the budget; the second wage equation
// with zero coefficients keeps human capital as it is.
TEST(ForwardStep, EarningsFromTheWageRoutineEnterTheBudget) {
  WholeStepFixture x;
  x.options().WageEquationParameters(1) = 0;
  x.options().WageEquation2Parameters(1) = 1;
  x.options().schedules.column16.resize(ForwardFixture::kAges);
  x.options().schedules.column16.fill(0.0);
  PopulationStore& p = x.store();
  p.labinc(1, 1) = -1;
  simulate_bu_forward_step(x.job, x.work, 1, 1, 0, x.record_of(1, 1), x.factors, x.bounds);
  EXPECT_DOUBLE_EQ(p.labinc(1, 1), 20.0);  // full-time work at the wage of human capital 20
  EXPECT_DOUBLE_EQ(p.prett(1, 1),
                   p.labinc(1, 1) + p.peninc(1, 1) + p.hsgrret(1, 1) + p.ninvinc(1, 1));
  EXPECT_DOUBLE_EQ(p.humcap(1, 2), 20);
  EXPECT_TRUE(std::isfinite(p.w(1, 2)));
}

TEST(ForwardStep, TheLastColumnIsEvaluatedWithoutANextPeriod) {
  WholeStepFixture x;
  PopulationStore& p = x.store();
  const std::vector<double> wealth(p.w.storage().begin(), p.w.storage().end());
  x.run(2, ForwardFixture::kYears);
  EXPECT_TRUE(std::isfinite(p.net(2, ForwardFixture::kYears)));
  EXPECT_EQ(std::vector<double>(p.w.storage().begin(), p.w.storage().end()), wealth);
}

// Net income 100, nothing else: a unit with wealth 1000 has 1100 for its
// consumption of 150 and the taxes on it.
void net_income_100(const int*, const int*, const int*, const double*, const int*, const double*,
                    const int*, const double*, double* out, const int* n_out) {
  for (int k = 0; k < *n_out; ++k) out[k] = 0.0;
  out[0] = 100.0;
}

// A lower bound of next period's wealth at 1000 leaves the unit 100 for its
// consumption and the indirect taxes on it, in the last column held as in any
// other: the consumption kept is what the individual consumption splits and
// what the indirect taxes are charged on.
TEST(ForwardStep, EveryColumnKeepsItsConsumptionWithinItsResourcesTheLastOneToo) {
  struct Case {
    int column;
    double vat, kept;
  } cases[] = {
      {1, 0, 100},
      {ForwardFixture::kYears, 0, 100},
      {1, 0.2, 100 / 1.2},
      {ForwardFixture::kYears, 0.2, 100 / 1.2},
  };
  for (const Case& c : cases) {
    WholeStepFixture x;
    JobOptions& o = x.options();
    PopulationStore& p = x.store();
    o.ConsumptionOptions(1) = 1;
    p.cons_ind.allocate(ForwardFixture::kRows, ForwardFixture::kYears);
    if (c.vat > 0) {
      o.IndirectTaxParameters(1) = 1;
      o.IndirectTaxParameters(5) = c.vat;
      o.IndirectTaxParameters(30) = 1;
      for (StoreArray2* a : {&p.vat_sr, &p.vat_rr, &p.alc_dy, &p.tbc_dy, &p.ful_dy, &p.isr_dy,
                             &p.ihr_dy})
        a->allocate(ForwardFixture::kRows, ForwardFixture::kYears);
    }
    x.work.tax_routine = net_income_100;
    x.work.consumption_steps.resize(ForwardFixture::kRows, ForwardFixture::kYears);
    x.bounds(kLowerNext + 1) = 1000;
    const int g = c.column;
    x.run(1, g);
    const double committed = p.comexcc(1, g) + p.comexhl(1, g) + p.comexhs(1, g) + p.comexot(1, g);
    const double resources = 1000 + p.net(1, g) + p.hsguret(1, g) - committed;
    ASSERT_NEAR(resources, 1100, 1e-9);
    EXPECT_NEAR(p.cons(1, g), c.kept, 1e-6) << g << " " << c.vat;
    EXPECT_NEAR(p.cons_ind(1, g), p.cons(1, g) + committed, 1e-9) << g;
    if (c.vat > 0) {
      EXPECT_NEAR(p.vat_sr(1, g), c.vat * p.cons(1, g), 1e-9) << g;
    }
    const ConsumptionStep& step = x.work.consumption_steps(1, g);
    EXPECT_TRUE(step.stepped) << g;
    EXPECT_LT(step.kept, step.decided) << g;
    EXPECT_EQ(step.kept, p.cons(1, g)) << g;
    if (g < ForwardFixture::kYears) {
      EXPECT_NEAR(p.w(1, g + 1), 1000, 1e-6);
    }
  }
}

// Counts the evaluations of a unit and notes the reference adult's employment
// at each; net income stays at 5, below the floor of 10.
struct LowIncomeCalls {
  const PopulationStore* store = nullptr;
  std::vector<double> employment;
} low_income;

void low_income_tax(const int*, const int*, const int*, const double*, const int*, const double*,
                    const int*, const double*, double* out, const int* n_out) {
  for (int k = 0; k < *n_out; ++k) out[k] = 0.0;
  out[0] = 5.0;
  low_income.employment.push_back(low_income.store->emp1(1, 1));
}

TEST(ForwardStep, LowIncomeIsEvaluatedThreeTimes) {
  struct Case {
    int age;
    double wage_offer;
    std::vector<double> employment;
  } cases[] = {
      {40, 1, {0, 1, 0}},  // made to work once, then its employment is restored
      {40, 0, {0, 0, 0}},  // no wage offer: only the take-up draw changes
      {64, 1, {0, 0, 0}},  // at the last working age
  };
  for (const Case& c : cases) {
    WholeStepFixture x;
    PopulationStore& p = x.store();
    p.wage_offer.allocate(ForwardFixture::kRows, ForwardFixture::kYears);
    p.wage_offer(1, 1) = c.wage_offer;
    p.age(1, 1) = c.age;
    p.age(1, 2) = c.age + 1;
    p.w(1, 1) = 20;
    p.emp1(1, 1) = 0;
    x.work.tax_routine = low_income_tax;
    low_income = {&p, {}};
    x.run(1, 1);
    EXPECT_EQ(low_income.employment, c.employment) << c.age << " " << c.wage_offer;
    EXPECT_EQ(p.emp1(1, 1), 0);
    EXPECT_EQ(x.job.innovations.take_up_draws(1, x.age_idx(c.age)), 0.0);
    EXPECT_EQ(x.job.innovations.take_up_draws(2, x.age_idx(c.age)), 0.5);
  }
  WholeStepFixture rich;  // wealth of 50 or more: one evaluation
  rich.work.tax_routine = low_income_tax;
  low_income = {&rich.store(), {}};
  rich.store().w(1, 1) = 50;
  rich.run(1, 1);
  EXPECT_EQ(low_income.employment.size(), 1u);
}

// Net income 5 until the benefit take-up draw (tax input 34) is 0, then 500.
void take_up_tax(const int*, const int*, const int*, const double* in, const int*, const double*,
                 const int*, const double*, double* out, const int* n_out) {
  for (int k = 0; k < *n_out; ++k) out[k] = 0.0;
  out[0] = in[33] == 0.0 ? 500.0 : 5.0;
}

// Three evaluations leave the unit as one evaluation with the final
// employment and take-up draw would: pots, state pension rights, wealth and
// every other stored value.
TEST(ForwardStep, RepeatedEvaluationEqualsASingleOneWithTheFinalChoices) {
  auto stepped = [](bool final_choices_from_start) {
    WholeStepFixture x;
    JobOptions& o = x.options();
    o.PensionOptions(21) = 1;  // qualifying years, one a year at any earnings
    o.PensionOptions(23) = 1;  // earnings-related pension, 10 % of earnings over the years to SPA
    o.PensionOptions(106) = 1e3;
    o.PensionOptions(108) = 0.1;
    o.StatePensionOptions(6) = 50;
    PopulationStore& p = x.store();
    for (StoreArray2* a : {&p.cp1, &p.cp2, &p.cpinc, &p.wage_offer})
      a->allocate(ForwardFixture::kRows, ForwardFixture::kYears);
    p.cp1(1, 1) = 10;
    p.cp2(1, 1) = 2;
    p.wage_offer(1, 1) = 1;
    p.w(1, 1) = 20;
    p.emp1(1, 1) = 0;
    x.work.tax_routine = take_up_tax;
    if (final_choices_from_start) x.job.innovations.take_up_draws(1, x.age_idx(40)) = 0.0;
    x.run(1, 1);
    EXPECT_EQ(p.cp1(1, 2), 11);
    EXPECT_EQ(x.job.innovations.take_up_draws(1, x.age_idx(40)), 0.0);
    return store_snapshot(p);
  };
  EXPECT_EQ(stepped(false), stepped(true));
}

// The units of one age stepped in one parallel loop, as the period step runs
// them, each with its own wealth and earnings: the same store at 1 and 8
// threads.
TEST(ForwardStep, SameResultsAtOneAndEightThreads) {
  auto run_all = [](int threads) {
    WholeStepFixture x;
    PopulationStore& p = x.store();
    for (int r = 1; r <= ForwardFixture::kRows; ++r) {
      p.age(r, 1) = 45;
      p.age(r, 2) = 46;
      x.work.reduced_form.precomputed_wage_results[0](r) = 100.0 * r;
    }
    const UnitPeriodRecord record = x.record_of(1, 1);
    ScopedThreadCount scope(threads);
    parallel_for(1, ForwardFixture::kRows + 1, Schedule::kDynamic, [&](int, std::int64_t r) {
      simulate_bu_forward_step(x.job, x.work, static_cast<int>(r), 1, 1, record, x.factors,
                               x.bounds);
    });
    return store_snapshot(x.store());
  };
  EXPECT_EQ(run_all(1), run_all(8));
}

// Marriages in the parallel loop: rows 1 and 2, of the same age, marry each
// other (neither period projected yet: nothing is matched); row 3 marries row
// 4, whose period is projected and who already receives its pensions, so row
// 4 becomes the reference adult of both. The same store at 1 and 8 threads.
TEST(ForwardStep, MarriagesInTheLoopGiveTheSameResultsAtOneAndEightThreads) {
  auto run_all = [](int threads) {
    WholeStepFixture x;
    x.options().ModelOptions(18) = 1;
    PopulationStore& p = x.store();
    p.spouse_link.allocate(ForwardFixture::kRows, ForwardFixture::kYears);
    for (int r = 1; r <= ForwardFixture::kRows; ++r) {
      p.age(r, 1) = 45;
      p.age(r, 2) = 46;
      p.na(r, 2) = 2;
      x.work.forward_projection_flags(r, 1) = r == 4 ? 0 : 1;
    }
    const int partners[] = {2, 1, 4, 3};
    for (int r = 1; r <= ForwardFixture::kRows; ++r) p.spouse_link(r, 2) = partners[r - 1];
    p.prec(4, 1) = 45;
    const UnitPeriodRecord record = x.record_of(1, 1);
    ScopedThreadCount scope(threads);
    parallel_for(1, ForwardFixture::kRows, Schedule::kDynamic, [&](int, std::int64_t r) {
      simulate_bu_forward_step(x.job, x.work, static_cast<int>(r), 1, 1, record, x.factors,
                               x.bounds);
    });
    EXPECT_EQ(p.ben_unit(3, 2), 4);
    EXPECT_EQ(p.ben_unit(4, 2), 4);
    EXPECT_EQ(p.prec(3, 1), 45);
    EXPECT_EQ(x.work.forward_projection_flags(3, 1), -1);
    EXPECT_EQ(x.work.forward_projection_flags(4, 1), -1);
    EXPECT_EQ(p.ben_unit(1, 2), 1);
    EXPECT_EQ(x.work.forward_projection_flags(2, 1), 1);
    std::vector<double> all = store_snapshot(p);
    all.insert(all.end(), x.work.forward_projection_flags.storage().begin(),
               x.work.forward_projection_flags.storage().end());
    return all;
  };
  EXPECT_EQ(run_all(1), run_all(8));
}

// A marriage to an entrant that the family steps added in this period: row 4
// lies above unit_count (raised only when the period ends), is projected and
// receives its pensions, so it becomes the reference adult of both.
TEST(ForwardStep, APartnerAddedInThePeriodIsMatched) {
  WholeStepFixture x;
  x.options().ModelOptions(18) = 1;
  PopulationStore& p = x.store();
  p.unit_count = 3;
  p.spouse_link.allocate(ForwardFixture::kRows, ForwardFixture::kYears);
  for (int r : {1, 4}) {
    p.age(r, 1) = 45;
    p.age(r, 2) = 46;
  }
  p.na(1, 2) = 2;
  p.spouse_link(1, 2) = 4;
  p.prec(4, 1) = 45;
  x.work.forward_projection_flags(1, 1) = 1;
  x.run(1, 1);
  EXPECT_EQ(p.ben_unit(1, 2), 4);
  EXPECT_EQ(p.prec(1, 1), 45);
  EXPECT_EQ(x.work.forward_projection_flags(1, 1), -1);
  EXPECT_EQ(x.work.forward_projection_flags(4, 1), -1);
}

}  // namespace
