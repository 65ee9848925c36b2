#include "simulation/unit_step/unit_period_step.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/nint.h"
#include "core/text.h"
#include "events/events_testing.h"
#include "population/population_store.h"
#include "population/starting_population.h"
#include "simulation/unit_step/inheritance_age.h"
#include "simulation/unit_step/unit_period_records.h"
#include "simulation/unit_step/unit_wealth_iteration.h"
#include "testing/fatal_lines.h"
#include "testing/thread_count.h"

namespace {

// What the stand-ins of the decisions and the forward and backward steps saw,
// in call order. The stand-ins write only the unit's own row.
struct Recorder {
  std::mutex lock;
  std::vector<std::string> calls;
  // The backward step's stand-in: next wealth from the wealth it starts from.
  std::function<double(double)> backward_wealth;
  int decisions = 0, backward_steps = 0;
  std::vector<std::pair<double, double>> backward_values;  // (P, V) per step
  void log(const std::string& line) {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(line);
  }
  void count_backward(double P, double V) {
    std::lock_guard<std::mutex> guard(lock);
    ++backward_steps;
    backward_values.emplace_back(P, V);
  }
};
Recorder recorder;

void reset_recorder() {
  recorder.calls.clear();
  recorder.backward_wealth = nullptr;
  recorder.decisions = recorder.backward_steps = 0;
  recorder.backward_values.clear();
}

std::string num(double x) {
  std::string s = std::to_string(x);
  s.erase(s.find_last_not_of('0') + 1);
  if (s.back() == '.') s.pop_back();
  return s;
}

void recording_decisions(Job& job, SimulationWork&, std::int32_t row, std::int32_t p,
                         std::int32_t c, const UnitPeriodRecord&, UnitPeriodFactors&,
                         const AgeStateBounds&) {
  {
    std::lock_guard<std::mutex> guard(recorder.lock);
    ++recorder.decisions;
  }
  recorder.log("decide " + std::to_string(row) + " " + std::to_string(p) + " " + std::to_string(c) +
               " w " + num(job.population.w(row, p)));
}

void recording_forward(Job& job, SimulationWork& work, std::int32_t h, std::int32_t g, int pre,
                       const UnitPeriodRecord& record, const UnitPeriodFactors&,
                       const AgeStateBounds&) {
  PopulationStore& p = job.population;
  recorder.log("forward " + std::to_string(h) + " " + std::to_string(g) + " flag " +
               std::to_string(work.forward_projection_flags(h, g)) + " pre " + std::to_string(pre));
  p.w(h, g + 1) = p.w(h, g) * 1.5 + h + record(3);
}

void recording_backward(Job& job, SimulationWork&, std::int32_t row, std::int32_t c, std::int32_t t,
                        UnitPeriodRecord& record, UnitPeriodFactors& factors,
                        const AgeStateBounds&) {
  PopulationStore& p = job.population;
  const double P = p.w(row, t);
  if (recorder.backward_wealth) p.w(row, t) = recorder.backward_wealth(P);
  recorder.count_backward(P, p.w(row, t));
  recorder.log("backward " + std::to_string(row) + " " + std::to_string(c) + " " +
               std::to_string(t) + " alt " + std::to_string(record(2)) + " ramp " +
               num(factors(7)) + " " + num(factors(8)));
}

constexpr UnitStepCallees kRecording{&recording_decisions, &recording_forward, &recording_backward};

// Ages 20 to 30, cohorts born 1980, 1982 and 1984 (positions 1, 2, 3),
// 24 year columns from 1999 with the reference year 2010 in column 12, the
// money arrays 12 columns wider for the retirement alternative, wealth
// bounds of -100 and 100.
struct StepFixture : EventFixture {
  static constexpr int kYears = 24, kReference = 12, kWide = 36;
  SimulationWork work;

  explicit StepFixture(int rows_ = 6) : EventFixture(16, rows_, kYears, kReference, 30) {
    PopulationStore& p = job().population;
    for (StoreArray2* a : {&p.w, &p.ret, &p.humcap, &p.cons, &p.emp1, &p.emp2})
      a->allocate(rows, kWide);
    p.prec.allocate(rows, 2);
    p.prec.fill(999);
    p.inherit_age.allocate(rows, 5);
    p.inherit_age.fill(999);
    p.inherit_val.allocate(rows, 5);
    p.education.allocate(rows, 5);
    p.education.fill(1);
    p.educndage.allocate(rows, 4);
    p.educndage.fill(99);
    p.na.fill(1);
    Innovations& in = job().innovations;
    in.wage_shocks.resize(rows, 11);
    in.education_draws.resize(rows, 11);
    in.education_draws.fill(0.5);
    job().settings.uses_solved_decisions = 1;
    job().options.SimulationFrameOptions(38) = 1;  // wealth tolerance
    job().options.SimulationFrameOptions(39) = 5;
    work.forward_projection_flags.resize(rows, kYears);
    work.inheritance_trial_flags.resize(rows);
    work.inheritance_trial_flags.fill(1);
    // Lower bounds -1000, upper bounds 1000, at the age and the next.
    for (int k = 1; k <= 44; ++k) work.bounds(k) = (k - 1) / 11 % 2 == 0 ? -1000.0 : 1000.0;
    p.emig_age.fill(31);  // every row leaves after its last age
    for (int r = 1; r <= rows; ++r) person(r, 1, r);
    reset_recorder();
  }
  PopulationStore& pop() { return job().population; }

  static int birth_year(double cohort) { return nint(1980 + (cohort - 1.0) * 2.0); }
  static int column_of(double cohort, int age) {
    return birth_year(cohort) + age - 2010 + kReference;
  }

  // A person of the cohort in unit `unit` (the unit's reference adult when
  // unit = row), present at ages 20 to 30 (column c is the year 1998 + c).
  void person(int row, double cohort, int unit) {
    PopulationStore& p = pop();
    p.bcohort(row) = cohort;
    for (int c = 1; c <= kYears; ++c) {
      const int a = 2010 - birth_year(cohort) + c - kReference;
      p.age(row, c) = a >= 20 && a <= 30 ? a : 0;
      p.ben_unit(row, c) = unit;
    }
  }

  void run(int age_index, int direction, int first_period = 1, int last_period = kYears,
           int block_size = 1, const UnitStepCallees& callees = kRecording) {
    work.age_index = age_index;
    BlockLoopArguments args;
    args.min_parallel_rows = 1;  // the small population runs in parallel too
    args.block_size = block_size;
    args.highest_block = static_cast<int>(pop().unit_count / block_size);
    args.direction = direction;
    args.first_period = first_period;
    args.last_period = last_period;
    args.upper_wealth_bound = 100.0;
    args.lower_wealth_bound = -100.0;
    run_population_block_loop(job(), work, args, trial_counter, callees);
  }
  int trial_counter = 0;

  void education_upgrades_on() {
    OptionRecord& eo = job().options.EducationOptions;
    eo(112) = 1, eo(113) = 1990, eo(114) = 2030;
    eo(121) = 99, eo(117) = 1, eo(118) = 5, eo(116) = 2, eo(115) = 1;
  }
  // The money and decision records the retirement path copies.
  void hold_period_records() {
    PopulationStore& p = pop();
    for (StoreArray2* a :
         {&p.comexcc, &p.comexhl, &p.comexhs,  &p.comexot, &p.Val,  &p.leis,   &p.labinc, &p.hsgmd,
          &p.hsgmr,   &p.hsgrret, &p.hsgtrans, &p.hsguret, &p.hsgw, &p.net,    &p.prett,  &p.w2,
          &p.peninc,  &p.ppc,     &p.taxagg,   &p.benagg,  &p.nic,  &p.ninvinc})
      a->allocate(rows, kWide);
    p.ben.allocate(rows, kWide, 7);
    p.tax.allocate(rows, kWide, 7);
  }
  bool upgraded(int row) const { return t.job.population.education(row, 2) > 1.5; }
};

}  // namespace

TEST(UnitPeriodStep, OnlyReferenceAdultsOfThePassStepAndEveryAdmittedRowIsUpgraded) {
  // Forward at age 30 with the window 12..14: cohort 1 is in column 12,
  // cohort 2 in 14, cohort 3 in 16.
  StepFixture f(6);
  f.education_upgrades_on();
  f.person(2, 3, 2);  // column 16: outside the window
  f.person(3, 2, 1);  // column 14: partner of row 1's unit
  f.person(4, 2, 4);  // column 14: reference adult not due for projection
  f.person(5, 2, 5);  // column 14: absent this year
  f.pop().age(5, 14) = 0;
  f.person(6, 2, 6);  // column 14: due
  for (int r : {1, 6})
    f.work.forward_projection_flags(r, StepFixture::column_of(f.pop().bcohort(r), 30)) = 1;
  f.work.forward_projection_flags(4, 14) = 2;
  ScopedThreadCount serial(1);
  f.run(11, 1, 12, 14);
  EXPECT_EQ(recorder.calls,
            (std::vector<std::string>{"decide 1 12 12 w 0", "forward 1 12 flag 1 pre 0",
                                      "decide 6 14 14 w 0", "forward 6 14 flag 1 pre 0"}));
  const bool expected_upgrade[] = {true, false, true, true, false, true};
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(f.upgraded(r), expected_upgrade[r - 1]) << r;

  // Backward at age 26: cohort 1 in column 8, cohort 3 in the reference
  // column 12, which a backward pass does not touch.
  StepFixture b(5);
  b.education_upgrades_on();
  b.person(2, 3, 2);
  b.work.inheritance_trial_flags(3) = 0;  // left the trials
  b.pop().inherit_age(4, 1) = 25;         // inheritance before this age: done
  b.pop().inherit_age(5, 1) = 26;
  b.run(7, -1);
  // One step from the loaded state, then one of the wealth iteration, which
  // ends at once since the stand-in leaves the wealth where it is.
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{
                                "backward 1 8 8 alt 0 ramp 0 0", "decide 1 8 8 w 0",
                                "backward 1 8 8 alt 0 ramp 0 0", "backward 5 8 8 alt 0 ramp 0 0",
                                "decide 5 8 8 w 0", "backward 5 8 8 alt 0 ramp 0 0"}));
  for (int r = 1; r <= 5; ++r) EXPECT_EQ(b.upgraded(r), r != 2) << r;
}

TEST(UnitPeriodStep, ForwardBranchAddsInheritancesThenDecidesStepsAndClosesTheYear) {
  StepFixture f(1);
  PopulationStore& p = f.pop();
  f.work.forward_projection_flags(1, 12) = 1;
  p.w(1, 12) = 10;
  p.inherit_age(1, 1) = 30, p.inherit_val(1, 1) = 5;
  p.inherit_age(1, 2) = 29, p.inherit_val(1, 2) = 1000;  // not this age
  p.inherit_age(1, 4) = 30, p.inherit_val(1, 4) = 1e6;   // clamped to the bound
  ScopedThreadCount serial(1);
  f.run(11, 1);
  EXPECT_EQ(recorder.calls,
            (std::vector<std::string>{"decide 1 12 12 w 100", "forward 1 12 flag 1 pre 0"}));
  // The closing of the year ran after the step: the unit goes on next year.
  EXPECT_EQ(f.work.forward_projection_flags(1, 12), 0);
  EXPECT_EQ(f.work.forward_projection_flags(1, 13), 1);

  // Precomputed decisions, or no solved decisions: the step uses the
  // decisions as they stand.
  for (int precomputed : {1, 0}) {
    StepFixture g(1);
    g.work.forward_projection_flags(1, 12) = 1;
    g.work.precomputed_decisions = precomputed;
    g.job().settings.uses_solved_decisions = precomputed;
    g.run(11, 1);
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"forward 1 12 flag 1 pre " + std::to_string(precomputed)}));
  }
}

// A couple's wealth is held on its reference adult's row and a partner's
// row is never stepped: an inheritance due to the partner at the partner's
// own age is added to the reference row's wealth before the decisions, with
// the reference adult's own, and one due at another age is not. The partner
// (born 1982, aged 28 in column 12) inherits at 28; the reference adult (born
// 1980, aged 30) at 30.
TEST(UnitPeriodStep, ForwardBranchAddsThePartnersInheritanceToTheUnitsWealth) {
  StepFixture f(2);
  PopulationStore& p = f.pop();
  f.person(2, 2, 1);
  p.spouse_link.allocate(2, StepFixture::kYears);
  p.spouse_link(1, 12) = 2;
  p.spouse_link(2, 12) = 1;
  f.work.forward_projection_flags(1, 12) = 1;
  p.w(1, 12) = 10;
  p.w(2, 12) = 10;                                   // the partner's row repeats the unit's
  p.inherit_age(1, 1) = 30, p.inherit_val(1, 1) = 5;
  p.inherit_age(2, 1) = 28, p.inherit_val(2, 1) = 7;
  p.inherit_age(2, 3) = 28, p.inherit_val(2, 3) = 11;
  p.inherit_age(2, 2) = 30, p.inherit_val(2, 2) = 1000;  // the reference adult's age, not the heir's
  ScopedThreadCount serial(1);
  f.run(11, 1);
  EXPECT_EQ(recorder.calls,
            (std::vector<std::string>{"decide 1 12 12 w 33", "forward 1 12 flag 1 pre 0"}));
  EXPECT_EQ(p.w(2, 12), 10);  // nothing is left on the partner's row

  // Without a partner in the year (the link empty), the row's own alone.
  StepFixture g(2);
  g.person(2, 2, 1);
  g.pop().spouse_link.allocate(2, StepFixture::kYears);
  g.work.forward_projection_flags(1, 12) = 1;
  g.pop().w(1, 12) = 10;
  g.pop().inherit_age(1, 1) = 30, g.pop().inherit_val(1, 1) = 5;
  g.pop().inherit_age(2, 1) = 28, g.pop().inherit_val(2, 1) = 7;
  g.run(11, 1);
  EXPECT_EQ(recorder.calls.front(), "decide 1 12 12 w 15");
}

TEST(UnitPeriodStep, BackwardTurnsOfAUnitInItsRetirementWindow) {
  // Retirement window 25 < age <= 28 (EmploymentOptions 9, ModelOptions 5),
  // the ramp from 0.2 at 25 to 0.8 at 28. At age 26 (column 8) the
  // alternative lives in column 24 + 26 - 25 + 1 = 26; it is not seeded at
  // this age, which is neither the upper age nor the first backward period.
  StepFixture f(1);
  OptionRecord& E = f.job().options.EmploymentOptions;
  E(8) = 1, E(9) = 25, E(13) = 28, E(14) = 0.2, E(15) = 0.8;
  PopulationStore& p = f.pop();
  p.ret(1, 9) = 1;  // retired in the next period of the working path
  p.w(1, 27) = 7;   // the alternative's next period
  f.run(7, -1);
  EXPECT_EQ(recorder.calls,
            (std::vector<std::string>{"backward 1 8 26 alt 1 ramp 0.4 0.6", "decide 1 8 26 w 0",
                                      "backward 1 8 26 alt 1 ramp 0.4 0.6",
                                      "backward 1 8 8 alt 0 ramp 0 0.6", "decide 1 8 8 w 0",
                                      "backward 1 8 8 alt 0 ramp 0 0.6"}));
  EXPECT_EQ(p.ret(1, 26), 1);
  EXPECT_EQ(p.ret(1, 8), 0);
  EXPECT_EQ(p.w(1, 26), 7);

  // At the upper age (28, column 10) the alternative is first seeded from
  // the next period: column 11 into column 24 + 28 - 25 + 2 = 29, retired.
  StepFixture u(1);
  u.hold_period_records();
  OptionRecord& U = u.job().options.EmploymentOptions;
  U(8) = 1, U(9) = 25, U(13) = 28, U(14) = 0.2, U(15) = 0.8;
  u.pop().w(1, 11) = 9, u.pop().cons(1, 11) = 3;
  u.run(9, -1);
  EXPECT_EQ(u.pop().w(1, 29), 9);
  EXPECT_EQ(u.pop().cons(1, 29), 3);
  EXPECT_EQ(u.pop().ret(1, 29), 1);
  EXPECT_EQ(u.pop().w(1, 28), 9);  // the alternative's turn from the seeded period
  EXPECT_EQ(recorder.calls.front(), "backward 1 10 28 alt 1 ramp 0.8 0.8");

  // A ramp without length is a step at its age: from age 25 on element 15.
  StepFixture z(1);
  OptionRecord& Z = z.job().options.EmploymentOptions;
  Z(8) = 1, Z(9) = 25, Z(13) = 25, Z(14) = 0.2, Z(15) = 0.8;
  z.pop().ret(1, 9) = 1;
  z.pop().w(1, 27) = 7;
  z.run(7, -1);
  EXPECT_EQ(recorder.calls.front(), "backward 1 8 26 alt 1 ramp 0.8 0.8");

  // Without the columns beyond the years held the alternative cannot be kept.
  StepFixture g(1);
  OptionRecord& G = g.job().options.EmploymentOptions;
  G(8) = 1, G(9) = 25;
  g.pop().w.allocate(1, StepFixture::kYears);
  EXPECT_EQ(fatal_lines([&] { g.run(7, -1); }).front(),
            "the retirement alternative of row 1 needs year column 27 and a second "
            "pension-receipt column");
}

TEST(UnitPeriodStep, SecondTurnAdoptsTheRetirementPathWhenThePensionIsDueLater) {
  // Flexible pension timing: the window 25 < age <= 28 from the earliest and
  // latest pension-age timetables; at age 26 (column 8) a unit due to take
  // its pension at 28 takes the retirement path from this age instead, once
  // its wealth is within the tolerance.
  StepFixture f(1);
  f.hold_period_records();
  JobOptions& o = f.job().options;
  o.PolicyParameters(44) = 1;
  o.PolicyParameters(87 + 14) = 25, o.PolicyParameters(132 + 14) = 28;
  PopulationStore& p = f.pop();
  p.prec(1, 1) = 28;
  p.w(1, 9) = 5;
  p.w(1, 27) = 42, p.w(1, 28) = 43;  // the retirement path at ages 27 and 28
  ScopedThreadCount serial(1);
  f.run(7, -1);
  const std::string step = "backward 1 8 8 alt 0 ramp 0 0", decide = "decide 1 8 8 w 5";
  const std::vector<std::string> second_turn(recorder.calls.end() - 6, recorder.calls.end());
  // Loaded state, one step of the iteration, the adopted path, a fresh measurement.
  EXPECT_EQ(second_turn, (std::vector<std::string>{step, decide, step, step, decide, step}));
  EXPECT_EQ(p.w(1, 9), 42);
  EXPECT_EQ(p.w(1, 10), 43);
  EXPECT_EQ(p.prec(1, 1), 26);
  EXPECT_EQ(recorder.calls.front(), "backward 1 8 26 alt 1 ramp 0 0");
}

// Retirement rules with the window from the pension-age timetables (25 to
// 28): the columns beyond the years held are counted at allocation from
// ModelOptions 5 (28) less EmploymentOptions 9, so an element 9 above 26
// leaves too few for adopting the path at 26 (up to column 24 - 25 + 28 + 2
// = 29); the step stops naming the options instead of writing past them.
TEST(UnitPeriodStep, ATimetableWindowWiderThanTheCountedColumnsStopsNamingTheOptions) {
  const struct {
    int retirement_age;  // EmploymentOptions 9
    bool stops;
  } cases[] = {{25, false}, {26, false}, {27, true}, {28, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE("EmploymentOptions 9 = " + std::to_string(k.retirement_age));
    StepFixture f(1);
    JobOptions& o = f.job().options;
    o.PolicyParameters(44) = 1;
    o.PolicyParameters(87 + 14) = 25, o.PolicyParameters(132 + 14) = 28;
    o.EmploymentOptions(8) = 1, o.EmploymentOptions(9) = k.retirement_age;
    f.job().settings.wage_penalty_age = k.retirement_age;  // as the job load derives it
    o.ModelOptions(5) = 28;
    o.SimulationFrameOptions(5) = 1;  // columns beyond the years held
    PopulationStore& p = f.pop();
    p.cons.release();
    const int span = starting_population_year_span(f.job());
    ASSERT_EQ(span, StepFixture::kYears + 3 + 28 - k.retirement_age);
    allocate_population_characteristics(f.job(), 1, span);
    f.person(1, 1, 1);
    p.psnno(1) = 1;
    p.inherit_age.fill(999);
    p.emig_age.fill(31);
    p.prec.fill(999);
    p.prec(1, 1) = 28;  // due at 28: the second turn adopts the path at 26
    ScopedThreadCount serial(1);
    if (!k.stops) {
      f.run(7, -1);
      EXPECT_EQ(p.prec(1, 1), 26);
      continue;
    }
    const std::vector<std::string> lines = fatal_lines([&] { f.run(7, -1); });
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], format("the retirement alternative of row 1 at age 26 needs year column "
                               "29: the pension window from age 25 to 28 is wider than the %d "
                               "columns held beyond the years simulated",
                               3 + 28 - k.retirement_age));
    EXPECT_EQ(lines[1], format("the columns are counted from ModelOptions element 5 less the "
                               "retirement age %d (EmploymentOptions elements 8, 9 and 12)",
                               k.retirement_age));
  }
}

TEST(UnitPeriodStep, WealthIterationOfOneTurn) {
  struct Case {
    const char* name;
    std::function<double(double)> next;
    double start;
    int steps;      // backward steps
    int decisions;  // interpolations
    std::function<double(const std::vector<std::pair<double, double>>&)> expected;
  };
  using Steps = std::vector<std::pair<double, double>>;
  const Case cases[] = {
      {"a change below 0.01 ends after one damped update", [](double x) { return x + 0.005; }, 10,
       1, 1, [](const Steps& s) { return s[0].first + 0.9 * 0.005; }},
      {"a change within the tolerance runs at most SimulationFrameOptions 39 + 1 more steps",
       [](double x) { return x + 0.5; }, 10, 7, 7, [](const Steps& s) { return s.back().second; }},
      {"an oscillation lowers the damping twice and ends at the midpoint",
       [](double x) { return -7.0 * x; }, 1, 4, 5,
       [](const Steps& s) { return (s.back().first + s.back().second) / 2.0; }},
  };
  for (const Case& c : cases) {
    StepFixture f(1);
    f.pop().w(1, 8) = c.start;
    reset_recorder();
    recorder.backward_wealth = c.next;
    UnitPeriodRecord record;
    UnitPeriodFactors factors{};
    BackwardTurn turn;
    turn.row = 1, turn.column = 8, turn.target = 8, turn.age = 26;
    iterate_unit_wealth(f.job(), f.work, kRecording, turn, record, factors, f.work.bounds);
    EXPECT_EQ(recorder.backward_steps, c.steps) << c.name;
    EXPECT_EQ(recorder.decisions, c.decisions) << c.name;
    EXPECT_DOUBLE_EQ(f.pop().w(1, 8), c.expected(recorder.backward_values)) << c.name;
  }

  // A contraction converges to its fixed point when the steps after the
  // tolerance allow it, restoring the receipt age before every step.
  StepFixture f(1);
  f.job().options.SimulationFrameOptions(39) = 100;
  recorder.backward_wealth = [&](double x) {
    EXPECT_EQ(f.pop().prec(1, 1), 64);
    return 0.5 * x + 10.0;
  };
  f.pop().w(1, 8) = 90;
  UnitPeriodRecord record;
  UnitPeriodFactors factors{};
  BackwardTurn turn{1, 8, 8, 26, {}, false, 64};
  iterate_unit_wealth(f.job(), f.work, kRecording, turn, record, factors, f.work.bounds);
  EXPECT_NEAR(f.pop().w(1, 8), 20.0, 0.02);
}

TEST(UnitPeriodStep, InheritanceTrialsCountUnitsAboveTheThresholdAtTheYoungestAge) {
  // Threshold 100 and inheritance 10 a week-year; the youngest age of
  // cohort 3 is in column 6. Wealth at the age is carried back from column 7.
  struct Row {
    double wealth_next;
    int trial_flag;
    double inherit_age;
    double inherit_value;
    bool counted;
    int flag_after;
    double value_after;
  };
  const Row pattern[] = {
      {150, 1, 999, 0, true, 1, 10},  // first inheritance: its age is chosen
      {100, 1, 999, 0, false, 0, 0},  // exactly at the threshold
      {150, 2, 999, 0, false, 0, 0},  // inheritance below the bound: not counted
      {150, 1, 22, 10, true, 1, 20},  // a further inheritance
      {150, 0, 999, 0, false, 0, 0},  // out of the trials
  };
  const int n = 5, copies = 30;
  auto run = [&](int threads) {
    StepFixture f(n * copies);
    OptionRecord& E = f.job().options.EconomyOptions;
    E(51) = 1, E(52) = 52 * 100.0, E(53) = 52 * 10.0;
    f.work.inheritance_age_profile.resize(11);
    f.work.inheritance_age_profile.fill(1.0);
    PopulationStore& p = f.pop();
    for (int r = 1; r <= n * copies; ++r) {
      const Row& row = pattern[(r - 1) % n];
      f.person(r, 3, r);
      p.w(r, 7) = row.wealth_next;
      f.work.inheritance_trial_flags(r) = row.trial_flag;
      p.inherit_age(r, 1) = row.inherit_age;
      p.inherit_val(r, 1) = row.inherit_value;
      f.job().innovations.health_draws(r, 1) = (r % 7) / 7.0;
    }
    ScopedThreadCount scoped(threads);
    f.run(1, -1, 1, StepFixture::kYears, 4);
    for (int r = 1; r <= n * copies; ++r) {
      const Row& row = pattern[(r - 1) % n];
      EXPECT_EQ(f.work.inheritance_trial_flags(r), row.flag_after) << r;
      EXPECT_EQ(p.inherit_val(r, 1), row.value_after) << r;
      if (row.counted && row.inherit_age == 999) {
        // Aged 26 in the reference year: an age from 20 to 25.
        EXPECT_GE(p.inherit_age(r, 1), 20) << r;
        EXPECT_LE(p.inherit_age(r, 1), 25) << r;
      }
    }
    std::vector<double> ages(p.inherit_age.data(), p.inherit_age.data() + p.inherit_age.size());
    return std::make_pair(f.trial_counter, ages);
  };
  const auto one = run(1);
  EXPECT_EQ(one.first, 2 * copies);
  EXPECT_EQ(run(8), one);
}

TEST(UnitPeriodStep, InheritanceAgeOfTheFirstTrial) {
  // Row 1 of cohort 3 (aged 26 in the reference year, youngest age in
  // column 6); wealth over the columns 6 to 11 (ages 20 to 25).
  struct Case {
    const char* name;
    double cohort;
    std::vector<double> wealth;  // columns 6 .. 11
    double u;
    double expected;
  };
  const Case cases[] = {
      {"lowest wealth the year before the reference year", 3, {50, 40, 30, 20, 10, 5}, 0.9, 25},
      {"drawn from the lowest-wealth age on", 3, {50, 40, 5, 20, 10, 30}, 0.0, 22},
      {"drawn late", 3, {50, 40, 5, 20, 10, 30}, 0.99, 25},
      {"wealth equal to the running minimum does not move it", 3, {5, 5, 5, 5, 5, 5}, 0.3, 21},
  };
  for (const Case& c : cases) {
    StepFixture f(1);
    f.person(1, c.cohort, 1);
    for (std::size_t k = 0; k < c.wealth.size(); ++k)
      f.pop().w(1, 6 + static_cast<int>(k)) = c.wealth[k];
    f.job().innovations.health_draws(1, 1) = c.u;
    Vec1<double> profile(11);
    profile.fill(1.0);
    choose_inheritance_age(f.job(), 1, 6, profile);
    EXPECT_EQ(f.pop().inherit_age(1, 1), c.expected) << c.name;
  }
  // Aged at most 21 in the reference year: the first age, without a draw.
  StepFixture f(1);
  f.person(1, 5.5, 1);  // born 1989
  Vec1<double> profile(11);
  choose_inheritance_age(f.job(), 1, 11, profile);
  EXPECT_EQ(f.pop().inherit_age(1, 1), 20);

  // The draw over ages 22 .. 25: the total weight is a whole number after
  // every addition, and the first running share above u names the age.
  Vec1<double> weights(11);
  weights(3) = 2, weights(4) = 1, weights(5) = 1;  // ages 22, 23, 24
  EXPECT_EQ(draw_inheritance_age(weights, 20, 22, 25, 0.4), 22);
  EXPECT_EQ(draw_inheritance_age(weights, 20, 22, 25, 0.5), 23);
  EXPECT_EQ(draw_inheritance_age(weights, 20, 22, 25, 0.9), 24);
  weights.fill(1.5);  // total 1, 2, 3, 4 (not 6): shares 0.375, 0.75, ...
  EXPECT_EQ(draw_inheritance_age(weights, 20, 22, 25, 0.5), 23);
  weights.fill(0.3);  // total 0: the lowest-wealth age
  EXPECT_EQ(draw_inheritance_age(weights, 20, 22, 25, 0.5), 22);
}

TEST(UnitPeriodStep, RecordsAndFactorsOfAUnit) {
  StepFixture f(1);
  JobOptions& o = f.job().options;
  o.ModelOptions(12) = 2005;
  o.PensionOptions(101) = 0.02, o.PensionOptions(102) = 0.01, o.PensionOptions(180) = 0.03;
  o.ExpectationOptions(26) = 1.01;
  o.SelfEmploymentOptions(8) = 0.05;
  // State pension age 28 for every cohort (the default age of its schedule).
  o.PolicyParameters(70 + 14) = 28;
  const UnitPeriodRecord r = unit_period_record(f.job(), 11, 1.0, -1, 3, 4);
  EXPECT_EQ(r(1), -1);
  EXPECT_EQ(r(3), 30);
  EXPECT_EQ(r(4), 3);
  EXPECT_EQ(r(5), 4);
  EXPECT_EQ(r(6), 2010);
  EXPECT_EQ(r(7), 5);
  EXPECT_EQ(r(9), 0);
  EXPECT_EQ(r(10), 28);
  const UnitPeriodFactors x = unit_period_factors(f.job(), 1, 11, r);
  // Five years since the base year, the pension age three years back: two
  // years before it and three after.
  EXPECT_EQ(x(4), 2);
  EXPECT_EQ(x(5), 3);
  EXPECT_DOUBLE_EQ(x(6), std::pow(1.02, 2) * std::pow(1.01, 3));
  EXPECT_DOUBLE_EQ(x(1), 1.03);
  EXPECT_DOUBLE_EQ(x(2), 1.01);
  EXPECT_DOUBLE_EQ(x(3), 1.05);
  EXPECT_EQ(x(13), 1.0);

  struct Split {
    int Y, L, before, after;
  };
  for (const Split& s : {Split{5, 2, 2, 3}, Split{5, -1, 0, 5}, Split{5, 9, 5, 0},
                         Split{-4, -2, -2, -2}, Split{-4, 3, -4, 0}, Split{-4, -9, 0, -4}}) {
    const UpratingYears u = uprating_years(s.Y, s.L);
    EXPECT_EQ(u.before, s.before) << s.Y << " " << s.L;
    EXPECT_EQ(u.after, s.after) << s.Y << " " << s.L;
  }

  // A risky return asked for a year the series does not hold stops.
  o.ModelOptions(11) = 1, o.PensionOptions(181) = 1;
  EXPECT_EQ(fatal_lines([&] { unit_period_factors(f.job(), 1, 11, r); }).front(),
            "the returns of the benefit units in 2010 need the risky return of that year");
}

TEST(UnitPeriodStep, MixedPopulationIsTheSameOnOneAndEightThreads) {
  // Singles of three cohorts, partners, rows outside the window and rows
  // that leave the population next year (their closing reaches beyond the
  // unit and runs after the loop), forward then backward with inheritances.
  auto run = [](int threads) {
    const int rows = 97;
    StepFixture f(rows);
    JobOptions& o = f.job().options;
    o.ModelOptions(18) = 1;  // adults explicit: the closing looks at the next year
    o.EconomyOptions(51) = 1, o.EconomyOptions(52) = 52 * 40.0, o.EconomyOptions(53) = 52 * 5.0;
    f.work.inheritance_age_profile.resize(11);
    for (int a = 1; a <= 11; ++a) f.work.inheritance_age_profile(a) = a % 3;
    PopulationStore& p = f.pop();
    for (int r = 1; r <= rows; ++r) {
      const double cohort = 1 + r % 3;
      const bool partner = r % 5 == 0;
      f.person(r, cohort, partner ? r - 1 : r);
      for (int c = 1; c <= StepFixture::kYears; ++c) {
        p.w(r, c) = (r * 37 + c * 11) % 90 - 20;
        f.work.forward_projection_flags(r, c) = p.age(r, c) > 0.5 ? 1 + (r + c) % 2 : 0;
      }
      if (r % 7 == 0) {  // leaves after its age-26 year
        const int leave = StepFixture::column_of(cohort, 26) + 1;
        for (int c = leave; c <= StepFixture::kYears; ++c) p.age(r, c) = 0;
        p.emig_age(r) = 27;
      }
      f.job().innovations.health_draws(r, 1) = (r % 11) / 11.0;
    }
    ScopedThreadCount scoped(threads);
    for (int age_index = 1; age_index <= 11; ++age_index) f.run(age_index, 1, 12, 20, 3);
    recorder.backward_wealth = [](double x) { return 0.5 * x + 30.0; };
    for (int age_index = 11; age_index >= 1; --age_index) f.run(age_index, -1, 1, 24, 2);
    std::vector<double> state(p.w.data(), p.w.data() + p.w.size());
    for (const StoreArray2* a : {&p.inherit_age, &p.inherit_val, &p.ret})
      state.insert(state.end(), a->data(), a->data() + a->size());
    for (std::int64_t k = 0; k < f.work.forward_projection_flags.size(); ++k)
      state.push_back(f.work.forward_projection_flags.data()[k]);
    for (int r = 1; r <= rows; ++r) state.push_back(f.work.inheritance_trial_flags(r));
    state.push_back(f.trial_counter);
    return state;
  };
  const std::vector<double> one = run(1);
  const std::vector<double> eight = run(8);
  ASSERT_EQ(one.size(), eight.size());
  EXPECT_EQ(std::memcmp(one.data(), eight.data(), one.size() * sizeof(double)), 0);
  EXPECT_GT(one.back(), 0);  // some units were counted for inheritances
}

TEST(UnitPeriodStep, BlocksCoverEveryRowOnceAndANegativeHighestBlockRunsNothing) {
  for (int block_size : {1, 3, 4, 10, 11}) {
    StepFixture f(10);
    for (int r = 1; r <= 10; ++r) f.work.forward_projection_flags(r, 12) = 1;
    f.run(11, 1, 1, StepFixture::kYears, block_size);
    EXPECT_EQ(recorder.calls.size(), 20u) << block_size;
  }
  StepFixture f(3);
  f.work.forward_projection_flags(1, 12) = 1;
  BlockLoopArguments args;
  args.highest_block = -1;
  f.work.age_index = 11;
  run_population_block_loop(f.job(), f.work, args, f.trial_counter, kRecording);
  EXPECT_TRUE(recorder.calls.empty());
}

namespace {

// A stand-in forward step that also reaches its partner's row, as the
// forward step of a single who marries next year does: after its own wealth
// of the next column, it doubles next year's partner's (this year's, when
// there is none) and adds its row number.
std::int32_t partner_reached(const PopulationStore& p, std::int32_t h, std::int32_t g) {
  const std::int32_t next = p.spouse_link(h, g + 1);
  return next != 0 ? next : p.spouse_link(h, g);
}

void reaching_forward(Job& job, SimulationWork& work, std::int32_t h, std::int32_t g, int pre,
                      const UnitPeriodRecord& record, const UnitPeriodFactors& factors,
                      const AgeStateBounds& bounds) {
  recording_forward(job, work, h, g, pre, record, factors, bounds);
  PopulationStore& p = job.population;
  const std::int32_t other = partner_reached(p, h, g);
  if (other > 0) p.w(other, g + 1) = 2.0 * p.w(other, g + 1) + h;
}

}  // namespace

TEST(UnitPeriodStep, PartnersInNeighbouringColumnsStepInRowOrderAtOneAndEightThreads) {
  // Couples of a 1980 and a 1981 birth year who marry in the younger one's
  // column: at age 30 the elder is in column 12 and the younger in 13, and
  // each one's step reaches the other's row in column 13. The elder has the
  // lower row in odd couples, the younger in even ones. Whatever the number
  // of threads, the rows step as the serial loop in row order steps them.
  constexpr int kCouples = 40, kRows = 2 * kCouples;
  EXPECT_EQ(StepFixture::column_of(1, 30), 12);
  EXPECT_EQ(StepFixture::column_of(1.5, 30), 13);
  auto set_up = [](StepFixture& f) {
    PopulationStore& p = f.pop();
    p.spouse_link.allocate(kRows, StepFixture::kYears);
    for (int k = 1; k <= kCouples; ++k) {
      const int elder = k % 2 == 1 ? 2 * k - 1 : 2 * k, younger = 4 * k - 1 - elder;
      f.person(elder, 1, elder);
      f.person(younger, 1.5, younger);
      p.spouse_link(elder, 13) = younger;
      p.spouse_link(younger, 13) = elder;
      f.work.forward_projection_flags(elder, 12) = 1;
      f.work.forward_projection_flags(younger, 13) = 1;
    }
    for (int r = 1; r <= kRows; ++r)
      for (int c = 1; c <= StepFixture::kYears; ++c) p.w(r, c) = r * 100 + c;
  };
  // The serial loop in row order, by hand.
  StepFixture expected(kRows);
  set_up(expected);
  {
    PopulationStore& p = expected.pop();
    for (int r = 1; r <= kRows; ++r) {
      const int g = StepFixture::column_of(p.bcohort(r), 30);
      p.w(r, g + 1) = p.w(r, g) * 1.5 + r + 30;
      p.w(partner_reached(p, r, g), g + 1) = 2.0 * p.w(partner_reached(p, r, g), g + 1) + r;
    }
  }
  for (const int threads : {1, 8, 8, 8}) {
    SCOPED_TRACE(threads);
    StepFixture f(kRows);
    set_up(f);
    ScopedThreadCount scoped(threads);
    f.run(11, 1, 12, 13, 1, {&recording_decisions, &reaching_forward, &recording_backward});
    EXPECT_EQ(recorder.calls.size(), static_cast<std::size_t>(2 * kRows));
    for (int r = 1; r <= kRows; ++r)
      for (int c = 12; c <= 14; ++c)
        ASSERT_EQ(f.pop().w(r, c), expected.pop().w(r, c)) << "row " << r << ", column " << c;
  }
}

namespace {

// The forward step's stand-in that checks the factors it is handed against
// those worked out for its own row, and logs the unit it steps.
void factor_checking_forward(Job& job, SimulationWork& work, std::int32_t h, std::int32_t g, int,
                             const UnitPeriodRecord& record, const UnitPeriodFactors& factors,
                             const AgeStateBounds&) {
  const UnitPeriodFactors own = unit_period_factors(job, h, work.age_index, record);
  const bool same = std::memcmp(own.values.data(), factors.values.data(),
                                own.values.size() * sizeof(double)) == 0;
  recorder.log("forward " + std::to_string(h) + " " + std::to_string(g) + " age " +
               std::to_string(record(3)) + (same ? "" : " other factors"));
  job.population.w(h, g + 1) = job.population.w(h, g) + h;
}

constexpr UnitStepCallees kFactorChecking{&recording_decisions, &factor_checking_forward,
                                          &recording_backward};

}  // namespace

TEST(UnitPeriodStep, AgeLoopFindsTheRowsOfEveryAgeOnceAsEachAgeScanWould) {
  // Each age of a one-column window steps the same rows with the same records
  // and factors whether the rows are found by scanning at every age or once
  // for the whole age loop, on one thread or eight. Cohorts 1 to 3 and
  // positions 1.2 and 2.2 (birth years 1980 and 1982, as positions 1 and 2:
  // a position of its own within a birth year); education upgrades on, so
  // every admitted row leaves a trace.
  struct Window {
    int direction, column;
  };
  auto run = [](int threads, bool age_loop, const Window& window) {
    const int rows = 120;
    StepFixture f(rows);
    f.education_upgrades_on();
    JobOptions& o = f.job().options;
    o.ModelOptions(12) = 2005;
    o.PensionOptions(101) = 0.02, o.PensionOptions(102) = 0.01;
    PopulationStore& p = f.pop();
    const double cohorts[] = {1, 2, 3, 1.2, 2.2};
    for (int r = 1; r <= rows; ++r) {
      f.person(r, cohorts[r % 5], r % 9 == 0 ? r - 1 : r);
      for (int c = 1; c <= StepFixture::kYears; ++c) {
        p.w(r, c) = (r * 13 + c * 7) % 50;
        f.work.forward_projection_flags(r, c) = p.age(r, c) > 0.5 ? 1 : 0;
      }
      f.job().innovations.education_draws(r, 1 + r % 11) = 0.2;
    }
    ScopedThreadCount scoped(threads);
    recorder.backward_wealth = [](double x) { return 0.5 * x + 3.0; };
    f.work.age_loop_admission.open = age_loop;
    f.work.age_loop_admission.valid = false;
    std::vector<std::string> calls;
    for (int step = 0; step < 11; ++step) {
      const int age_index = window.direction > 0 ? 1 + step : 11 - step;
      f.run(age_index, window.direction, window.column, window.column, 4, kFactorChecking);
      std::sort(recorder.calls.begin(), recorder.calls.end());
      calls.insert(calls.end(), recorder.calls.begin(), recorder.calls.end());
      recorder.calls.clear();
    }
    EXPECT_EQ(f.work.age_loop_admission.valid, age_loop);
    std::vector<double> state(p.w.data(), p.w.data() + p.w.size());
    state.insert(state.end(), p.education.data(), p.education.data() + p.education.size());
    state.insert(state.end(), p.educndage.data(), p.educndage.data() + p.educndage.size());
    return std::make_pair(calls, state);
  };
  for (const Window& window : {Window{1, 14}, Window{1, 16}, Window{-1, 10}, Window{1, 3}}) {
    const auto scanned = run(1, false, window);
    for (const std::string& call : scanned.first)
      EXPECT_EQ(call.find("other factors"), std::string::npos) << call;
    if (window.column >= StepFixture::kReference || window.direction < 0)
      EXPECT_FALSE(scanned.first.empty()) << window.column;
    else
      EXPECT_TRUE(scanned.first.empty()) << window.column;
    for (int threads : {1, 8}) {
      const auto found_once = run(threads, true, window);
      EXPECT_EQ(found_once.first, scanned.first) << threads << " threads, column " << window.column;
      ASSERT_EQ(found_once.second.size(), scanned.second.size());
      EXPECT_EQ(std::memcmp(found_once.second.data(), scanned.second.data(),
                            scanned.second.size() * sizeof(double)),
                0)
          << threads << " threads, column " << window.column;
    }
  }
}

// In a single sweep a member who left the unit (a grown child made an adult
// row of its own) is scheduled in the column of the step that hands its
// consumption history over. The unit's forward step takes the mark as the
// row's own before its year is closed, and the hand-over after the loop
// writes the child's history into the new row: the mark is taken once, and
// a unit of a later column is left its own.
TEST(UnitPeriodStep, ScheduledHandOverMarkIsTakenAndTheHistoryHandedOver) {
  StepFixture f(3);
  PopulationStore& p = f.pop();
  JobOptions& o = f.job().options;
  // Children aged 0 to 3 in one group of reference age 25 with one place.
  o.DemographicOptions(6) = 3;
  o.DemographicOptions(7) = 1;
  o.DemographicOptions(8) = 1;
  o.DemographicOptions(9) = 25;
  f.job().settings.child_place_count = 1;
  p.cons_ind.allocate(f.rows, StepFixture::kWide);
  p.cons_ind.fill(-1);
  p.child_birth_periods.allocate(f.rows, 4, 1);
  for (int slot = 1; slot <= 4; ++slot) p.child_birth_periods(1, slot, 1) = 10 + slot;
  f.person(2, 3, 2);  // the grown child's row
  f.person(3, 1, 3);  // a unit of the same column with nothing to hand over
  f.work.forward_projection_flags(1, 12) = 1;
  f.work.forward_projection_flags(3, 12) = 1;
  f.work.transfer_marks_by_period.resize(f.rows, StepFixture::kYears);
  f.work.transfer_marks_by_period(1, 12) = 2;
  f.work.transfer_marks_by_period(3, 13) = 2;  // due at the next column's step
  f.run(11, 1, 12, 12);  // age 30: cohort 1 in column 12
  // The history of the oldest child (aged 3 at 30) from its birth period on.
  for (int q = 9; q <= 12; ++q) EXPECT_EQ(p.cons_ind(2, q), 10 + q - 8) << q;
  EXPECT_EQ(p.cons_ind(2, 8), -1);
  EXPECT_EQ(p.cons_ind(2, 13), -1);
  for (int slot = 1; slot <= 4; ++slot) EXPECT_EQ(p.child_birth_periods(1, slot, 1), 0) << slot;
  EXPECT_EQ(f.work.transfer_marks_by_period(1, 12), 0);
  EXPECT_EQ(f.work.grown_child_row(1), 0);  // handed over
  EXPECT_EQ(f.work.transfer_marks_by_period(3, 13), 2);
  EXPECT_EQ(f.work.grown_child_row(3), 0);
}
