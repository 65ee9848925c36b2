// The decisions at a unit's state: a small job solved by the per-age solver
// gives a unit at a grid point that point's decisions back and a unit between
// two points their blend; the write rules at their limits; the same bits at 1
// and 8 threads.

#include "simulation/unit_step/unit_decisions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/parallel_for.h"
#include "numerics/normal_distribution.h"
#include "simulation/unit_step/unit_decisions_testing.h"
#include "testing/fatal_lines.h"
#include "testing/thread_count.h"

namespace {

using V = SolutionVector;

// A grid point of age index 1 decoded into the unit's states.
struct SolvedPoint {
  // Counted from 1, while the digits count from 0, in the order wealth, wage, wage effect and
  // number of adults.
  std::int64_t index;
  std::array<std::int64_t, 4> digit;
};

// The solved job at its first age, with the points whose own value and whose
// next wealth point's value are solved.
struct SolvedFirstAge {
  UnitDecisionFixture f;
  GridResultMatrix results;

  // set_age releases the loaded vectors, so it has to run before set_solved_vectors fills them
  // from the solver's results.
  SolvedFirstAge() {
    f.set_age(1);
    std::int64_t first = 0, end = 0;
    results = f.solver.solve_age(1, f.solver.link_of(2), first, end);
    f.set_solved_vectors(results);
  }

  std::int64_t count(int dimension) { return nint64(f.axis(dimension).count); }

  // Peels off one digit per axis, the wealth axis varying fastest. With counts 5, 3, 2 and 2,
  // index 9 leaves 8, which gives the digits 3, 1, 0 and 0.
  SolvedPoint decode(std::int64_t index) {
    SolvedPoint point{index, {}};
    std::int64_t rest = index - 1;
    for (int d = 1; d <= 4; ++d) {
      point.digit[static_cast<std::size_t>(d - 1)] = rest % count(d);
      rest /= count(d);
    }
    return point;
  }

  // The solver's results hold kMissingResult at points without a solution; such points cannot
  // serve as expected values.
  bool solved(std::int64_t index) { return results.at(index, V::kValue) != kMissingResult; }

  // Interior wage and wage-effect digits and a wealth digit below the last,
  // so that the point and its wealth neighbour are both solved.
  std::vector<SolvedPoint> usable_points(int adults_digit) {
    std::vector<SolvedPoint> points;
    for (std::int64_t index = 1; index <= results.point_count(); ++index) {
      const SolvedPoint p = decode(index);
      // At the last wealth node, index + 1 would wrap round to the next wage node instead of the
      // next wealth node. The test also keeps index + 1 within the results.
      if (p.digit[3] != adults_digit || p.digit[0] + 1 >= count(1)) continue;
      if (solved(index) && solved(index + 1)) points.push_back(p);
    }
    return points;
  }

  double solved_at(std::int64_t index, V v) { return results.at(index, v); }
};

// Places the unit of `row` at the point, its wealth moved by `wealth_share`
// of the way to the next wealth node.
void place(UnitDecisionFixture& f, int row, const SolvedPoint& p, double wealth_share = 0.0) {
  PopulationStore& s = f.pop();
  const int c = UnitDecisionFixture::kReference;
  // A share of 0 puts the unit on the node itself and 0.5 puts it midway to the next, so the point
  // must not be at the last wealth node.
  s.w(row, c) =
      (1.0 - wealth_share) * f.node(1, p.digit[0]) + wealth_share * f.node(1, p.digit[0] + 1);
  s.humcap(row, c) = f.node(2, p.digit[1]);
  const double share = f.node(3, p.digit[2]);
  // The third axis holds a cumulative share, so the draw is its inverse normal. A share of 0 has
  // no finite inverse; -40 lies far enough below the lowest node to be held there.
  f.job().innovations.second_wage_shocks(row, 1) =
      share > 0.0 ? INV_CUM_NORM(share, 0.0, 1.0) : -40.0;
  // Digit 0 is a single adult and digit 1 a couple.
  s.na(row, c) = static_cast<double>(p.digit[3] + 1);
}

// The tolerance is absolute near zero and relative for large values: 1e-9 when 0 is expected, 1e-7
// when 99 is.
void expect_close(double actual, double expected, const char* what) {
  EXPECT_NEAR(actual, expected, 1e-9 * (1.0 + std::fabs(expected))) << what;
}

TEST(UnitDecisions, AUnitAtASolvedPointGetsItsDecisionsAndBetweenPointsTheirBlend) {
  SolvedFirstAge solved;
  ASSERT_EQ(solved.f.work.decisions.active_dimension_count, 4);
  ASSERT_TRUE(solved.results.columns.has(V::kEmploymentFirst));
  const int c = UnitDecisionFixture::kReference;
  PopulationStore& s = solved.f.pop();
  for (int adults_digit : {0, 1}) {
    const std::vector<SolvedPoint> points = solved.usable_points(adults_digit);
    // More than four points make the first, middle and last of the list three different points.
    ASSERT_GT(points.size(), 4u) << adults_digit;
    for (const SolvedPoint& p : {points.front(), points[points.size() / 2], points.back()}) {
      SCOPED_TRACE("point " + std::to_string(p.index));
      // A marker for the single adult's case, where the second employment must not be written. For
      // a couple the run overwrites it.
      s.emp2(1, c) = -5.0;
      place(solved.f, 1, p);
      solved.f.run(1, c, c, solved.f.record());
      expect_close(s.cons(1, c), solved.solved_at(p.index, V::kConsumption), "consumption");
      expect_close(s.Val(1, c), solved.solved_at(p.index, V::kValue), "value");
      expect_close(s.emp1(1, c), solved.solved_at(p.index, V::kEmploymentFirst), "emp1");
      if (adults_digit == 1)
        expect_close(s.emp2(1, c), solved.solved_at(p.index, V::kEmploymentSecond), "emp2");
      else
        EXPECT_EQ(s.emp2(1, c), -5.0) << "a single adult's second employment is kept";

      // Half way along the wealth axis: the mean of the two points.
      place(solved.f, 1, p, 0.5);
      solved.f.run(1, c, c, solved.f.record());
      for (auto [v, value] :
           {std::pair{V::kConsumption, s.cons(1, c)}, std::pair{V::kValue, s.Val(1, c)},
            std::pair{V::kEmploymentFirst, s.emp1(1, c)}}) {
        // Neighbouring indices are neighbouring wealth nodes, and usable_points made sure both are
        // solved.
        const double a = solved.solved_at(p.index, v), b = solved.solved_at(p.index + 1, v);
        expect_close(value, 0.5 * (a + b), "between two points");
        // The blend must not overshoot its two nodes; 1e-12 leaves room for rounding only.
        EXPECT_GE(value, std::min(a, b) - 1e-12);
        EXPECT_LE(value, std::max(a, b) + 1e-12);
      }
    }
  }
}

// Runs the same rows twice from cleared results. The rows have to be independent of one another
// and of the thread that handles them for the two outputs to match.
TEST(UnitDecisions, UnitsEvaluatedInParallelGetTheSameBitsOnOneAndEightThreads) {
  SolvedFirstAge solved;
  const int c = UnitDecisionFixture::kReference;
  // More units than the fixture's rows: a store of 64 rows.
  UnitDecisionFixture big({}, 64);
  // Both fixtures use the default options, so the vectors solved on the small one fit this one's
  // grid.
  big.set_age(1);
  big.set_solved_vectors(solved.results);
  std::vector<SolvedPoint> points = solved.usable_points(0);
  const std::vector<SolvedPoint> couples = solved.usable_points(1);
  points.insert(points.end(), couples.begin(), couples.end());
  ASSERT_FALSE(points.empty());
  // Neighbouring rows get different points and wealth shares from 0 to 0.78, so a thread that kept
  // its last row's placement would give wrong results.
  for (int row = 1; row <= big.rows; ++row)
    place(big, row, points[static_cast<std::size_t>(row * 7) % points.size()], 0.13 * (row % 7));
  auto evaluate = [&](int threads) {
    // Set before preparing, because prepare_unit_decisions sizes its vectors by the maximum thread
    // count.
    ScopedThreadCount scoped(threads);
    big.pop().cons.fill(0.0);
    big.pop().Val.fill(0.0);
    big.pop().emp1.fill(0.0);
    big.pop().emp2.fill(0.0);
    // Has to happen outside the loop: a thread that finds no scratch inside it stops with an
    // error.
    prepare_unit_decisions(big.job(), big.work);
    const UnitPeriodRecord r = big.record();
    // The end of the range is exclusive. Dynamic scheduling lets the split of rows between threads
    // differ from run to run.
    parallel_for(1, big.rows + 1, Schedule::kDynamic,
                 [&](int, std::int64_t row) { big.run(static_cast<int>(row), c, c, r); });
    std::vector<double> out;
    for (const StoreArray2* a : {&big.pop().cons, &big.pop().Val, &big.pop().emp1, &big.pop().emp2})
      out.insert(out.end(), a->data(), a->data() + a->size());
    return out;
  };
  const std::vector<double> one = evaluate(1), eight = evaluate(8);
  ASSERT_EQ(one.size(), eight.size());
  // Compares the bytes, so even a difference in the last bit fails.
  EXPECT_EQ(std::memcmp(one.data(), eight.data(), one.size() * sizeof(double)), 0);
  int evaluated = 0;
  // Two runs that wrote nothing would also match, so each row must have left a value other than
  // the zero it was cleared to.
  for (int row = 1; row <= big.rows; ++row) evaluated += big.pop().Val(row, c) != 0.0;
  EXPECT_EQ(evaluated, big.rows);
}

}  // namespace

namespace {

// State and decisions share this column in the tests below.
constexpr int kC = UnitDecisionFixture::kReference;

// Vectors of one value each at an age and the unit at the lowest nodes, where
// every interpolated quantity is exactly its vector's value.
struct ConstantRules {
  // Settings that shape the grid or the store belong in configure, which runs before both are
  // built. Options changed later through options() act on the finished grid.
  UnitDecisionFixture f;
  explicit ConstantRules(const std::function<void(Job&)>& configure = {}, int age_index = 1)
      : f(configure) {
    // The age comes first: it sizes the vectors and supplies the axes that the placement reads.
    f.set_age(age_index);
    f.set_constant_vectors({{V::kValue, 4.0},
                            {V::kConsumption, 3.0},
                            {V::kEmploymentFirst, 1.0},
                            {V::kEmploymentSecond, 0.5}});
    for (int row = 1; row <= f.rows; ++row) f.place_at_lowest_nodes(row, kC);
    PopulationStore& s = f.pop();
    // Negative markers that no solved vector here contains, so a cell that was not written can be
    // told from one that was.
    s.emp1.fill(-1.0);
    s.emp2.fill(-2.0);
    s.cons.fill(-3.0);
  }
  PopulationStore& pop() { return f.pop(); }
  JobOptions& options() { return f.job().options; }
};

TEST(UnitDecisions, EmploymentComesFromTheSolvedChoicesOrTheFixedRule) {
  // Ages start at 20, so an exit age of 21 in A31 still employs at age index 1 and no longer at
  // index 2. A single adult's emp2 is expected to keep its marker of -2 on the solved and the
  // fixed route alike.
  const struct {
    const char* name;
    int age_index;
    double adults;
    bool solved_choices;
    double A26, A31, E2, E22, E23, SF61;
    int state_pension_age;
    double emp1, emp2;
  } cases[] = {
      {"single adult: the second employment is kept", 1, 1, true, 0, 0, 0, 0, 0, 0, 66, 1.0, -2.0},
      {"couple: both solved choices", 1, 2, true, 0, 0, 0, 0, 0, 0, 66, 1.0, 0.5},
      {"fixed exit age not reached", 1, 2, true, 1, 21, 0, 0, 0, 0, 66, 1.0, 1.0},
      {"fixed exit age reached", 2, 2, true, 1, 21, 0, 0, 0, 0, 66, 0.0, 0.0},
      {"no solved choice: before the state pension age", 1, 2, false, 0, 0, 0, 0, 0, 0, 66, 1, 1},
      {"no solved choice: at the state pension age", 1, 2, false, 0, 0, 0, 0, 0, 0, 20, 0, 0},
      {"no solved choice, single: part time allowed", 1, 1, false, 0, 0, 1, 0, 0, 0, 66, 2, -2},
      {"no solved choice: hours categories", 1, 2, false, 1, 40, 0, 1, 4, 0, 66, 3, 3},
      {"reduced-form employment", 1, 2, true, 0, 0, 0, 0, 0, 1, 66, -1.0, -2.0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ConstantRules t({}, k.age_index);
    JobOptions& o = t.options();
    o.AnalysisOptions(26) = k.A26, o.AnalysisOptions(31) = k.A31;
    o.EmploymentOptions(2) = k.E2, o.EmploymentOptions(22) = k.E22, o.EmploymentOptions(23) = k.E23;
    o.SimulationFrameOptions(61) = k.SF61;
    // Without the first choice's vector, the fixed rule applies even when AnalysisOptions(26) is
    // 0.
    if (!k.solved_choices) {
      t.f.drop_vector(V::kEmploymentFirst);
      t.f.drop_vector(V::kEmploymentSecond);
    }
    t.pop().na(1, kC) = k.adults;
    UnitPeriodRecord r = t.f.record();
    // Replaces the fixture's 66, so a case can put the unit, aged 20, at its state pension age.
    r(10) = k.state_pension_age;
    t.f.run(1, kC, kC, r);
    EXPECT_EQ(t.pop().emp1(1, kC), k.emp1);
    EXPECT_EQ(t.pop().emp2(1, kC), k.emp2);
    // Consumption and value come from the solution whichever route sets employment.
    EXPECT_EQ(t.pop().cons(1, kC), 3.0);
    EXPECT_EQ(t.pop().Val(1, kC), 4.0);
  }
}

TEST(UnitDecisions, TheFixedRuleEmploysTheAdultsThatHoldAWageOffer) {
  for (double partner_offers : {1.0, 0.0}) {
    SCOPED_TRACE(partner_offers);
    // Passed to the constructor because the wage-offer options also decide the grid and the
    // store's allocation.
    ConstantRules t([&](Job& job) {
      job.options.EmploymentOptions(3) = 1;  // wage offers are states
      job.options.EmploymentOptions(4) = partner_offers;
    });
    // The unit is 20 and the exit age 21, so age alone would employ both adults and only a missing
    // offer can keep one out of work.
    t.options().AnalysisOptions(26) = 1, t.options().AnalysisOptions(31) = 21;
    PopulationStore& s = t.pop();
    s.na(1, kC) = 2;
    // The reference adult holds no offer in either case. The partner's offer is set only when it
    // is a state of its own.
    s.wage_offer(1, kC) = 0;
    if (partner_offers > 0.5) s.wage_offer2(1, kC) = 1;
    t.f.run(1, kC, kC, t.f.record());
    EXPECT_EQ(s.emp1(1, kC), 0.0);
    EXPECT_EQ(s.emp2(1, kC), 1.0) << "the partner works on its own offer, or whenever one is held";
  }
}

// Two health states, every pair permitted, health a state at every age.
void health_states(Job& job) {
  job.options.ModelOptions(45) = 1;
  job.options.HealthOptions(1) = 2;
  job.options.HealthOptions(7) = 0;
  job.health_pair_table.resize(4, 2);
  job.health_pair_table.fill(1.0);
}

// Going forward, health 1 against the partner's 2 sets adult_order to 2, so the first solved
// choice, 1.0, lands in emp2 and the second, 0.5, in emp1.
TEST(UnitDecisions, AReferenceAdultInLowerHealthTakesTheSecondAdultsChoice) {
  for (int direction : {1, -1}) {
    SCOPED_TRACE(direction);
    ConstantRules t(health_states);
    PopulationStore& s = t.pop();
    s.na(1, kC) = 2;
    // The partner is found through this link, so row 2 must carry the partner's health.
    s.spouse_link(1, kC) = 2;
    s.hlthstate(1, kC) = 1;
    s.hlthstate(2, kC) = 2;
    t.f.run(1, kC, kC, t.f.record(direction));
    // Backward, the partner's health is not consulted: the adults keep their roles.
    EXPECT_EQ(s.emp1(1, kC), direction == 1 ? 0.5 : 1.0);
    EXPECT_EQ(s.emp2(1, kC), direction == 1 ? 1.0 : 0.5);
  }
}

TEST(UnitDecisions, PensionTakeUpOnlyAboveItsThresholdAndBeforeTheReceiptAge) {
  // Take-up needs a choice strictly above 0.95 and a receipt age that rounds to more than the
  // unit's 20. The expected 20 is that age, written over the stored receipt age.
  const struct {
    const char* name;
    double take_up;  // -1: no take-up vector
    double receipt_age;
    double SF63;
    double expected;
  } cases[] = {
      {"exactly 0.95", 0.95, 999, 0, 999},
      {"just above 0.95", std::nextafter(0.95, 1.0), 999, 0, 20},
      {"receipt age already reached", 1.0, 20.4, 0, 20.4},
      {"receipt age ahead", 1.0, 20.6, 0, 20},
      {"reduced-form take-up", 1.0, 999, 1, 999},
      {"no take-up solved at the age", -1, 999, 0, 999},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ConstantRules t;
    if (k.take_up >= 0) t.f.set_constant_vectors({{V::kPensionReceipt, k.take_up}});
    t.options().SimulationFrameOptions(63) = k.SF63;
    // Column 1, because the record is built with alternative flag 0.
    t.pop().prec(1, 1) = k.receipt_age;
    t.f.run(1, kC, kC, t.f.record());
    EXPECT_EQ(t.pop().prec(1, 1), k.expected);
  }
}

// The limit itself counts as fully trained: 0.98999 takes the solved 0.25, while 0.99 leaves the
// marker of 9.0.
TEST(UnitDecisions, TrainingIsDecidedOnlyBelowFullTraining) {
  for (auto [training, expected] :
       {std::pair{0.5, 0.25}, {0.98999, 0.25}, {0.99, 9.0}, {1.0, 9.0}}) {
    SCOPED_TRACE(training);
    ConstantRules t;
    t.f.set_constant_vectors({{V::kTraining, 0.25}});
    PopulationStore& s = t.pop();
    // Allocated by the test itself, since this job is built without any training option.
    s.training.allocate(t.f.rows, UnitDecisionFixture::kYears);
    s.train_decis.allocate(t.f.rows, UnitDecisionFixture::kYears);
    s.train_decis.fill(9.0);
    s.training(1, kC) = training;
    t.f.run(1, kC, kC, t.f.record());
    EXPECT_EQ(s.train_decis(1, kC), expected);
  }
}

// Personal pensions with chosen contribution rates.
void chosen_contribution_rates(Job& job) {
  // Adds the pension pot axis, so this has to run before the state grid is built.
  personal_pensions(job);
  job.options.PensionOptions(11) = 1;
}

TEST(UnitDecisions, TheContributionRateFollowsItsVariantCapAndReducedFormSwitches) {
  // The expected 0.07 is the rate set before the run, so it marks the cases that keep the earlier
  // rate; 0.0 marks those that clear it. PO28 is the cap. SF64 holds back the linear variant and
  // SF65 the cubic one, which is why the linear rate of 0.3 still goes through with SF65 on.
  const struct {
    const char* name;
    double rate;  // -1: no contribution-rate vector
    double PO11, PO12, PO13, SF64, SF65, PO28;
    double expected;
  } cases[] = {
      {"cubic variant below the cap", 0.1, 1, 0, 1, 0, 0, 0.2, 0.1},
      {"cubic variant above the cap", 0.3, 1, 0, 1, 0, 0, 0.2, 0.2},
      {"linear variant", 0.3, 1, 1, 0, 0, 0, 0.5, 0.3},
      {"linear variant above the cap", 0.6, 1, 1, 0, 0, 0, 0.5, 0.5},
      {"reduced-form rate in force", 0.3, 1, 0, 1, 0, 1, 0.5, 0.07},
      {"reduced-form participation in force", 0.3, 1, 1, 0, 1, 0, 0.5, 0.07},
      {"reduced-form rate, linear variant solved", 0.3, 1, 1, 1, 0, 1, 0.5, 0.3},
      {"no variant chosen", 0.3, 1, 0, 0, 0, 0, 0.5, 0.07},
      {"rates not chosen", 0.3, 0, 1, 1, 0, 0, 0.5, 0.0},
      {"no rate solved at the age", -1, 1, 1, 1, 0, 0, 0.5, 0.0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ConstantRules t(chosen_contribution_rates);
    if (k.rate >= 0) t.f.set_constant_vectors({{V::kContribution, k.rate}});
    auto& PO = t.options().PensionOptions;
    PO(11) = k.PO11, PO(12) = k.PO12, PO(13) = k.PO13, PO(28) = k.PO28;
    t.options().SimulationFrameOptions(64) = k.SF64;
    t.options().SimulationFrameOptions(65) = k.SF65;
    t.f.work.unit_contribution_rate(1) = 0.07;
    t.f.run(1, kC, kC, t.f.record());
    EXPECT_EQ(t.f.work.unit_contribution_rate(1), k.expected);
  }
}

// Age index 3 is age 22, past the last working age of 21.
TEST(UnitDecisions, RetirementAgesInterpolateConsumptionAndValueAndResetTheRate) {
  ConstantRules t({}, 3);
  ASSERT_GT(t.f.age_of(3), nint(t.options().ModelOptions(5)));
  // Loaded on purpose: a retired unit must ignore both, so the receipt age stays at 999.
  t.f.set_constant_vectors({{V::kPensionReceipt, 1.0}, {V::kTraining, 0.25}});
  t.f.work.unit_contribution_rate(1) = 0.07;
  t.f.run(1, kC, kC, t.f.record());
  PopulationStore& s = t.pop();
  EXPECT_EQ(s.cons(1, kC), 3.0);
  EXPECT_EQ(s.Val(1, kC), 4.0);
  EXPECT_EQ(s.emp1(1, kC), -1.0);
  EXPECT_EQ(s.emp2(1, kC), -2.0);
  EXPECT_EQ(s.prec(1, 1), 999.0);
  EXPECT_EQ(t.f.work.unit_contribution_rate(1), 0.0);

  t.options().SimulationFrameOptions(62) = 1;  // consumption from the reduced form
  // The first run overwrote the marker, so it is put back before testing that consumption is left
  // alone.
  s.cons(1, kC) = -3.0;
  t.f.run(1, kC, kC, t.f.record());
  EXPECT_EQ(s.cons(1, kC), -3.0);
}

// With the switch off, the function returns before the rate is reset and before the rules are
// checked, so 0.07 survives even at a retirement age.
TEST(UnitDecisions, WithoutSolvedDecisionsNothingIsWrittenAndMissingRulesStop) {
  ConstantRules t({}, 3);
  t.f.job().settings.uses_solved_decisions = 0;
  t.f.work.unit_contribution_rate(1) = 0.07;
  t.f.run(1, kC, kC, t.f.record());
  EXPECT_EQ(t.pop().cons(1, kC), -3.0);
  EXPECT_EQ(t.f.work.unit_contribution_rate(1), 0.07);

  t.f.job().settings.uses_solved_decisions = 1;
  // The value vector is the one whose absence means that the age's rules are not loaded.
  t.f.drop_vector(V::kValue);
  const std::vector<std::string> lines = fatal_lines([&] { t.f.run(1, kC, kC, t.f.record()); });
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.front().find("not loaded"), std::string::npos) << lines.front();
}

}  // namespace
