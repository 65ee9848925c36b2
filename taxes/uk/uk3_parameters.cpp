/*
 * Fills a thread's parameter set for one call from the tax schedule table. Setup copies the table
 * first, multiplies the money rows in place by the uprating factors, and then derives qualifying
 * ages, pension amounts, disability allowances and band rates for the given age and year. The sets
 * outlive the call, so each derived value has to be written again every time. The regime is the
 * one field setup reads but does not set.
 */
#include "uk/uk3_parameters.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace taxes {

namespace {

// Being constexpr, this lets the thread_local sets below start from constants, with no
// initialisation at run time.
constexpr Uk3Parameters with_regime(int regime) {
  Uk3Parameters p;
  p.regime = regime;
  return p;
}
thread_local Uk3Parameters parameters;
thread_local Uk3Parameters uk4_set = with_regime(4);
thread_local Uk3Parameters uk1_set = with_regime(1);

void scale_rows(Uk3Parameters& p, int column, std::initializer_list<int> rows, double factor) {
  for (int r : rows) p.table[column][r] *= factor;
}

void scale_range(Uk3Parameters& p, int column, int first, int last, double factor) {
  for (int r = first; r <= last; ++r) p.table[column][r] *= factor;
}

// Rows are scaled in place, so a row listed twice would be uprated twice. Rates, switches, ages
// and year rows must stay out of the lists. The disability rates and the pension amounts are left
// out too, because their own routines apply the growth.
void uprate_money_rows(Uk3Parameters& p, const SharedInputBlock& in) {
  const double e109 = in.e[109], e110 = in.e[110], e111 = in.e[111], e112 = in.e[112];
  scale_rows(p, 1, {6, 7, 9, 10, 17, 18, 102, 103, 104}, e109);
  scale_rows(p, 1, {29, 31, 39, 41, 114, 115, 123, 124, 126, 127, 130, 131, 133, 134, 151, 152,
                    192, 194},
             e110);
  scale_range(p, 1, 45, 49, e110);
  // Row 51, between these two ranges, is a switch that the housing rules compare with 0.5, so the
  // ranges must not be joined.
  scale_range(p, 1, 52, 55, e110);
  scale_range(p, 1, 23, 27, e111);
  scale_rows(p, 1, {33, 36, 38, 60, 61, 64, 65, 69, 70, 71, 74, 75, 76, 143, 144, 146, 148, 174,
                    175, 177, 181, 183, 191, 196},
             e111);
  scale_rows(p, 1, {80, 81, 82, 86, 87, 88, 92, 93, 94, 96, 97, 98}, e112);
  scale_rows(p, 1, {72}, e110 / 52.0);
  scale_rows(p, 1, {170, 171}, e111 / 52.0);

  scale_rows(p, 2, {6, 7}, e109);
  scale_rows(p, 2, {12, 13}, e111);
  scale_rows(p, 2, {16, 17, 18, 19, 39, 40}, e110);

  scale_rows(p, 3, {6, 7, 8, 10}, e109);
  scale_rows(p, 3, {29, 30, 39, 40}, e110);
  scale_rows(p, 3, {51, 52}, e111 / 52.0);

  // Other regimes keep these rows as they stand in the table.
  if (p.regime == 4) {
    scale_rows(p, 1, {110, 111}, e110);
    scale_rows(p, 1, {136, 137}, e109);
    scale_rows(p, 1, {139}, e111 / 52.0);
    scale_rows(p, 1, {200, 201, 202, 203, 204}, e111);
  }
}

int whole(double v) { return round_code(v, "a whole-number parameter of the tax schedule table"); }

// The first rule that holds gives the qualifying age. Rules compare the age
// the reference adult has in a table year, less an offset, with an age row.
struct AgeRule {
  int year_row;
  int age_row;
  int offset;
};

int qualifying_age(const Uk3Parameters& p, int age, int year, std::initializer_list<AgeRule> rules,
                   int fallback_row) {
  for (const AgeRule& rule : rules) {
    // Someone aged 60 with a table year five years ahead counts as 65. That meets a limit of 65 at
    // offset 0 but not at offset 1, where 64 is compared.
    const int age_in_year = age + whole(p.x(rule.year_row, 2)) - year;
    const int limit = whole(p.x(rule.age_row, 2));
    if (age_in_year - rule.offset >= limit) return limit;
  }
  return whole(p.x(fallback_row, 2));
}

void set_qualifying_ages(Uk3Parameters& p, int age, int year) {
  // 999 stands for an age that is not reached. It must be restored on each call, or the age from
  // an earlier call would survive when the switch is off.
  p.qualifying_age_1 = 999;
  if (p.x(1, 2) > 0.5) {
    p.qualifying_age_1 = qualifying_age(
        p, age, year, {{76, 77, 0}, {74, 75, 0}, {72, 73, 0}, {79, 70, 1}, {81, 80, 1}, {83, 82, 1}},
        84);
  }
  p.qualifying_age_2 = 999;
  if (p.x(2, 2) > 0.5 && year < whole(p.x(105, 2))) {
    p.qualifying_age_2 = qualifying_age(
        p, age, year,
        {{96, 97, 0}, {94, 95, 0}, {92, 93, 0}, {99, 90, 1}, {101, 100, 1}, {103, 102, 1}}, 104);
  }
}

void set_pension_amounts(Uk3Parameters& p, const PolicyView& policy, const SharedInputBlock& in,
                         int year) {
  const double years = year - whole(policy(9));
  const double pension_growth = std::pow(1.0 + p.x(36, 3), years);
  const double guarantee_growth = std::pow(1.0 + p.x(34, 3), years);
  const double threshold_growth = std::pow(1.0 + p.x(35, 3), years);
  p.SP1 = (p.x(14, 3) + in.e[115]) * pension_growth;
  p.SP2 = (p.x(15, 3) + in.e[116]) * pension_growth;
  p.G1 = p.x(19, 3) * guarantee_growth;
  // The gap between guarantee and threshold grows at its own rate. With rows of 100 and 80,
  // guarantee growth of 1.1 and threshold growth of 1.5, G1 is 110 and S1 is 110 - 20 * 1.5 = 80.
  p.S1 = p.G1 - (p.x(19, 3) - p.x(20, 3)) * threshold_growth;
  p.G2 = p.x(22, 3) * guarantee_growth;
  p.S2 = p.G2 - (p.x(22, 3) - p.x(23, 3)) * threshold_growth;
}

// Disability living allowance by health state: the care level (three) and the
// mobility level (two) reached; levels sharing a threshold are averaged with
// the weights of column 2. Weights that are all 0 give 0.
void set_disability_allowance(Uk3Parameters& p, const SharedInputBlock& in, int age) {
  const int care_threshold[4] = {0, whole(p.x(157, 1)), whole(p.x(159, 1)), whole(p.x(161, 1))};
  const double care_rate[4] = {0.0, p.x(156, 1), p.x(158, 1), p.x(160, 1)};
  const int mobility_threshold[3] = {0, whole(p.x(164, 1)), whole(p.x(166, 1))};
  const double mobility_rate[3] = {0.0, p.x(163, 1), p.x(165, 1)};
  const int weight_base = age < in.age_limit ? 142 : 159;
  const int top = std::max(care_threshold[3], mobility_threshold[2]);

  p.D[0] = 0.0;
  for (int state = 1; state <= 10; ++state) {
    // Above the highest threshold no new level can be reached, so the previous result is carried
    // on. State 1 is always worked out, as it has no earlier state to copy.
    if (state > top && state > 1) {
      p.D[state] = p.D[state - 1];
      continue;
    }
    int J = 0;
    // The last threshold reached wins, so thresholds must not descend. For care thresholds 3, 5
    // and 5, state 5 gives J = 3, and the test below then brings in level 2 as well.
    for (int j = 1; j <= 3; ++j) {
      if (care_threshold[j] <= state) J = j;
    }
    int L = 0;
    for (int l = 1; l <= 2; ++l) {
      if (mobility_threshold[l] <= state) L = l;
    }
    if (J == 0 && L == 0) {
      p.D[state] = 0.0;
      continue;
    }
    double weighted = 0.0;
    double weights = 0.0;
    for (int j = 0; j <= 3; ++j) {
      const bool care_in = J == 0 ? j == 0 : (j > 0 && care_threshold[j] == care_threshold[J]);
      if (!care_in) continue;
      for (int l = 0; l <= 2; ++l) {
        const bool mobility_in =
            L == 0 ? l == 0 : (l > 0 && mobility_threshold[l] == mobility_threshold[L]);
        if (!mobility_in) continue;
        // Weight rows step by one per care level and by five per mobility level. If two care
        // levels with rates 20 and 40 tie at weights 1 and 3, and no mobility level is reached,
        // the average is 140 / 4 = 35 before uprating.
        const double w = p.x(weight_base + j + 5 * l, 2);
        weighted += w * (care_rate[j] + mobility_rate[l]);
        weights += w;
      }
    }
    p.D[state] = weights != 0.0 ? in.e[111] * weighted / weights : 0.0;
  }
}

void set_tax_rates(Uk3Parameters& p, const PolicyView& policy) {
  const int rows[7] = {0, 11, 12, 13, 105, 106, 107};
  const bool negative_allowed = policy(68) >= 0.5;
  for (int band = 1; band <= 6; ++band) {
    const double shifted = p.x(rows[band], 1) + policy(67);
    // A band rate of 0.10 shifted by -0.15 becomes 0, or stays at -0.05 when policy(68) allows
    // negative rates.
    p.rate[band] = (shifted < 0.0 && !negative_allowed) ? 0.0 : shifted;
  }
}

}  // namespace

// The thread's copy is reached through this one look-up, made once by each
// routine that holds it: the compiler would repeat a look-up of the
// thread_local at every use, which for a library loaded at run time is a call.
[[gnu::noinline]] Uk3Parameters& uk3_parameters() { return parameters; }
[[gnu::noinline]] Uk3Parameters& uk4_parameters() { return uk4_set; }
[[gnu::noinline]] Uk3Parameters& uk1_tax_parameters() { return uk1_set; }

void uk3_parameter_setup(int age, int year, const PolicyView& policy, const ScheduleView& x,
                         SharedInputBlock& in, Uk3Parameters& p) {
  // Reloading the raw table first keeps the in-place uprating from building up over calls.
  for (int c = 1; c <= 3; ++c) {
    for (int r = 1; r <= kUk3Rows; ++r) p.table[c][r] = x(r, c);
  }
  uprate_money_rows(p, in);
  set_qualifying_ages(p, age, year);
  set_pension_amounts(p, policy, in, year);
  set_disability_allowance(p, in, age);
  set_tax_rates(p, policy);
  // This changes the caller's block, so a second setup on the same block would uprate the element
  // again.
  in.e[23] *= in.e[111];
}

}  // namespace taxes
