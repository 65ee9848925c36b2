/*
 * Converts the population store's money arrays in place from one year's prices to another's, then
 * moves the stocks between full values and weekly units. SIMPOP_ADJ obtains the price ratio before
 * it touches an array, scales prices first and units second, and for direction 1 ends with the
 * clamping pass, so the bounds meet values already in target-year prices and weekly units. That
 * pass groups the rows in use by age index and hands clamp_row one set of bounds per age.
 * clamp_row bounds cp2 before the pension funds, because their caps may subtract it.
 */
#include "population/simpop_adj.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/parallel_for.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kUnitsPerYear = 52;  // weeks: the simulation's unit of money

void scale(StoreArray2& a, double factor) {
  for (double& x : a.storage()) x *= factor;
}
// A true division, not a product with the reciprocal: 1/52 has no exact binary form, whereas 5200
// / 52 gives exactly 100.
void divide(StoreArray2& a, double factor) {
  for (double& x : a.storage()) x /= factor;
}

// The components of `ben`, `tax` and `user_tax` are shared out among the
// threads in equal contiguous blocks; each element has one writer.
void scale_components(StoreArray3& a, double factor) {
  // Elements per component. The third index varies slowest in storage, so component c, counted
  // from 0, occupies elements c * slice to (c + 1) * slice - 1.
  const std::int64_t slice = a.extent(1) * a.extent(2);
  double* data = a.data();
  parallel_for(0, a.extent(3), Schedule::kStatic, [&](int, std::int64_t component) {
    double* first = data + component * slice;
    for (std::int64_t k = 0; k < slice; ++k) first[k] *= factor;
  });
}

double price_index_of(const UpratingInputs& in, int year) {
  // With a series from 2010, year 2015 is element 6 and year 2009 is element 0, which the range
  // test rejects. The cast comes before the subtraction, so extreme years cannot overflow an int.
  const std::int64_t element = static_cast<std::int64_t>(year) - in.first_series_year + 1;
  if (!in.price_index || element < 1 || element > in.price_index->size()) {
    // A missing index counts as length 0, so the message then reports a last year one below the
    // first.
    const int last = in.first_series_year + (in.price_index ? in.price_index->size() : 0) - 1;
    fatal_stop({"no price index for year " + std::to_string(year) +
                    " when converting the population's money values",
                "the price index runs from " + std::to_string(in.first_series_year) + " to " +
                    std::to_string(last)});
  }
  return (*in.price_index)(element);
}

// Looks up the source year first, so when both years lie outside the series the message names the
// source year.
double price_ratio(const UpratingInputs& in, int source_year, int target_year) {
  const double source = price_index_of(in, source_year);
  const double ratio = price_index_of(in, target_year) / source;
  // One test catches both a zero source index, which makes the quotient infinite or NaN, and an
  // index that is itself NaN.
  if (!std::isfinite(ratio)) {
    const std::string which =
        source == 0 ? "price index of year " + std::to_string(source_year) + " is zero"
                    : "price index of year " + std::to_string(source_year) + " or " +
                          std::to_string(target_year) + " is not a number";
    fatal_stop({which, "money values cannot be converted between the prices of these years"});
  }
  return ratio;
}

// Multiplies each listed array by r exactly once; an array named twice would be rescaled by r
// squared. One array answers for the presence of its group: alc_dy for the seven in its list, isa
// for isa_cont, OPpen and PPpen for their contributions and the arrays ending in b.
void price_step(PopulationStore& s, double r) {
  if (s.alc_dy.present()) {
    for (auto* a : {&s.alc_dy, &s.ful_dy, &s.ihr_dy, &s.isr_dy, &s.tbc_dy, &s.vat_sr, &s.vat_rr})
      scale(*a, r);
  }
  scale_components(s.ben, r);
  for (auto* a : {&s.benagg, &s.cons, &s.comexcc, &s.comexhl, &s.comexhs, &s.comexot}) scale(*a, r);
  if (s.cp2.present()) scale(s.cp2, r);
  if (s.cpinc.present()) scale(s.cpinc, r);
  scale(s.humcap, r);
  scale(s.inherit_val, r);
  if (s.isa.present()) {
    scale(s.isa, r);
    scale(s.isa_cont, r);
  }
  for (auto* a :
       {&s.labinc, &s.hsgmd, &s.hsgmr, &s.hsgrret, &s.hsguret, &s.hsgw, &s.net, &s.nic, &s.ninvinc})
    scale(*a, r);
  if (s.obw.present()) scale(s.obw, r);
  if (s.OPpen.present()) {
    for (auto* a : {&s.OPcont, &s.OPpen, &s.OPpenb}) scale(*a, r);
  }
  scale(s.peninc, r);
  if (s.PPpen.present()) {
    for (auto* a : {&s.PPcont, &s.PPpen, &s.PPpenb}) scale(*a, r);
  }
  scale(s.prett, r);
  scale(s.ppc, r);
  scale_components(s.tax, r);
  if (s.user_tax.present()) scale_components(s.user_tax, r);
  for (auto* a : {&s.taxagg, &s.w, &s.w2}) scale(*a, r);
  if (s.unempins.present()) scale(s.unempins, r);
}

// The stocks and their unit factors; `op` multiplies or divides.
template <typename Op>
void time_unit_step(PopulationStore& s, double contribution_factor, Op&& op) {
  // Both directions share this one list, so multiplying on leaving a simulation and dividing on
  // re-entry cover the same arrays and cancel out.
  if (s.isa.present()) op(s.isa, kUnitsPerYear);
  if (s.obw.present()) op(s.obw, kUnitsPerYear);
  // OPpen, like PPpen below, is only tested for presence here: its own values keep their unit.
  if (s.OPpen.present()) {
    op(s.OPcont, contribution_factor);
    op(s.OPpenb, kUnitsPerYear);
  }
  if (s.PPpen.present()) {
    op(s.PPcont, contribution_factor);
    op(s.PPpenb, kUnitsPerYear);
  }
  for (auto* a : {&s.hsgmd, &s.hsgw, &s.w, &s.w2}) op(*a, kUnitsPerYear);
  if (s.unempins.present()) op(s.unempins, kUnitsPerYear);
  op(s.inherit_val, kUnitsPerYear);
}

// The -999 marker stands for "no bound". Any other value bounds, an upper
// bound of 0 included: that is the grid's bound for a state it does not model
// at the age, and the state is clamped to it.
bool marked_absent(double bound) { return bound == -999.0; }
// Turning an absent bound into an infinity lets callers apply std::min and std::max without a
// test, since max(-infinity, x) is x.
double lower_of(const Vec1<double>& lower, int dim) {
  return marked_absent(lower(dim)) ? -kInfinity : lower(dim);
}
double upper_of(const Vec1<double>& upper, int dim) {
  return marked_absent(upper(dim)) ? kInfinity : upper(dim);
}

// Job-wide inputs of the clamping, gathered once per pass instead of once per row.
struct ClampFrame {
  int first_age;                                             // NINT(ModelOptions 6)
  double first_age_real;                                     // ModelOptions 6 unrounded
  int bounded_age_limit;                                     // NINT(ModelOptions 5)
  double first_year;                                         // SimulationFrameOptions 3
  double last_cohort_year, first_cohort_year, cohort_count;  // SFO 10, 11, 12
  bool caps_per_adult;                                       // PensionOptions 17
  // P41 and P40 limit both funds, except that the PPpen of a row that is not a pensioner takes P39
  // in place of P40.
  double P39, P40, P41;
  bool occupational_modelled;  // ModelOptions 11
  int earliest_pension_age;
  int cp2_offset_mode;
};

// The initialiser is positional and must follow the member order of ClampFrame: exchanging options
// 10 and 11, both doubles, would still compile but reverse the cohort mapping.
ClampFrame clamp_frame(const Job& job, const UpratingInputs& in) {
  const JobOptions& o = job.options;
  return {nint(o.ModelOptions(6)),
          o.ModelOptions(6),
          nint(o.ModelOptions(5)),
          o.SimulationFrameOptions(3),
          o.SimulationFrameOptions(10),
          o.SimulationFrameOptions(11),
          o.SimulationFrameOptions(12),
          o.PensionOptions(17) > 0.5,
          o.PensionOptions(39),
          o.PensionOptions(40),
          o.PensionOptions(41),
          o.ModelOptions(11) > 0.5,
          job.settings.earliest_pension_age,
          in.cp2_offset_mode};
}

// Position of a birth year among the cohorts, mapped linearly from the first
// cohort's birth year (position 1) to the last's. A single cohort, or cohorts
// that share one birth year, are all position 1.
double cohort_position(const ClampFrame& f, double birth_year) {
  // With cohorts born from 1955 to 1995 and a count of 5, birth year 1975 gives 1 + 20 / 40 * 4 =
  // 3. Years outside the span are held at position 1 or at the count.
  const double span = f.last_cohort_year - f.first_cohort_year;
  if (nint(f.cohort_count) <= 1 || span == 0.0) return 1.0;
  double p = 1 + (birth_year - f.first_cohort_year) / span * (f.cohort_count - 1);
  p = std::max(p, 1.0);
  return std::min(p, f.cohort_count);
}

// The floor of 0 is applied last, so a cap made negative by the offset gives 0: with a cap of 30 -
// 40 = -10 the result is 0.
double clip(double x, double cap, double option_cap, double fund_limit) {
  return std::max(0.0, std::min({cap, option_cap, fund_limit, x}));
}

// Elements read by clamp_row: 1 for w, 2 for humcap, 5 and 6 for the fund caps, 7 for obw, 8 for
// cp2, 9 for isa and 10 for unempins.
struct AgeBounds {
  Vec1<double> lower = Vec1<double>(kStateDimensions);
  Vec1<double> upper = Vec1<double>(kStateDimensions);
};

// Brings one row's state in its entry column inside the bounds of its age.
void clamp_row(PopulationStore& s, const ClampFrame& f, const UpratingInputs& in,
               const AgeBounds& b, int age_idx, int row, int col) {
  const double entry_year = f.first_year + (col - s.reference_period);
  // An entry in 2015 under age index 3, with a first age of 20, gives birth year 2015 - 22 = 1993.
  const double birth_year = entry_year - (f.first_age_real + age_idx - 1);
  const CohortPensionAge at = in.cohort_ages(age_idx, cohort_position(f, birth_year));
  const int age = at.age;

  // C1 caps a pensioner's two funds and the OPpen of everyone else; C2 caps only the PPpen of rows
  // that are not pensioners.
  double C1 = upper_of(b.upper, 5);
  double C2 = upper_of(b.upper, 6);
  if (f.caps_per_adult) {
    const double adults_share = s.na(row, col) * 0.5;
    // An absent cap stays infinite; multiplying it by a share of 0 would give NaN.
    if (std::isfinite(C1)) C1 *= adults_share;
    if (std::isfinite(C2)) C2 *= adults_share;
  }
  // Above this age limit humcap, obw and unempins keep their values. The upper bound is applied
  // last, so it wins if the two bounds cross.
  if (age <= f.bounded_age_limit) {
    s.humcap(row, col) =
        std::min(upper_of(b.upper, 2), std::max(lower_of(b.lower, 2), s.humcap(row, col)));
    if (s.obw.present())
      s.obw(row, col) = std::min(upper_of(b.upper, 7), std::max(0.0, s.obw(row, col)));
    if (s.unempins.present())
      s.unempins(row, col) = std::min(upper_of(b.upper, 10), s.unempins(row, col));
  }
  s.w(row, col) = std::min(upper_of(b.upper, 1), std::max(lower_of(b.lower, 1), s.w(row, col)));
  if (s.isa.present()) s.isa(row, col) = std::min(upper_of(b.upper, 9), s.isa(row, col));

  const int m = f.cp2_offset_mode;
  // Both comparisons are strict: with prec 21 and an earliest pension age of 21, age 22 is the
  // first that counts as a pensioner.
  const bool pensioner = age > nint(s.prec(row, 1)) && age > f.earliest_pension_age;
  // Mode 1 bounds cp2 for every row, mode 2 only for rows that are not pensioners. This must
  // precede the offset below, which uses the bounded value.
  if (s.cp2.present() && ((pensioner && m == 1) || (!pensioner && (m == 1 || m == 2)))) {
    s.cp2(row, col) = std::min(upper_of(b.upper, 8), s.cp2(row, col));
  }
  // The state pension's offset on the fund caps; an absent cp2 offsets nothing.
  double D = 0.0;
  if (s.cp2.present()) {
    if (at.pension_age_rule < 1 || at.pension_age_rule > in.cp2_age_factors->extent(2)) {
      internal_error("pension-age rule " + std::to_string(at.pension_age_rule) +
                     " outside the state pension age factors");
    }
    D = s.cp2(row, col) * (*in.cp2_age_factors)(age_idx, at.pension_age_rule);
  }
  const bool has_op = s.OPpen.present();
  const bool has_pp = s.PPpen.present();
  // Wrapped in lambdas so that an absent fund array is not indexed; each returns a reference, so
  // assigning to the call writes to the store.
  auto op = [&]() -> double& { return s.OPpen(row, col); };
  auto pp = [&]() -> double& { return s.PPpen(row, col); };
  const double P39 = f.P39, P40 = f.P40, P41 = f.P41;
  if (pensioner) {
    // OPpen is clipped first and PPpen gets what remains: with C1 = 30, D = 2 and both funds at
    // 50, OPpen becomes 28 and PPpen 30 - 28 - 2 = 0.
    if (m == 3 || (m == 2 && f.occupational_modelled)) {
      if (has_op) op() = clip(op(), C1 - D, P41, P40);
      if (has_pp) pp() = clip(pp(), C1 - (has_op ? op() : 0.0) - D, P41, P40);
    } else if (has_op) {
      op() = clip(op(), C1, P41, P40);
      if (has_pp) pp() = clip(pp(), C1 - op(), P41, P40);
    } else if (has_pp) {
      pp() = clip(pp(), (m == 2 || m == 4) ? C1 - D : C1, P41, P40);
    }
  } else {
    // Here the funds have separate caps and do not compete; mode 3 takes the offset from OPpen's
    // cap, mode 4 from PPpen's.
    if (has_op) op() = clip(op(), m == 3 ? C1 - D : C1, P41, P40);
    if (has_pp) pp() = clip(pp(), m == 4 ? C2 - D : C2, P41, P39);
  }
}

// Entry column of a row: the reference period, or later for a row that
// entered after the first simulated year.
int entry_column(const PopulationStore& s, const ClampFrame& f, int row) {
  // With reference column 2 and first year 2015, a row entering in 2018 gets column 5; earlier
  // entrants stay in column 2.
  int col = s.reference_period;
  if (nint(s.yrenter(row)) > nint(f.first_year)) col += nint(s.yrenter(row) - f.first_year);
  return col;
}

void clamping_pass(Job& job, const UpratingInputs& in) {
  PopulationStore& s = job.population;
  const ClampFrame f = clamp_frame(job, in);
  const int age_count = job.settings.age_count;
  const int units = s.unit_count;
  if (!in.state_bounds) internal_error("the uprating's clamping pass needs the state bounds");
  // The fallback query goes into a copy, which leaves the caller's inputs unchanged.
  UpratingInputs with_ages = in;
  if (!with_ages.cohort_ages) with_ages.cohort_ages = cohort_pension_ages_of(job);
  if (units > s.cons.extent(1)) {
    internal_error("population rows in use (" + std::to_string(units) + ") exceed the store's " +
                   std::to_string(s.cons.extent(1)) + " rows");
  }
  if (s.cp2.present() && (!in.cp2_age_factors || in.cp2_age_factors->extent(1) < age_count ||
                          in.cp2_age_factors->extent(2) < 7)) {
    internal_error("state pension age factors do not cover the ages of the life course");
  }

  // Each row is clamped once, under the age index of its age in its entry
  // column, and touches only its own elements; so the rows are sorted by age
  // index once and each age's bounds are asked for once.
  const std::int64_t last_col =
      std::min({s.age.extent(2), s.w.extent(2), static_cast<std::int64_t>(s.years_held)});
  std::vector<int> rows_of_age_start(age_count + 2, 0);
  std::vector<int> age_of_row(units + 1, 0);
  std::vector<int> col_of_row(units + 1, 0);
  for (int row = 1; row <= units; ++row) {
    const int col = entry_column(s, f, row);
    // Must come before the age is read, because col indexes the age array.
    if (col < 1 || col > last_col) {
      fatal_stop({"row " + std::to_string(row) + " of the population entered in year " +
                  std::to_string(nint(s.yrenter(row))) + ", outside the " +
                  std::to_string(s.years_held) + " years held"});
    }
    const int age_idx = nint(s.age(row, col)) - f.first_age + 1;
    col_of_row[row] = col;
    if (age_idx >= 1 && age_idx <= age_count) {
      age_of_row[row] = age_idx;
      // Counting one slot ahead lets the running sum turn counts into start positions: counts 2,
      // 0, 1 for ages 1 to 3 give starts 0, 2, 2 and an end of 3.
      ++rows_of_age_start[age_idx + 1];
    }
  }
  for (int a = 1; a <= age_count; ++a) rows_of_age_start[a + 1] += rows_of_age_start[a];
  std::vector<int> rows_by_age(rows_of_age_start[age_count + 1]);
  // The write positions advance in a copy, since the clamping loop still needs the original
  // starts.
  std::vector<int> next = rows_of_age_start;
  for (int row = 1; row <= units; ++row) {
    if (age_of_row[row] > 0) rows_by_age[next[age_of_row[row]]++] = row;
  }

  AgeBounds bounds;
  for (int age_idx = 1; age_idx <= age_count; ++age_idx) {
    // Reset for each age, so an element the query leaves unset means no bound instead of the
    // previous age's value.
    bounds.lower.fill(-999);
    bounds.upper.fill(-999);
    in.state_bounds(age_idx, bounds.lower, bounds.upper);
    for (int k = rows_of_age_start[age_idx]; k < rows_of_age_start[age_idx + 1]; ++k) {
      const int row = rows_by_age[k];
      clamp_row(s, f, with_ages, bounds, age_idx, row, col_of_row[row]);
    }
  }
}

}  // namespace

void SIMPOP_ADJ(Job& job, const UpratingInputs& inputs, int source_year, int target_year,
                int direction) {
  PopulationStore& s = job.population;
  // Computed even when the years are equal, so a year outside the index stops the run before the
  // store changes.
  const double r = price_ratio(inputs, source_year, target_year);
  if (std::abs(r - 1) > 1e-5) price_step(s, r);
  if (direction == -1) {
    time_unit_step(s, inputs.contribution_scale_factor,
                   [](StoreArray2& a, double factor) { scale(a, factor); });
  } else if (direction == 1) {
    time_unit_step(s, inputs.contribution_scale_factor,
                   [](StoreArray2& a, double factor) { divide(a, factor); });
    clamping_pass(job, inputs);
  }
}
