#include "events/labour_status.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <string>
#include <vector>

#include "decisions/expectations/expectation_inputs.h"
#include "decisions/expectations/outcome_channels.h"
#include "events/labour_events_testing.h"

namespace {

using StatusFixture = LogitLabourFixture;

TEST(LabourStatus, LogitProbabilitiesOfTheThreeBlocks) {
  StatusFixture f;
  LabourState previous;
  LabourProbabilities pi = compute_mlogit_probabilities(f.job(), 25, 2005, 1, 1, 1, previous);
  EXPECT_NEAR(pi.self_employed, 2.0 / 7.0, 1e-15);
  EXPECT_NEAR(pi.public_sector, 3.0 / 4.0, 1e-15);
  EXPECT_NEAR(pi.no_offer, (1.0 / 7.0) / (1.0 - 2.0 / 7.0), 1e-15);
  EXPECT_EQ(pi.partner_no_offer, 0.0);

  // A previous self-employed spell, the age and the clamped year effects:
  // block 1 reads 2011's element 32 for 2015, blocks 2 and 3 2012's 65 and 97.
  OptionRecord& T = f.o().TransitionOptions;
  T(4) = 0.3;    // S x (1 - t)
  T(12) = 0.01;  // age
  T(32) = 0.5;
  T(65) = -0.2;
  T(97) = 0.4;
  previous.semp = 1.0;
  pi = compute_mlogit_probabilities(f.job(), 25, 2015, 1, 1, 1, previous);
  const double e1 = 2.0 * std::exp(0.3 + 0.25 + 0.5), e2 = 3.0 * std::exp(-0.2), e3 = std::exp(0.4);
  const double D = 1.0 + e1 + e2 + e3;
  EXPECT_NEAR(pi.self_employed, e1 / D, 1e-15);
  EXPECT_NEAR(pi.public_sector, e2 / (1.0 + e2), 1e-15);
  EXPECT_NEAR(pi.no_offer, (e3 / D) / (1.0 - e1 / D), 1e-15);
}

TEST(LabourStatus, NoProbabilitiesFromTheAgeOfForcedRetirement) {
  StatusFixture f;
  const LabourProbabilities pi = compute_mlogit_probabilities(f.job(), 29, 2009, 1, 1, 1, {});
  EXPECT_EQ(pi.self_employed + pi.public_sector + pi.no_offer + pi.partner_no_offer, 0.0);
  const LabourState s = draw_sequential_labour_state(f.job(), pi, 0.0, 2.0);
  EXPECT_EQ(s.semp, 0.0);
  EXPECT_EQ(s.pubsec, 0.0);
  EXPECT_EQ(s.wage_offer, 1.0);
  EXPECT_EQ(s.wage_offer2, 1.0);
}

TEST(LabourStatus, InvalidModelVariantStops) {
  StatusFixture f;
  f.o().TransitionOptions(2) = 2;
  std::string prompt;
  EXPECT_EQ(
      fatal_lines([&] { compute_mlogit_probabilities(f.job(), 25, 2005, 1, 1, 1, {}); }, &prompt),
      (std::vector<std::string>{"mlogit model variant invalid",
                                "please adjust cell BY3 of the job file and restart"}));
  EXPECT_EQ(prompt, "Press enter to exit");
}

TEST(LabourStatus, SequentialDrawRescalesTheDrawAfterEachDecision) {
  const struct {
    double u, p1, p2, p3, p4, adults;
    LabourState expected;
  } cases[] = {
      // 0.3 - 0.1 over 0.9 = 0.2222 below 0.5: public, v = 0.4444 >= 0.2: an offer.
      {0.3, 0.1, 0.5, 0.2, 0.0, 1.0, {0, 1, 1, 1}},
      {0.05, 0.1, 0.5, 0.2, 0.0, 1.0, {1, 0, 1, 1}},
      // 1e-8 never selects self-employment: public (v = 0.1), then no offer.
      {0.05, 1e-8, 0.5, 0.2, 0.0, 1.0, {0, 1, 0, 1}},
      // Private (v = 0.5), no offer at 0.9 > 0.5 (v = 0.5556), partner 0.95 > v.
      {0.5, 0.0, 0.0, 0.9, 0.95, 2.0, {0, 0, 0, 0}},
      {0.5, 0.0, 0.0, 0.9, 0.95, 1.0, {0, 0, 0, 1}},  // a single has no partner's offer
      // 0.9 is not above 0.9: an offer, v = 0, and the partner has none.
      {0.9, 0.0, 0.0, 0.9, 0.95, 2.0, {0, 0, 1, 0}},
  };
  for (const auto& c : cases) {
    StatusFixture f;
    f.o().EmploymentOptions(4) = 1;
    const LabourState s =
        draw_sequential_labour_state(f.job(), {c.p1, c.p2, c.p3, c.p4}, c.u, c.adults);
    EXPECT_EQ(s.semp, c.expected.semp) << c.u;
    EXPECT_EQ(s.pubsec, c.expected.pubsec) << c.u;
    EXPECT_EQ(s.wage_offer, c.expected.wage_offer) << c.u;
    EXPECT_EQ(s.wage_offer2, c.expected.wage_offer2) << c.u;
  }
}

TEST(LabourStatus, RateTablesWithTheHealthAdjustment) {
  StatusFixture f;
  f.o().TransitionOptions(1) = 0;
  f.o().ModelOptions(18) = 1;
  f.o().ModelOptions(45) = 1;
  f.o().HealthOptions(3) = 1;
  f.o().HealthOptions(12) = 2;
  LabourMarketRates& L = f.derived().LabourMarketRateProfiles;
  L.FinancialUnemploymentRatesA(6, 6) = 0.1;
  L.SecondFinancialUnemploymentRatesA(6, 6) = 0.2;
  L.HealthStateUnemploymentRates.resize(11, 15, 3);
  L.SecondHealthStateUnemploymentRates.resize(11, 15, 3);
  L.HealthStateUnemploymentRates(6, 6, 2) = 0.15;
  L.SecondHealthStateUnemploymentRates(6, 6, 1) = 0.3;
  f.derived().SelfEmploymentAgeSexParameters(6, 2) = 0.07;
  LabourState previous;
  previous.semp = 1.0;
  LabourProbabilities pi = compute_mlogit_probabilities(f.job(), 25, 2005, 1, 2, 1, previous);
  EXPECT_DOUBLE_EQ(pi.self_employed, 0.07);
  EXPECT_EQ(pi.public_sector, 0.0);
  EXPECT_DOUBLE_EQ(pi.no_offer, 0.1 * 0.15 / 0.1);
  EXPECT_DOUBLE_EQ(pi.partner_no_offer, 0.2 * 0.3 / 0.2);
  // A state above HealthOptions 12 has no rate.
  pi = compute_mlogit_probabilities(f.job(), 25, 2005, 1, 3, 3, previous);
  EXPECT_EQ(pi.no_offer, 0.0);
  EXPECT_EQ(pi.partner_no_offer, 0.0);
}

// A couple in rows 1 (reference) and 2 aged 25 in column 5, drawing column 6.
struct CoupleFixture : StatusFixture {
  CoupleFixture() {
    PopulationStore& p = pop();
    p.spouse_link.allocate(rows, years);
    for (StoreArray2* a : {&p.wage_offer, &p.wage_offer2}) a->allocate(rows, years);
    for (int r : {1, 2}) {
      p.age(r, 5) = 25;
      p.age(r, 6) = 26;
      p.ben_unit(r, 6) = 1;
      p.na(r, 6) = 2;
    }
    p.spouse_link(1, 6) = 2;
    p.spouse_link(2, 6) = 1;
    draws().labour_status_draws.resize(rows, 11);
  }
};

TEST(LabourStatus, EvaluatedStateIsCopiedToThePartner) {
  CoupleFixture f;
  f.pop().semp.allocate(f.rows, f.years);
  f.pop().pubsec.allocate(f.rows, f.years);
  f.draws().labour_status_draws(1, 7) = 0.5;  // next age index 7
  evaluate_labour_status(f.job(), 5);
  // pi1 = 2/7 < 0.5: v = (0.5 - 2/7) / (5/7) = 0.3 < 3/4: public, v = 0.4;
  // pi3 = 1/5 <= 0.4: an offer.
  for (int r : {1, 2}) {
    EXPECT_EQ(f.pop().semp(r, 6), 0.0);
    EXPECT_EQ(f.pop().pubsec(r, 6), 1.0);
    EXPECT_EQ(f.pop().wage_offer(r, 6), 1.0);
    EXPECT_EQ(f.pop().wage_offer2(r, 6), 1.0);
  }
}

TEST(LabourStatus, AnOptionOfExactlyHalfNeverDrawsAnOutcomeWithoutItsArray) {
  CoupleFixture f;
  // semp and pubsec exist only above 0.5: at 0.5 they are not allocated, and
  // neither outcome can be drawn.
  f.o().SelfEmploymentOptions(1) = 0.5;
  f.o().EmploymentOptions(7) = 0.5;
  const LabourProbabilities pi = compute_mlogit_probabilities(f.job(), 26, 2006, 1, 1, 1, {});
  EXPECT_EQ(pi.self_employed, 0.0);
  EXPECT_EQ(pi.public_sector, 0.0);
  f.o().HealthOptions(12) = 5;                 // every health state has a labour-market rate
  f.draws().labour_status_draws(1, 7) = 0.01;  // below pi3 = 1/5: no offer
  evaluate_labour_status(f.job(), 5);
  EXPECT_EQ(f.pop().wage_offer(1, 6), 0.0);
  EXPECT_EQ(f.pop().wage_offer(2, 6), 0.0);
}

TEST(LabourStatus, CoupleWithoutAPartnerLinkStops) {
  CoupleFixture f;
  f.pop().spouse_link(1, 6) = 0;
  EXPECT_EQ(
      fatal_lines([&] { evaluate_labour_status(f.job(), 5); }),
      std::vector<std::string>{"spouse not pre-allocated 2 - please contact TOVEK for support"});
}

TEST(LabourStatus, DrawnOutcomeWithoutItsArrayStops) {
  CoupleFixture f;  // SelfEmploymentOptions 1 is on but semp was never allocated
  f.draws().labour_status_draws(1, 7) = 0.01;
  EXPECT_EQ(fatal_lines([&] { evaluate_labour_status(f.job(), 5); }),
            (std::vector<std::string>{"error in evaluation of labour status", kContactSupport}));
}

TEST(LabourStatus, OneUnitDrawnAtTheNextAgeAndYear) {
  StatusFixture f;
  f.o().TransitionOptions(12) = 0.01;  // age term of block 1
  const LabourState s = draw_labour_status_from_mlogit(f.job(), 25, 2005, 1, {}, 0.0, 1.0);
  EXPECT_EQ(s.semp, 1.0);
  // At 28 the next age 29 is the age of forced retirement: no probabilities.
  const LabourState r = draw_labour_status_from_mlogit(f.job(), 28, 2008, 1, {}, 0.0, 1.0);
  EXPECT_EQ(r.semp, 0.0);
  EXPECT_EQ(r.wage_offer, 1.0);
}

// Many units aged 20 to 28 in column 5, couples in rows 2k - 1 and 2k unless
// k is a multiple of 3, each with its own draw and year-before state.
struct PopulationFixture : StatusFixture {
  static constexpr int kRows = 900;
  PopulationFixture() : StatusFixture(kRows) {
    o().HealthOptions(12) = 5;  // every health state has a labour-market rate
    PopulationStore& p = pop();
    p.spouse_link.allocate(rows, years);
    draws().labour_status_draws.resize(rows, 11);
    for (int r = 1; r <= rows; ++r) {
      const int k = (r + 1) / 2;
      const bool couple = k % 3 != 0;
      const int reference = couple ? 2 * k - 1 : r;
      p.age(r, 5) = 20 + k % 9;
      p.age(r, 6) = p.age(r, 5) + 1;
      p.ben_unit(r, 6) = reference;
      p.na(r, 6) = couple ? 2 : 1;
      if (couple) p.spouse_link(r, 6) = r == reference ? r + 1 : r - 1;
      for (int n = 1; n <= 11; ++n)
        draws().labour_status_draws(r, n) = std::fmod(0.6180339887 * (r + 13 * n), 1.0);
    }
  }
  void allocate_outcomes() {
    PopulationStore& p = pop();
    for (StoreArray2* a : {&p.semp, &p.pubsec, &p.wage_offer, &p.wage_offer2}) {
      a->allocate(rows, years);
      for (int r = 1; r <= rows; ++r) (*a)(r, 5) = (r + (a == &p.semp ? 1 : 0)) % 4 == 0;
    }
  }
  std::vector<double> outcomes() {
    PopulationStore& p = pop();
    std::vector<double> v;
    for (StoreArray2* a : {&p.semp, &p.pubsec, &p.wage_offer, &p.wage_offer2})
      for (int r = 1; r <= rows; ++r) v.push_back((*a)(r, 6));
    return v;
  }
};

template <typename F>
auto at_threads(int threads, F&& f) {
  const int before = omp_get_max_threads();
  omp_set_num_threads(threads);
  auto result = f();
  omp_set_num_threads(before);
  return result;
}

TEST(LabourStatus, APopulationDrawsAlikeAtOneAndEightThreads) {
  auto run = [] {
    PopulationFixture f;
    f.allocate_outcomes();
    evaluate_labour_status(f.job(), 5);
    return f.outcomes();
  };
  const std::vector<double> serial = at_threads(1, run), parallel = at_threads(8, run);
  EXPECT_EQ(serial, parallel);
  // Every outcome of the reference adult occurs, and partners share their
  // unit's draw.
  const auto rows = static_cast<std::size_t>(PopulationFixture::kRows);
  for (std::size_t block = 0; block < 3; ++block) {
    double sum = 0;
    for (std::size_t r = 0; r < rows; ++r) sum += serial[block * rows + r];
    EXPECT_GT(sum, 0.0) << block;
    EXPECT_LT(sum, static_cast<double>(rows)) << block;
  }
  for (std::size_t r = 0; r < rows; r += 2) {
    if ((r / 2 + 1) % 3 == 0) continue;
    EXPECT_EQ(serial[r], serial[r + 1]) << r;
  }
}

// Of two faulty units the one in the lower row stops the run, whatever the
// threads: a couple without its partner link and a drawn self-employment
// without the array (no outcome array is held; every other draw gives an offer
// to an employee of the private sector).
TEST(LabourStatus, TheFirstFaultyUnitInRowOrderStopsAtEightThreads) {
  const std::vector<std::string> unlinked{
      "spouse not pre-allocated 2 - please contact TOVEK for support"};
  const std::vector<std::string> undrawable{"error in evaluation of labour status",
                                            kContactSupport};
  const struct {
    int unlinked_row, undrawable_row;
    std::vector<std::string> lines;
  } cases[] = {{301, 607, unlinked}, {607, 301, undrawable}};
  for (const auto& c : cases) {
    PopulationFixture f;
    for (int r = 1; r <= f.rows; ++r)
      for (int n = 1; n <= 11; ++n) f.draws().labour_status_draws(r, n) = 0.9;
    f.pop().spouse_link(c.unlinked_row, 6) = 0;
    for (int n = 1; n <= 11; ++n) f.draws().labour_status_draws(c.undrawable_row, n) = 0.01;
    const std::vector<std::string> lines =
        at_threads(8, [&] { return fatal_lines([&] { evaluate_labour_status(f.job(), 5); }); });
    EXPECT_EQ(lines, c.lines) << c.unlinked_row;
  }
}

// The health bound (HealthOptions 12, here 0: no health state may lack an
// offer) is one rule for the solve and the simulation. The solve reads it in
// the wage-offer out-turns only where the health channel moves into the next
// age; a simulated single aged 25 who draws no offer for 26 (rate 0.2, draw
// 0.05) keeps none unless health is a state at 26. Health state 1 stands for
// "no health" where health is not a state and must not make the offer certain.
TEST(LabourStatus, TheHealthBoundGivesAnOfferWhereTheSolveReadsIt) {
  const struct {
    const char* name;
    double modelled, all_ages, first_age;
    bool bound_applies;
  } cases[] = {
      {"health not modelled", 0, 0, 0, false},
      {"health a state only after 30", 1, 0, 30, false},
      {"health read at 26 but a state only after it", 1, 0, 26, false},
      {"health a state after 20", 1, 0, 20, true},
      {"health a state at every age", 1, 1, 30, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StatusFixture f;
    JobOptions& o = f.o();
    o.TransitionOptions(1) = 0;
    o.SelfEmploymentOptions(1) = 0, o.EmploymentOptions(7) = 0;
    o.ModelOptions(18) = 1;
    o.ModelOptions(45) = c.modelled;
    o.HealthOptions(3) = c.all_ages, o.HealthOptions(7) = c.first_age;
    o.HealthOptions(1) = 1, o.HealthOptions(12) = 0;
    f.job().health_pair_table.resize(1, 2);
    f.job().health_pair_table.fill(1.0);
    f.derived().LabourMarketRateProfiles.FinancialUnemploymentRatesA.fill(0.2);
    PopulationStore& p = f.pop();
    for (StoreArray2* a : {&p.wage_offer, &p.hlthstate}) {
      a->allocate(f.rows, f.years);
      a->fill(1.0);
    }
    p.age(1, 5) = 25, p.age(1, 6) = 26, p.ben_unit(1, 6) = 1, p.na(1, 6) = 1;
    f.draws().labour_status_draws.resize(f.rows, 11);
    f.draws().labour_status_draws.fill(0.05);

    OutcomeChannels ch;
    settle_outcome_channels(f.job(), expectation_settings_from_job(f.job()), 25, ch);
    EXPECT_EQ(ch.health.active_next == 1, c.bound_applies);

    evaluate_labour_status(f.job(), 5);
    EXPECT_EQ(p.wage_offer(1, 6), c.bound_applies ? 1.0 : 0.0);
  }
}

}  // namespace
