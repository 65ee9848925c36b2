// The example job's own tax table (the 2019/20 rules of examples/uk, as its
// workbook holds them) through the real tax-benefit calculator, for benefit
// units whose taxes and benefits are worked by hand from the published rates.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "decisions/budget/tax_input_builder.h"
#include "decisions/budget/tax_wrapper.h"
#include "jobs/load_job.h"
#include "testing/temp_root.h"

#ifndef EXAMPLES_DIR
#error "EXAMPLES_DIR must name the bundled root directories"
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kYear = 2019;  // the tax base year: every uprating factor is 1

struct ExampleTaxTable {
  TempRoot root;
  std::ostringstream out;
  std::istringstream in;
  ::Run run{out, in, root.path()};
  Job job{run};

  ExampleTaxTable() {
    const fs::path example = fs::path(EXAMPLES_DIR) / "uk";
    fs::copy(example / "Job File1", root.path() / "Job File1");
    fs::copy(example / "base_files", root.path() / "base_files", fs::copy_options::recursive);
    load_job(job, "Job File1", kFirstLoad, false);
  }
};

// The tax inputs of a unit in the tax base year, with nothing but what a
// case sets: one adult in health state 1, no wealth, no rent, every benefit
// taken up (no draw), working age below 66.
struct Unit {
  int age = 30;
  std::vector<double> s = std::vector<double>(kTaxInputCount, 0.0);
  Unit() {
    slot(19) = 1;   // one adult
    slot(22) = 2;   // full-time employment code
    slot(24) = 66;  // state pension age
    slot(34) = -1;  // take-up probability, not a draw
    slot(35) = 1;   // rent paid when renting (none here)
    slot(87) = 1;   // health state 1, both adults
    slot(97) = 1;
    for (int k = 109; k <= 112; ++k) slot(k) = 1;  // uprating factors of the base year
    slot(114) = 1;
  }
  double& slot(int k) { return s.at(static_cast<std::size_t>(k - 1)); }
  void child(int age_in_years) {
    slot(20) += 1;
    slot(41 + age_in_years) += 1;
  }
};

// Outputs 1 (net income), 5-11 (benefits 1-7) and 12-20 of one call.
struct Result {
  std::vector<double> v;
  double net() const { return v.at(0); }
  double benefit(int k) const { return v.at(static_cast<std::size_t>(4 + k - 1)); }
};

Result run(ExampleTaxTable& t, Unit& u) {
  const JobOptions& o = t.job.options;
  Result r;
  r.v.assign(static_cast<std::size_t>(t.job.settings.tax_output_count), 0.0);
  TAX_WRP(u.age, kYear, kTaxInputCount, u.s.data(), o.PolicyParameters.length(),
          o.PolicyParameters.data(), t.job.settings.tax_schedule_rows, o.TaxScheduleTable.data(),
          r.v.data(), t.job.settings.tax_output_count);
  return r;
}

constexpr double kChildTaxCredit2 = (545.0 + 2 * 2780.0) / 52.0;  // family + two child elements
constexpr double kChildBenefit2 = 20.70 + 13.70;

// Out of work, 30, children of 4 and 7: income support of a lone parent
// (73.10, no child additions), child tax credit and child benefit; council
// tax (two rooms, 28) met in full by council tax support.
TEST(ExampleTaxTable, OutOfWorkLoneParentOfTwo) {
  ExampleTaxTable t;
  Unit u;
  u.child(4);
  u.child(7);
  const Result r = run(t, u);
  EXPECT_NEAR(r.benefit(1), 73.10, 1e-9);
  EXPECT_NEAR(r.benefit(2), kChildTaxCredit2, 1e-9);
  EXPECT_NEAR(r.benefit(3), kChildBenefit2, 1e-9);
  EXPECT_NEAR(r.benefit(4), 0.0, 1e-9);
  EXPECT_NEAR(r.net(), 73.10 + kChildTaxCredit2 + kChildBenefit2, 1e-9);  // 224.90
}

// Part time at 22 on 20 hours of the 2019/20 national living wage (8.21):
// earnings 164.20, below the tax and National Insurance thresholds. No income
// support (its 73.10 lies below her earnings); working tax credit from 16 for
// a parent (basic and lone-parent elements, withdrawn at 41 % above 6,420 a
// year) with the child tax credit in full; council tax support withdrawn at
// 20 % of her income above her housing-benefit applicable amount (73.10 +
// 2 x 66.90 + the 17.10 earnings disregard, no family premium).
TEST(ExampleTaxTable, PartTimeLoneParentOfTwoAt22) {
  ExampleTaxTable t;
  Unit u;
  u.age = 22;
  u.slot(1) = 1;  // part time
  u.slot(3) = 164.20;
  u.child(4);
  u.child(7);
  const Result r = run(t, u);
  const double wtc = (1960.0 + 2010.0) / 52.0 - 0.41 * (164.20 - 6420.0 / 52.0);
  const double credits = wtc + kChildTaxCredit2;
  const double support = 28.0 - 0.2 * (credits + 164.20 - (73.10 + 2 * 66.90 + 17.10));
  EXPECT_NEAR(r.benefit(1), 0.0, 1e-9);
  EXPECT_NEAR(r.benefit(2), credits, 1e-9);  // 177.05
  EXPECT_NEAR(r.benefit(3), kChildBenefit2, 1e-9);
  EXPECT_NEAR(r.benefit(4), support - 28.0, 1e-9);
  EXPECT_NEAR(r.net(), 164.20 + credits + kChildBenefit2 + support - 28.0, 1e-9);  // 352.20
}

// A single pensioner of 67 on the full new state pension (168.60) alone: no
// income tax, no pension credit (the guarantee is 167.25 and there is no
// savings credit for those who reached pension age from April 2016), the
// winter fuel payment (200 a year), and council tax support of one room
// (22) withdrawn at 20 % of the 1.35 above the pension-age allowance.
TEST(ExampleTaxTable, SinglePensionerOnTheNewStatePension) {
  ExampleTaxTable t;
  Unit u;
  u.age = 67;
  const Result r = run(t, u);
  const double winter = 200.0 / 52.0;
  EXPECT_NEAR(r.benefit(1), 168.60 + winter, 1e-9);
  EXPECT_NEAR(r.benefit(4), -0.2 * (168.60 - 167.25), 1e-9);
  EXPECT_NEAR(r.net(), 168.60 + winter - 0.2 * (168.60 - 167.25), 1e-9);
  for (int k = 1; k <= 8; ++k) EXPECT_NEAR(r.v.at(static_cast<std::size_t>(11 + k - 1)), 0.0, 1e-12);
}

// A carer of 40 earning 123 a week has lost the carer's allowance (66.15)
// from the first penny above the limit: the limit is a cliff, not a taper.
TEST(ExampleTaxTable, CarersAllowanceStopsAtTheEarningsLimit) {
  ExampleTaxTable t;
  for (const auto& [earnings, allowance] : {std::pair{122.99, 66.15}, {123.01, 0.0}, {140.0, 0.0}}) {
    Unit u;
    u.age = 40;
    u.slot(1) = 1;
    u.slot(3) = earnings;
    u.slot(83) = 1;  // adult 1 cares
    const Result r = run(t, u);
    EXPECT_NEAR(r.benefit(7), allowance, 1e-9) << earnings;
  }
}

}  // namespace
