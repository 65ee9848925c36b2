/*
 * Exercises SIMPOP_ADJ on a small job whose price index, bounds and cohort queries are held in the
 * fixture UpratingJob. The scaling tests copy the store, adjust it and compare every present array
 * by name through compare_stores, so an array changed by mistake shows up as well as one missed.
 * The clamping tests run tables of cases, each on a fresh job with direction 1. The fixture sets
 * every age to 0, which keeps rows out of the clamping until a test gives one an age within the
 * life course.
 */
#include "population/simpop_adj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "population/population_test_job.h"
#include "testing/thread_count.h"

namespace {

using O = JobOptions;

// Four rows (three in use), six years held, base year column 2 = 2015; ages
// 20 to 24 (age limit of the bounded stocks 22); every money option on; price
// index from 2010 with one year 0.9% and one 2% above 2015.
struct UpratingJob : PopulationTestJob {
  Vec1<double> price_index{11};
  Array2<double> cp2_factors{5, 7};
  Vec1<double> lower{kStateDimensions}, upper{kStateDimensions};
  // Counts calls of the bounds query, which shows whether the clamping pass ran and that it asked
  // once per age.
  int bound_calls = 0;
  double last_cohort_position = 0;
  int pension_age_rule = 2;
  UpratingInputs inputs;

  UpratingJob() {
    set(&O::ModelOptions, 5, 22).set(&O::ModelOptions, 6, 20).set(&O::ModelOptions, 7, 24);
    for (int k : {11, 26, 47}) set(&O::ModelOptions, k, 1);
    set(&O::IndirectTaxParameters, 1, 1).set(&O::PensionOptions, 6, 1);
    set(&O::PensionOptions, 21, 1).set(&O::PensionOptions, 14, 1);
    set(&O::SelfEmploymentOptions, 1, 1).set(&O::SelfEmploymentOptions, 3, 1);
    set(&O::EmploymentOptions, 25, 1).set(&O::ModelOptions, 33, 1);
    set(&O::PolicyParameters, 12, 20).set(&O::PolicyParameters, 13, 22);
    set(&O::SimulationFrameOptions, 3, 2015).set(&O::SimulationFrameOptions, 10, 1995);
    set(&O::SimulationFrameOptions, 11, 1955).set(&O::SimulationFrameOptions, 12, 5);
    // Far above the fund values the cases set, so P39, P40 and P41 do not bind unless a case
    // lowers one.
    for (int k : {39, 40, 41}) set(&O::PensionOptions, k, 1e9);
    job.settings.age_count = 5;
    job.settings.earliest_pension_age = 21;
    store().years_held = 6;
    allocate_population_characteristics(job, 4, 6);
    fill_distinct(store());
    // Row 4 is allocated but not in use, which a later case relies on.
    store().unit_count = 3;
    for (int row = 1; row <= 4; ++row) {
      store().yrenter(row) = 2015;
      // Equal to the earliest pension age of 21, so rows aged 22 or more count as pensioners.
      store().prec(row, 1) = 21;
      // Two adults give a share of 2 * 0.5 = 1, so caps per adult leave the bounds unchanged
      // unless a case lowers na.
      store().na(row, 2) = 2;
      // Age 0 gives index 0 - 20 + 1 = -19, outside 1 to 5.
      for (int col = 1; col <= 6; ++col) store().age(row, col) = 0;  // absent: not clamped
    }
    for (int k = 1; k <= 11; ++k) price_index(k) = 100 + k;  // 2015 is element 6: 106
    // Elements 7 and 8 are 2016 and 2017, overwritten after the loop so that their ratios to 2015
    // fall just inside and just outside the threshold of 1e-5.
    price_index(7) = 106 * 1.000009;
    price_index(8) = 106 * 1.00002;
    cp2_factors.fill(0.5);
    lower.fill(-999);
    upper.fill(-999);
    // The inputs point at members of this object and the callbacks capture this, so a copied or
    // moved job would still refer to the object it came from.
    inputs.price_index = &price_index;
    inputs.first_series_year = 2010;
    inputs.cp2_age_factors = &cp2_factors;
    // Differs from 52, so a contribution scaled with the wrong factor is noticed.
    inputs.contribution_scale_factor = 12;
    inputs.state_bounds = [this](int, Vec1<double>& l, Vec1<double>& u) {
      ++bound_calls;
      l = lower;
      u = upper;
    };
    // Index 1 maps to age 20, in line with the first age of the options. The recorded position is
    // that of the row clamped last, so a test reading it should give only one row an age in range.
    inputs.cohort_ages = [this](int age_idx, double p) {
      last_cohort_position = p;
      return CohortPensionAge{age_idx + 19, 0, 65, pension_age_rule};
    };
  }
  void adjust(int source, int target, int direction) {
    SIMPOP_ADJ(job, inputs, source, target, direction);
  }
};

// The money arrays of the price step, by name.
bool is_money(const std::string& name) {
  static const std::set<std::string> money = {
      "alc_dy",   "ful_dy",      "ihr_dy",  "isr_dy",   "tbc_dy",  "vat_sr",  "vat_rr", "ben",
      "benagg",   "cons",        "comexcc", "comexhl",  "comexhs", "comexot", "cp2",    "cpinc",
      "humcap",   "inherit_val", "isa",     "isa_cont", "labinc",  "hsgmd",   "hsgmr",  "hsgrret",
      "hsguret",  "hsgw",        "net",     "nic",      "ninvinc", "obw",     "OPcont", "OPpen",
      "OPpenb",   "peninc",      "PPcont",  "PPpen",    "PPpenb",  "prett",   "ppc",    "tax",
      "user_tax", "taxagg",      "w",       "w2",       "unempins"};
  return money.count(name) > 0;
}

// Calls check(name, before, after) for every element of every present array.
void compare_stores(const PopulationStore& before, const PopulationStore& after,
                    const std::function<void(const std::string&, double, double)>& check) {
  // The values are copied in visiting order and matched by position, which needs both stores to
  // present their arrays in the same order.
  std::vector<std::vector<double>> old_values;
  for_each_store_array(before, [&](const char*, const auto& a) {
    old_values.emplace_back(a.storage().begin(), a.storage().end());
  });
  std::size_t k = 0;
  for_each_store_array(after, [&](const char* name, const auto& a) {
    const auto& old = old_values[k++];
    // A failed ASSERT returns from this lambda only. The counter has already advanced, so the next
    // array is still matched with its own old values.
    ASSERT_EQ(old.size(), a.storage().size()) << name;
    for (std::size_t e = 0; e < old.size(); ++e) check(name, old[e], a.storage()[e]);
  });
}

}  // namespace

TEST(Uprating, PriceStepScalesTheMoneyArraysBeyondItsThreshold) {
  // 1.000009 is within 1e-5 of 1 and changes nothing; 1.00002 rescales all 45.
  UpratingJob small;
  const auto before = store_snapshot(small.store());
  small.adjust(2015, 2016, 0);
  EXPECT_EQ(store_snapshot(small.store()), before);

  UpratingJob t;
  const PopulationStore old = t.store();
  t.adjust(2015, 2017, 2);  // direction 2: price step only
  int money_arrays = 0;
  for_each_store_array(t.store(), [&](const char* name, const auto& a) {
    if (a.present() && is_money(name)) ++money_arrays;
  });
  // Guards the comparison below against passing merely because an option left some money array
  // absent.
  EXPECT_EQ(money_arrays, 45);
  compare_stores(old, t.store(), [](const std::string& name, double was, double now) {
    // The same quotient as the code forms, 106 * 1.00002 over 106, so the two sides agree to
    // within rounding.
    const double expected = is_money(name) ? was * (106 * 1.00002 / 106) : was;
    EXPECT_DOUBLE_EQ(now, expected) << name;
  });
  // Direction 2 skips the clamping pass, so the bounds are not asked for.
  EXPECT_EQ(t.bound_calls, 0);
}

// Each thread scales its own components of an array: the uprated store is the
// same at 1 and 8 threads, in both directions.
TEST(Uprating, SameStoreAtOneAndEightThreads) {
  // Direction 1 also runs the clamping pass, but with all ages at 0 it changes no row; the
  // comparison therefore covers the scaling and the division.
  for (int direction : {0, 1, 2}) {
    auto uprated = [&](int threads) {
      ScopedThreadCount count(threads);
      UpratingJob t;
      t.adjust(2015, 2017, direction);
      return store_snapshot(t.store());
    };
    EXPECT_EQ(uprated(1), uprated(8)) << direction;
  }
}

TEST(Uprating, TimeUnitStepMultipliesTheStocksLeavingASimulation) {
  UpratingJob t;
  const PopulationStore old = t.store();
  // Equal years give a ratio of exactly 1, so the price step is skipped and the products below can
  // be compared exactly.
  t.adjust(2015, 2015, -1);
  // OPpen, PPpen and isa_cont are left out on purpose: they take the price step but no unit
  // factor, so they are expected unchanged here.
  const std::map<std::string, double> factors = {
      {"isa", 52},    {"obw", 52},    {"OPcont", 12},   {"OPpenb", 52},
      {"PPcont", 12}, {"PPpenb", 52}, {"hsgmd", 52},    {"hsgw", 52},
      {"w", 52},      {"w2", 52},     {"unempins", 52}, {"inherit_val", 52}};
  compare_stores(old, t.store(), [&](const std::string& name, double was, double now) {
    const auto it = factors.find(name);
    EXPECT_EQ(now, was * (it == factors.end() ? 1.0 : it->second)) << name;
  });
}

TEST(Uprating, LeavingAndReenteringRestoresEveryMoneyArray) {
  UpratingJob t;
  const PopulationStore old = t.store();
  // Prices go up by 111 / 103 and come back by 103 / 111. The two roundings need not cancel
  // exactly, hence the relative tolerance below.
  t.adjust(2012, 2020, -1);
  // Re-entry would also clamp, which could change values, but no row has an age within the life
  // course.
  t.adjust(2020, 2012, 1);
  compare_stores(old, t.store(), [](const std::string& name, double was, double now) {
    EXPECT_NEAR(now, was, 1e-12 * std::abs(was)) << name;
  });
}

TEST(Uprating, RefusesYearsOutsideThePriceIndexAndAZeroIndex) {
  UpratingJob t;
  const auto before = store_snapshot(t.store());
  EXPECT_EQ(fatal_lines([&] { t.adjust(2009, 2015, 1); }),
            (std::vector<std::string>{
                "no price index for year 2009 when converting the population's money values",
                "the price index runs from 2010 to 2020"}));
  // Year 2021 would be element 12 of an index with 11 elements.
  EXPECT_THROW(t.adjust(2015, 2021, -1), FatalStop);
  // Element 1 is 2010, so the ratio becomes 106 / 0, which is infinite.
  t.price_index(1) = 0;
  EXPECT_EQ(fatal_lines([&] { t.adjust(2010, 2015, 0); }),
            (std::vector<std::string>{
                "price index of year 2010 is zero",
                "money values cannot be converted between the prices of these years"}));
  // Holds after all three stops because the ratio is formed before an array is written.
  EXPECT_EQ(store_snapshot(t.store()), before);
}

TEST(Uprating, ClampingPassGivesTheBoundedValues) {
  // Row 1 enters in 2015 (column 2) unless a case says otherwise; 23 is above
  // the bounded-stock age limit 22 and makes a pensioner (prec 21, earliest
  // pension age 21). Bounds are absent (-999) unless a case sets them. The
  // values are those after the stocks were divided by 52 (and contributions
  // by 12); the price step is 1.
  struct Case {
    const char* what;
    std::function<void(UpratingJob&)> setup;
    std::function<void(const PopulationStore&)> check;
  };
  auto age = [](UpratingJob& t, double a, int col = 2) { t.store().age(1, col) = a; };
  const Case cases[] = {
      {"w below its lower bound becomes the bound at any age",
       [&](UpratingJob& t) {
         age(t, 23);
         // Becomes -52 / 52 = -1, which is below the bound of 3.
         t.store().w(1, 2) = -52;
         t.lower(1) = 3;
       },
       [](const PopulationStore& s) { EXPECT_EQ(s.w(1, 2), 3); }},
      {"w above its upper bound",
       [&](UpratingJob& t) {
         age(t, 23);
         t.store().w(1, 2) = 520;
         t.upper(1) = 4;
       },
       [](const PopulationStore& s) { EXPECT_EQ(s.w(1, 2), 4); }},
      {"a negative obw up to the age limit becomes 0",
       [&](UpratingJob& t) {
         // Age 22 equals the limit, which is inclusive, so the floor of 0 still applies.
         age(t, 22);
         t.store().obw(1, 2) = -52;
       },
       [](const PopulationStore& s) { EXPECT_EQ(s.obw(1, 2), 0); }},
      {"obw above the age limit is not bounded",
       [&](UpratingJob& t) {
         // One year past the limit: obw is divided to -1 and then left alone.
         age(t, 23);
         t.store().obw(1, 2) = -52;
       },
       [](const PopulationStore& s) { EXPECT_EQ(s.obw(1, 2), -1); }},
      {"humcap inside its bounds up to the age limit",
       [&](UpratingJob& t) {
         age(t, 21);
         t.store().humcap(1, 2) = 9;
         t.upper(2) = 5;
       },
       [](const PopulationStore& s) { EXPECT_EQ(s.humcap(1, 2), 5); }},
      {"absent bounds (-999) bound nothing",
       [&](UpratingJob& t) {
         age(t, 21);
         t.store().w(1, 2) = 5200;
         t.store().humcap(1, 2) = 7;
         t.store().cp2(1, 2) = 8;
         t.store().OPpen(1, 2) = 9;
         // Mode 1 sends cp2 through its bound at any age, so the absent upper bound is really
         // applied.
         t.inputs.cp2_offset_mode = 1;
       },
       [](const PopulationStore& s) {
         EXPECT_EQ(s.w(1, 2), 100);
         EXPECT_EQ(s.humcap(1, 2), 7);
         EXPECT_EQ(s.cp2(1, 2), 8);
         EXPECT_EQ(s.OPpen(1, 2), 9);
       }},
      {"an upper bound of 0 (no dimension at that age) is a bound",
       [&](UpratingJob& t) {
         age(t, 23);
         t.store().cp2(1, 2) = 8;
         t.store().OPpen(1, 2) = 9;
         t.store().PPpen(1, 2) = 10;
         t.store().isa(1, 2) = 52 * 4;
         // A pensioner's PPpen is capped by element 5 less OPpen, here 0 - 0, and not by element
         // 6.
         for (int dim : {5, 6, 8, 9}) t.upper(dim) = 0;
         t.inputs.cp2_offset_mode = 1;
       },
       [](const PopulationStore& s) {
         EXPECT_EQ(s.cp2(1, 2), 0);
         EXPECT_EQ(s.OPpen(1, 2), 0);
         EXPECT_EQ(s.PPpen(1, 2), 0);
         EXPECT_EQ(s.isa(1, 2), 0);
       }},
      {"cp2 bounded for a pensioner with mode 1",
       [&](UpratingJob& t) {
         age(t, 23);
         t.store().cp2(1, 2) = 8;
         t.upper(8) = 6;
         t.inputs.cp2_offset_mode = 1;
       },
       [](const PopulationStore& s) { EXPECT_EQ(s.cp2(1, 2), 6); }},
      {"pensioner, mode 3: both funds share the cap less the state pension",
       [&](UpratingJob& t) {
         age(t, 23);
         t.store().cp2(1, 2) = 4;  // D = 4 x 0.5 = 2
         t.store().OPpen(1, 2) = 50;
         t.store().PPpen(1, 2) = 50;
         // OPpen gets 30 - 2 = 28 and PPpen 30 - 28 - 2 = 0.
         t.upper(5) = 30;
         t.inputs.cp2_offset_mode = 3;
       },
       [](const PopulationStore& s) {
         EXPECT_EQ(s.OPpen(1, 2), 28);
         EXPECT_EQ(s.PPpen(1, 2), 0);
       }},
      {"pensioner, mode 0: the personal fund takes what the occupational leaves",
       [&](UpratingJob& t) {
         age(t, 23);
         t.store().OPpen(1, 2) = 10;
         t.store().PPpen(1, 2) = 50;
         t.upper(5) = 30;
         // Limits both funds, but OPpen at 10 is already below 15, so only PPpen shows the effect.
         t.set(&O::PensionOptions, 40, 15);
       },
       [](const PopulationStore& s) {
         EXPECT_EQ(s.OPpen(1, 2), 10);
         EXPECT_EQ(s.PPpen(1, 2), 15);  // min(30 - 10, P40 = 15)
       }},
      {"not a pensioner, mode 4: personal fund below its cap less the state pension",
       [&](UpratingJob& t) {
         // Age 21 is not above prec 21, so the row is not a pensioner and its funds have separate
         // caps: 30 - 2 = 28 for PPpen, and 40 without an offset for OPpen.
         age(t, 21);
         t.store().cp2(1, 2) = 4;
         t.store().PPpen(1, 2) = 50;
         t.store().OPpen(1, 2) = 50;
         t.upper(6) = 30;
         t.upper(5) = 40;
         t.inputs.cp2_offset_mode = 4;
       },
       [](const PopulationStore& s) {
         EXPECT_EQ(s.PPpen(1, 2), 28);
         EXPECT_EQ(s.OPpen(1, 2), 40);
       }},
      {"caps per adult: a single gets half",
       [&](UpratingJob& t) {
         age(t, 23);
         t.set(&O::PensionOptions, 17, 1);
         // One adult gives a share of 0.5, and 30 * 0.5 = 15.
         t.store().na(1, 2) = 1;
         t.store().OPpen(1, 2) = 50;
         t.upper(5) = 30;
       },
       [](const PopulationStore& s) { EXPECT_EQ(s.OPpen(1, 2), 15); }},
      {"caps per adult: a couple gets the whole bound",
       [&](UpratingJob& t) {
         age(t, 23);
         t.set(&O::PensionOptions, 17, 1);
         t.store().OPpen(1, 2) = 50;
         t.upper(5) = 30;
       },
       [](const PopulationStore& s) { EXPECT_EQ(s.OPpen(1, 2), 30); }},
      {"a row entering three years late is clamped in its entry column only",
       [&](UpratingJob& t) {
         // Entry column 2 + (2018 - 2015) = 5. Column 2 gets the same age and w, so its -1 shows
         // that it was divided but not clamped.
         t.store().yrenter(1) = 2018;
         age(t, 23, 5);
         age(t, 23, 2);
         t.store().w(1, 5) = -52;
         t.store().w(1, 2) = -52;
         t.lower(1) = 3;
       },
       [](const PopulationStore& s) {
         EXPECT_EQ(s.w(1, 5), 3);
         EXPECT_EQ(s.w(1, 2), -1);
       }},
      {"a row younger than the life course is not clamped",
       [&](UpratingJob& t) {
         // Gives age index 19 - 20 + 1 = 0, just below the first.
         age(t, 19);
         t.store().w(1, 2) = -52;
         t.lower(1) = 3;
       },
       [](const PopulationStore& s) { EXPECT_EQ(s.w(1, 2), -1); }},
      {"rows beyond the rows in use are not clamped",
       [&](UpratingJob& t) {
         // The age is within the life course, so only the row count of 3 keeps this row out.
         t.store().age(4, 2) = 23;
         t.store().w(4, 2) = -52;
         t.lower(1) = 3;
       },
       [](const PopulationStore& s) { EXPECT_EQ(s.w(4, 2), -1); }},
  };
  for (const auto& c : cases) {
    // A fresh job per case, so options and bounds set by one case do not carry over to the next.
    UpratingJob t;
    c.setup(t);
    t.adjust(2015, 2015, 1);
    SCOPED_TRACE(c.what);
    c.check(t.store());
    EXPECT_EQ(t.bound_calls, 5);  // once per age
  }
}

TEST(Uprating, CohortPositionOfTheEntryYear) {
  struct Case {
    const char* what;
    double last_year, first_year, cohorts;
    double age;
    double expected;
  };
  // Entry year 2015: born 1995 at age 20, 1993 at 22, 1990 at 25 (out of range).
  const Case cases[] = {
      {"youngest cohort", 1995, 1955, 5, 20, 5},
      {"between cohorts", 1993, 1953, 5, 22, 5},
      {"linear position", 2013, 1953, 4, 22, 1 + 40.0 / 60 * 3},
      {"born before the first cohort", 2050, 2000, 5, 20, 1},
      {"a single cohort", 1995, 1995, 1, 22, 1},
      {"one birth year for several cohorts", 1995, 1995, 3, 20, 1},
  };
  for (const auto& c : cases) {
    UpratingJob t;
    t.set(&O::SimulationFrameOptions, 10, c.last_year);
    t.set(&O::SimulationFrameOptions, 11, c.first_year);
    t.set(&O::SimulationFrameOptions, 12, c.cohorts);
    // Only row 1 gets an age in range, so the recorded position is its own.
    t.store().age(1, 2) = c.age;
    t.adjust(2015, 2015, 1);
    EXPECT_DOUBLE_EQ(t.last_cohort_position, c.expected) << c.what;
  }
}

TEST(Uprating, ARowEnteringOutsideTheYearsHeldStops) {
  UpratingJob t;
  // Gives column 2 + 7984 = 7986, far beyond the six held, so the run stops before that row's age
  // is read.
  t.store().yrenter(2) = 9999;
  EXPECT_EQ(fatal_lines([&] { t.adjust(2015, 2015, 1); }),
            (std::vector<std::string>{
                "row 2 of the population entered in year 9999, outside the 6 years held"}));
}

TEST(Uprating, ClampingUsesTheJobsOwnPensionAgeRuleByDefault) {
  // No schedule step holds with these options, so the rule is 7 and the
  // state pension's offset takes column 7 of the age factors.
  UpratingJob t;
  // An empty query makes the clamping pass take the job's own rule.
  t.inputs.cohort_ages = {};
  t.inputs.cp2_offset_mode = 3;
  // Column 7 alone differs from the fixture's 0.5: it yields 30 - 4 * 2 = 22, where another column
  // would yield 28.
  for (int a = 1; a <= 5; ++a) t.cp2_factors(a, 7) = 2;
  t.store().age(1, 2) = 23;
  t.store().cp2(1, 2) = 4;  // D = 8
  t.store().OPpen(1, 2) = 50;
  t.upper(5) = 30;
  t.adjust(2015, 2015, 1);
  EXPECT_EQ(t.store().OPpen(1, 2), 22);
}
