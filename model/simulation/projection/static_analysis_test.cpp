#include "simulation/projection/static_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "decisions/budget/tax_interface_test_job.h"
#include "jobs/year_frame.h"
#include "population/population_defaults.h"
#include "population/population_store.h"
#include "population/saved_population_header.h"
#include "population/saved_population_reader.h"
#include "population/saved_population_writer.h"
#include "simulation/projection/projection_routines.h"
#include "testing/temp_root.h"

namespace {

// The flat stand-in for the taxes library: net income 100 + age, benefit k
// worth k, tax k worth 10 k, further outputs 7 and 8; the partner's health
// state (elements 97 to 106 of the input, one of them 1) is noted per call.
struct StubTaxCalls {
  std::vector<int> partner_health;
  std::vector<std::pair<int, double>> year_and_return;  // tax input 9: the rate on wealth
};
StubTaxCalls* stub_calls = nullptr;

void flat_tax(const int* age, const int* year, const int*, const double* in, const int*,
              const double*, const int*, const double*, double* out, const int* n_out) {
  for (int k = 0; k < *n_out; ++k) out[k] = 0.0;
  out[0] = 100.0 + *age;
  for (int k = 1; k <= 7; ++k) out[4 + k - 1] = k;
  for (int k = 1; k <= 9; ++k) out[11 + k - 1] = 10.0 * k;
  out[20] = 7.0;
  out[21] = 8.0;
  int health = 0;
  for (int h = 1; h <= 10; ++h)
    if (in[96 + h - 1] == 1.0) health = h;
  if (stub_calls) {
    stub_calls->partner_health.push_back(health);
    stub_calls->year_and_return.emplace_back(*year, in[8]);
  }
}

// The first other row of the same benefit unit in the column.
bool first_row_of_unit(const Job& job, int column, int row, int bound, int& partner) {
  const PopulationStore& s = job.population;
  for (int j = 1; j <= bound; ++j) {
    if (j != row && std::lround(s.ben_unit(j, column)) == std::lround(s.ben_unit(row, column))) {
      partner = j;
      return true;
    }
  }
  return false;
}

constexpr int kRows = 6;
constexpr int kFirstYear = 2018;  // four years held, 2018 to 2021
constexpr int kYears = 4;
constexpr int kReferenceYear = 2019;
constexpr int kPriceYear = 2016;  // line 5 of the reference population's header

// I(y) = 1 + 0.1 (y - 2016): the data's prices are 1, the model's (2020) 1.4.
double price_index(int year) { return 1.0 + 0.1 * (year - kPriceYear); }
// The borrowing rate without debt of a year.
double borrowing_rate(int year) { return 0.01 * (year - 2000); }

// A projection job over a reference population of six rows saved by the
// system's own writer: row 1 a single adult; rows 2 and 3 a couple; row 4 a
// unit recorded as a couple whose partner is missing from the data; rows 5
// and 6 a couple after it. Everyone was born in 1980 (one cohort), present in
// every year, in health state 2, the partners in state 3.
struct ProjectionJob : TaxInterfaceTestJob {
  TempRoot root;
  StubTaxCalls calls;
  ProjectionRoutines routines;
  int wage_offer_calls = 0;

  ProjectionJob() {
    JobOptions& o = options();
    o.ModelOptions(45) = 1;  // health states held, the partner's health taken
    o.ModelOptions(18) = 1;
    o.HealthOptions(3) = 1;
    o.IndirectTaxParameters(1) = 1;
    o.IndirectTaxParameters(5) = 0.2;   // rate of the first category
    o.IndirectTaxParameters(30) = 0.5;  // its intercept
    o.PolicyParameters(12) = 20;
    o.PolicyParameters(13) = 22;  // two further tax outputs
    o.ExpectationOptions(26) = 1.02;
    o.SimulationFrameOptions(3) = kReferenceYear;
    o.SimulationFrameOptions(7) = 0;  // text form
    job.settings.tax_output_count = 22;
    job.settings.population_size = kRows;
    job.settings.evolving_cross_section_year = 2035;
    job.settings.pension_scale_value = 1.0;
    DerivedParameters& d = job.derived;
    for (int series : {1, 2, 3, 4, 5, 6}) d.MacroYearSeries(series).resize(kSeriesYears);
    for (int k = 1; k <= kSeriesYears; ++k) {
      const int year = kFirstSeriesYear + k - 1;
      d.MacroYearSeries(1)(k) = 1.05;
      d.MacroYearSeries(2)(k) = 1.03;
      d.MacroYearSeries(3)(k) = 1.01;
      d.MacroYearSeries(4)(k) = 0.5;  // the rate at the debt ceiling
      d.MacroYearSeries(5)(k) = borrowing_rate(year);
      d.MacroYearSeries(6)(k) = price_index(year);
    }
    // Long-run rates that no year holds.
    o.ExpectationOptions(6) = 0.9;
    o.ExpectationOptions(7) = 0.9;
    job.state_grid.state_bounds.resize(kAges);
    for (int age_idx = 1; age_idx <= kAges; ++age_idx) {
      StateBoundsOfAge& b = job.state_grid.state_bounds(age_idx);
      b.lower_now.fill(-999);
      b.upper_now.fill(-999);
      b.lower_next.fill(-999);
      b.upper_next.fill(-999);
    }
    run.uniform_generator.use_seed(11);
    std::filesystem::create_directories(base_dir());
    std::filesystem::create_directories(job_dir());
    job.settings.base_files_directory = base_dir();
    routines.partner_search = first_row_of_unit;
    routines.wage_offer = [this](Job& j, const WageOfferQuery& q) {
      ++wage_offer_calls;
      j.population.labinc(q.row, q.column) = 400.0;
      j.population.leis(q.row, q.column) = 0.5;
      return WageOfferResult{300.0, 15.0, 100.0, 0.0};
    };
    routines.tax_routine = flat_tax;
    stub_calls = &calls;
  }
  ~ProjectionJob() { stub_calls = nullptr; }

  std::filesystem::path base_dir() const { return root.path() / "base"; }
  std::filesystem::path job_dir() const { return root.path() / "job"; }
  PopulationStore& store() { return job.population; }

  // The reference population, saved into the base directory in the prices of
  // 2016 with its first simulated year 2019.
  void save_reference_population(int storage_flag = 0, double wealth_per_row = 1000.0) {
    JobOptions& o = options();
    PopulationStore& s = store();
    s.years_held = kYears;
    s.reference_period = kReferenceYear - kFirstYear + 1;
    s.projection_years = kFirstYear + kYears - kReferenceYear;
    allocate_population_characteristics(job, kRows, kYears);
    s.unit_count = kRows;
    const int units[kRows] = {1, 2, 2, 4, 5, 5};
    const double adults[kRows] = {1, 2, 2, 2, 2, 2};
    for (int row = 1; row <= kRows; ++row) {
      s.psnno(row) = row;
      s.yrenter(row) = kFirstYear;
      s.prec(row, 1) = 65;
      for (int col = 1; col <= kYears; ++col) {
        s.age(row, col) = kFirstYear + col - 1 - 1980;
        s.ben_unit(row, col) = units[row - 1];
        s.na(row, col) = adults[row - 1];
        s.hlthstate(row, col) = (row == 3 || row == 6) ? 3 : 2;
        s.cons(row, col) = 100.0 * row + col;
        s.w(row, col) = wealth_per_row * row;
        s.hsgw(row, col) = 0.0;
        s.emp1(row, col) = 1;
        s.net(row, col) = -1.0;  // the loaded results, replaced from 2019 on
        s.taxagg(row, col) = -2.0;
        s.vat_sr(row, col) = -3.0;
      }
    }
    const double sf3 = o.SimulationFrameOptions(3), sf4 = o.SimulationFrameOptions(4),
                 sf7 = o.SimulationFrameOptions(7), sf8 = o.SimulationFrameOptions(8);
    o.SimulationFrameOptions(3) = kReferenceYear;
    o.SimulationFrameOptions(4) = s.projection_years;
    o.SimulationFrameOptions(7) = storage_flag;
    o.SimulationFrameOptions(8) = kPriceYear;
    run.job_directory = base_dir();
    save_simulated_population(job);
    o.SimulationFrameOptions(3) = sf3;
    o.SimulationFrameOptions(4) = sf4;
    o.SimulationFrameOptions(7) = sf7;
    o.SimulationFrameOptions(8) = sf8;
    deallocate_population_characteristics(job);
    s = PopulationStore{};
    run.job_directory = job_dir();
    o.ModelOptions(30) = 1;
    read_year_frame(job);
  }

  // The projected population as a later job reads it.
  void load_projected() {
    deallocate_population_characteristics(job);
    store().unit_count = 0;
    int count = 0, last = 0;
    load_saved_population(job, job_dir(), count, last);
  }
};

}  // namespace

// Both forms; the text form keeps two decimals of money (and five digits of
// the further tax outputs), the stream form every bit.
TEST(ReferenceDataProjection, ProjectsEveryYearFromTheReferenceYearAndSavesInTheDataPrices) {
  for (int storage : {1, 0}) {
    SCOPED_TRACE(storage == 1 ? "stream form" : "text form");
    const double tol = storage == 1 ? 1e-9 : 0.006;
    ProjectionJob t;
    t.options().SimulationFrameOptions(7) = storage;
    t.save_reference_population(storage);
    EXPECT_EQ(t.job.settings.reference_year, kReferenceYear);
    STATIC_ANALYSIS(t.job, t.routines);

    std::string expected_console;
    for (int column = 2; column <= kYears; ++column)
      expected_console += "simulating data for year " + std::to_string(kFirstYear + column - 1) +
                          "\nno partner found for the couple of row 4 in year column " +
                          std::to_string(column) + " - the unit keeps its own results\n";
    expected_console += "completed simulation of population - saving output\n";
    EXPECT_EQ(t.out.str(), expected_console);

    // The header keeps the reference population's frame and price year.
    const ReferencePopulationBounds b = read_reference_population_bounds(t.job_dir());
    EXPECT_EQ(reference_population_bounds_text(b),
              std::to_string(storage) + "\n6\n2018\n2021\n2016\n2035\n");
    EXPECT_TRUE(std::filesystem::exists(t.job_dir() / (storage == 1 ? "net.uft" : "net.csv")));

    t.load_projected();
    const PopulationStore& s = t.store();
    ASSERT_EQ(s.unit_count, kRows);
    const double to_data_prices = price_index(kPriceYear) / price_index(2020);
    for (int row = 1; row <= kRows; ++row) {
      // 2018 comes back as loaded.
      EXPECT_NEAR(s.net(row, 1), -1.0, tol) << row;
      EXPECT_NEAR(s.taxagg(row, 1), -2.0, tol) << row;
      EXPECT_NEAR(s.cons(row, 1), 100.0 * row + 1, tol) << row;
      for (int col = 2; col <= kYears; ++col) {
        const int age = kFirstYear + col - 1 - 1980;
        SCOPED_TRACE("row " + std::to_string(row) + " column " + std::to_string(col));
        // Every row has its unit's results: its own, or its partner's copy;
        // row 4 without its partner keeps its own.
        const int reference = row == 3 ? 2 : (row == 6 ? 5 : row);
        EXPECT_NEAR(s.net(row, col), (100.0 + age) * to_data_prices, tol);
        EXPECT_NEAR(s.benagg(row, col), 28.0 * to_data_prices, tol);
        EXPECT_NEAR(s.taxagg(row, col), 280.0 * to_data_prices, tol);
        EXPECT_NEAR(s.nic(row, col), 80.0 * to_data_prices, tol);
        for (int k = 1; k <= 7; ++k) {
          EXPECT_NEAR(s.ben(row, col, k), k * to_data_prices, tol);
          EXPECT_NEAR(s.tax(row, col, k), 10.0 * k * to_data_prices, tol);
        }
        EXPECT_NEAR(s.user_tax(row, col, 1), 7.0 * to_data_prices, tol);
        EXPECT_NEAR(s.user_tax(row, col, 2), 8.0 * to_data_prices, tol);
        // Spending of the reference adult at 0.2 x 0.5 of it, in its prices.
        EXPECT_NEAR(s.vat_sr(row, col), 0.1 * (100.0 * reference + col), tol);
        // Values the projection does not recompute are as loaded.
        EXPECT_NEAR(s.cons(row, col), 100.0 * row + col, tol);
        EXPECT_NEAR(s.w(row, col), 1000.0 * row, tol);
      }
    }
    // Units 1, 2, 4 and 5 in three years; the couples' partners in state 3,
    // the single adult and the unit without its partner 1.
    const std::vector<int> per_year = {1, 3, 1, 3};
    std::vector<int> expected;
    for (int year = 0; year < 3; ++year)
      expected.insert(expected.end(), per_year.begin(), per_year.end());
    EXPECT_EQ(t.calls.partner_health, expected);
    EXPECT_EQ(t.wage_offer_calls, 0);  // ModelOptions element 5 is 0: no adult gets an offer
  }
}

// Units in debt pay the year's borrowing rate, not a long-run one: with a
// debt ceiling far away the rate on wealth is the year's rate without debt.
TEST(ReferenceDataProjection, DebtorsPayTheYearsBorrowingRate) {
  ProjectionJob t;
  t.options().ExpectationOptions(13) = 1e9;
  t.save_reference_population(0, -1000.0);
  STATIC_ANALYSIS(t.job, t.routines);
  ASSERT_EQ(t.calls.year_and_return.size(), 12u);
  for (const auto& [year, rate] : t.calls.year_and_return)
    EXPECT_NEAR(rate, borrowing_rate(year), 1e-6) << year;
}

// The job's own partner search (the family events' indexed spouse search)
// finds the partners the stand-in finds, the missing one included: the
// projected population is bit for bit the same.
TEST(ReferenceDataProjection, TheEventsPartnerSearchProjectsAsTheStandIn) {
  auto projected = [](bool events_search) {
    ProjectionJob t;
    t.options().SimulationFrameOptions(7) = 1;
    if (events_search) t.routines.partner_search = projection_routines_of_events().partner_search;
    t.save_reference_population(1);
    STATIC_ANALYSIS(t.job, t.routines);
    t.load_projected();
    std::vector<std::vector<double>> arrays;
    const PopulationStore& s = t.store();
    for (const StoreArray2* a : {&s.net, &s.taxagg, &s.benagg, &s.vat_sr})
      arrays.push_back(a->to_vector());
    return arrays;
  };
  EXPECT_EQ(projected(true), projected(false));
}

// Adults up to ModelOptions element 5 get their wage offers: the routine
// writes the reference adult's labour income, which the partner's row does
// not receive.
TEST(ReferenceDataProjection, WageOffersOfAdultsUpToTheAgeLimit) {
  ProjectionJob t;
  t.options().SimulationFrameOptions(7) = 1;
  t.options().ModelOptions(5) = 40;  // aged 39 in 2019, 40 in 2020, 41 in 2021
  t.save_reference_population(1);
  STATIC_ANALYSIS(t.job, t.routines);
  EXPECT_EQ(t.wage_offer_calls, 4 * 2);
  t.load_projected();
  const PopulationStore& s = t.store();
  const double to_data_prices = price_index(kPriceYear) / price_index(2020);
  for (int col = 2; col <= kYears; ++col) {
    const double expected = col <= 3 ? 400.0 * to_data_prices : 0.0;
    for (int row : {1, 2, 4, 5})
      EXPECT_NEAR(s.labinc(row, col), expected, 1e-9) << row << " " << col;
    for (int row : {3, 6}) EXPECT_EQ(s.labinc(row, col), 0.0) << row << " " << col;
  }
}
