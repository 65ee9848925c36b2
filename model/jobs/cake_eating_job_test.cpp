// A solve-only job through the whole program: a single adult (no partnership
// rates) with wealth alone, no income (a return factor of 1, taxes and
// benefits all zero, no committed expenditure), a death probability q_t at
// age t, power utility of consumption and a bequest weight h (no
// shifter). The value V_t = a_t W is linear in wealth, so the linear wealth
// axis carries it exactly; with e the equivalence scale,
//   V_t = ((c / e)^rho + B_t (W - c)^rho)^(1/rho),
//   B_t = beta ((1 - q_t) a_{t+1}^rho + h q_t) before the last age, B_T = beta h,
//   k_t = (B_t e^rho)^(1/(rho - 1)),  c_t = W k_t / (1 + k_t),
//   a_t = ((k_t / e)^rho + B_t)^(1/rho) / (1 + k_t),
// and without a bequest weight everything is eaten at the last age:
// a_T = 1 / e.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <fstream>
#include <sstream>

#include "core/text.h"
#include "jobs/job_loop.h"
#include "testing/job_workbook.h"
#include "testing/parameter_workbooks.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFirstAge = 91, kLastAge = 100, kAges = kLastAge - kFirstAge + 1;
constexpr int kPoints = 9;
constexpr double kFloor = 10.0, kTop = 1000.0;
constexpr double kBeta = 0.95, kGamma = 2.0;
constexpr double kLeastConsumption = 0.001;

std::string format_age_line(int age) {
  return format("completed calculating solution for age %3d in", age);
}

std::vector<double> read_reals(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string s = bytes.str();
  std::vector<double> values(s.size() / 8);
  std::memcpy(values.data(), s.data(), values.size() * 8);
  return values;
}

// The death probability of each age of the workbook's tables.
using DeathProbability = std::function<double(int age)>;

void expect_closed_form(const DeathProbability& q, double h) {
  TempRoot root;
  JobWorkbook book;
  book.set(column::ModelOptions, 28, 1)  // solve
      .set(column::ModelOptions, 29, 0)  // no simulation
      .set(column::ModelOptions, 6, kFirstAge)
      .set(column::ModelOptions, 7, kLastAge)
      .set(column::ModelOptions, 5, kFirstAge)  // working at the first age only, on one wage point
      .set(column::StatePensionOptions, 13, 1)
      .set(column::StatePensionOptions, 14, 1)
      .set(column::SinglesParameters, 8, 0.35)  // full-time hours, before and from the pension age
      .set(column::SinglesParameters, 9, 0.35)
      .set(column::ModelOptions, 18, 0)
      .set(column::ModelOptions, 1, kGamma)
      .set(column::ModelOptions, 2, kBeta)
      .set(column::ModelOptions, 3, kBeta)  // a couple discounts alike
      .set(column::ModelOptions, 8, 0.5)
      .set(column::ModelOptions, 10, 1.0)
      .set(column::ModelOptions, 36, h)  // bequest weights, single and couple
      .set(column::ModelOptions, 38, h)
      .set(column::PolicyParameters, 8, 2)  // taxes and benefits of nothing
      .set(column::ModelOptions, 12, 2015)   // price base years
      .set(column::PolicyParameters, 9, 2015)
      .set(column::ExpectationOptions, 1, 1.0)
      .set(column::ExpectationOptions, 12, 1.0)
      .set(column::ExpectationOptions, 52, 11)  // the eleven financial year series
      .set(column::StatePensionOptions, 9, kTop)
      .set(column::StatePensionOptions, 11, kTop)
      .set(column::StatePensionOptions, 17, kPoints)
      .set(column::StatePensionOptions, 18, kPoints)
      .set(column::StatePensionOptions, 20, kPoints)
      .set(column::GridOptions, 19, 1)  // stream grid files
      .set(column::SimulationFrameOptions, 10, 1920)
      .set(column::SimulationFrameOptions, 11, 1920);
  // Multilinear interpolation; Brent, then the simplex.
  const int solver = 35;
  book.set(solver, 1, 2).set(solver, 2, 2).set(solver, 3, 1).set(solver, 4, 2);
  for (int a = 1; a <= kAges; ++a) book.set(11, a, kFloor);  // the wealth floor
  // No committed expenditure and no children: the bands of the financial
  // workbook and the expected children of the demographic one are zero.
  ParameterWorkbooks workbooks(book.parameter_workbook_counts());
  std::string bands = "year,1,2,3,4,5,6,7\nlead1,0,0,0,0,0,0,0\nlead2,0,0,0,0,0,0,0\n";
  for (int year = 2011; year <= 2015; ++year) bands += std::to_string(year) + ",0,0,0,0,0,0,0\n";
  workbooks.sheet("FINANCIAL PARAMETERS", "table11", bands);
  std::string no_children = "age,lead1,lead2,2015\n";
  for (int age = 0; age <= 49; ++age) no_children += std::to_string(age) + ",0,0,0\n";
  workbooks.sheet("DEMOGRAPHIC PARAMETERS", "table31", no_children);
  workbooks.sheet("DEMOGRAPHIC PARAMETERS", "table32", no_children);
  // The death probability q of each age in every year (rates per 100,000);
  // no other demographic rates.
  std::string deaths = "age,lead1,lead2,2015\n", no_deaths = deaths;
  for (int age = 0; age <= 120; ++age) {
    const double rate = q(age) * 100000.0;
    deaths += std::to_string(age) + format(",%.17g,%.17g,%.17g\n", rate, rate, rate);
    no_deaths += std::to_string(age) + ",0,0,0\n";
  }
  workbooks.sheet("DEMOGRAPHIC PARAMETERS", "table1", deaths);
  workbooks.sheet("DEMOGRAPHIC PARAMETERS", "table2", deaths);
  for (int t = 3; t <= 30; ++t)
    workbooks.sheet("DEMOGRAPHIC PARAMETERS", "table" + std::to_string(t), no_deaths);
  workbooks.write(root);
  book.write(root);
  std::ostringstream out;
  std::istringstream in;
  ::Run run(out, in, root.path());
  ASSERT_EQ(run_all_jobs(run), 0) << out.str();
  const std::string text = out.str();
  for (int age = kFirstAge; age <= kLastAge; ++age)
    EXPECT_NE(text.find(format_age_line(age)), std::string::npos) << age;

  // The wealth axes: n_grid.dat holds, for dimension 1, the points, lower and
  // upper bounds of every age in turn.
  std::vector<double> axes;
  {
    std::ifstream grid(root.path() / "simulations/test_job/grids/n_grid.dat");
    for (double x; grid >> x;) axes.push_back(x);
  }
  ASSERT_GE(axes.size(), static_cast<std::size_t>(3 * kAges));
  auto node = [&](int age, int p) {
    const std::size_t i = static_cast<std::size_t>(age - kFirstAge);
    EXPECT_EQ(axes[i], kPoints) << age;
    const double lower = axes[kAges + i], upper = axes[2 * kAges + i];
    return lower + (p - 1) * (upper - lower) / (kPoints - 1);
  };

  // One slice: the value block of every age, youngest first, then consumption.
  const std::vector<double> v = read_reals(root.path() / "simulations/test_job/grids/1.uft");
  ASSERT_EQ(v.size(), static_cast<std::size_t>(2 * kAges * kPoints));
  // The unit's equivalence scale e divides consumption in the utility: at the
  // last age V = c / e (1 for a single adult without children).
  const std::size_t consumption_at = static_cast<std::size_t>(kAges * kPoints);
  const std::size_t last_block = static_cast<std::size_t>(kAges - 1) * kPoints;
  // (With a bequest weight the last age keeps some wealth: e is 1 as above.)
  const double e =
      h > 0.0 ? 1.0 : v[consumption_at + last_block + kPoints - 1] / v[last_block + kPoints - 1];
  ASSERT_NEAR(e, 1.0, 1e-6);
  const double rho = 1.0 - kGamma;
  double a_next = 0.0;
  int compared = 0;
  for (int age = kLastAge; age >= kFirstAge; --age) {
    const bool last = age == kLastAge;
    const double qt = q(age);
    const double B = last ? kBeta * h : kBeta * ((1.0 - qt) * std::pow(a_next, rho) + h * qt);
    const bool eats_all = B == 0.0;
    const double k = eats_all ? 0.0 : std::pow(B * std::pow(e, rho), 1.0 / (rho - 1.0));
    const double share = eats_all ? 1.0 : k / (1.0 + k);
    const double a =
        eats_all ? 1.0 / e : std::pow(std::pow(k / e, rho) + B, 1.0 / rho) / (1.0 + k);
    const std::size_t block = static_cast<std::size_t>(age - kFirstAge) * kPoints;
    for (int p = 1; p <= kPoints; ++p) {
      const double W = node(age, p);
      const double c = share * W;
      if (W < kFloor || (!last && W - c < node(age + 1, 1))) continue;  // the floor binds
      const double value = v[block + static_cast<std::size_t>(p - 1)];
      const double consumption = v[consumption_at + block + static_cast<std::size_t>(p - 1)];
      EXPECT_NEAR(consumption, c, 5e-4 * c) << "age " << age << ", wealth " << W;
      // The unit without wealth is valued at the least consumption, 0.001,
      // and the linear axis carries that value into the cell above it: the
      // value may lie that much off the closed form besides 1e-6.
      EXPECT_NEAR(value, a * W, 1e-6 * a * W + kLeastConsumption) << "age " << age << ", wealth " << W;
      ++compared;
    }
    a_next = a;
  }
  EXPECT_GT(compared, kAges * 4);
}

TEST(CakeEatingJob, TheWholeProgramReproducesTheClosedFormAtEveryAge) {
  const struct {
    double q, h;
  } cases[] = {{0.0, 0.0}, {0.04, 0.0}, {0.04, 0.5}};
  for (const auto& k : cases) {
    SCOPED_TRACE(format("death probability %g, bequest weight %g", k.q, k.h));
    expect_closed_form([q = k.q](int) { return q; }, k.h);
  }
}

// A death probability that rises with age tells the ages apart: the value at
// age t discounts the survival to t + 1 by the probability of age t itself,
// neither the next age's nor the one before.
TEST(CakeEatingJob, ADeathProbabilityRisingWithAgeIsTheOneOfEachAge) {
  const auto rising = [](int age) { return std::clamp(0.01 * (age - 85), 0.0, 0.3); };
  for (const double h : {0.0, 0.5}) {
    SCOPED_TRACE(format("bequest weight %g", h));
    expect_closed_form(rising, h);
  }
}

}  // namespace
