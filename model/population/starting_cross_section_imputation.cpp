/*
 * Fills the reference-period column of the population store from survey starting records, drawing
 * what a record lacks from random numbers held in the job. Work runs in five passes over the rows,
 * alternating parallel passes with passes in row order, because each pass needs results of the one
 * before. A RecordFrame carries ages, pension ages and bounds of one row between passes, while
 * StartingRecordWork gathers its free wealth. Money enters as annual amounts and is divided by 52
 * on the way, so a step's place in the sequence decides which unit it sees. The final pass applies
 * the state bounds and forms total wealth. A separate check tests a record's health state by the
 * same rules as the imputation.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "numerics/age_year_pension_ages.h"
#include "numerics/normal_distribution.h"
#include "population/money_state_bounds.h"
#include "parameters/wage_rules.h"
#include "population/starting_cross_section.h"

namespace {

// What the steps of one record share.
struct RecordFrame {
  // Points into the caller's records, which must outlive the frame.
  const StartingRecord* record = nullptr;
  int row = 0;
  int R = 0;       // reference period column
  double A = 0.0;  // age
  int A_int = 0;
  // Rounded 1 + A - ModelOptions(6), so the index is 1 at the age in ModelOptions(6). With that
  // element at 20, age 45 gives index 26.
  int a = 0;              // age period (index)
  bool couple = false;    // field 5 at 1.5 or more
  bool first_sex = true;  // field 6 below 1.5
  double price_factor = 1.0;
  std::int32_t year = 0;  // calendar year at the age
  // State pension age, its rule, and the earliest and latest pension ages. All stay 0 until
  // impute_cohort_and_ages has run, so later steps depend on it.
  std::int32_t S = 0, rule = 0, E = 0, G = 0;
  // Both pointers lead into BoundsByAge and stay null until attach has run. They are valid as long
  // as that object lives.
  const Vec1<double>* lower = nullptr;  // the state bounds of the age
  const Vec1<double>* upper = nullptr;
  // Field numbers count from 1, so f(1) is element 0 of the record. There is no range check here.
  double f(int k) const { return (*record)[static_cast<std::size_t>(k - 1)]; }
};

// The state bounds of each age index, asked for when a row first needs them.
class BoundsByAge {
 public:
  explicit BoundsByAge(int ages)
      : lower_(static_cast<std::size_t>(std::max(ages, 0))),
        upper_(lower_.size()),
        known_(lower_.size(), 0) {}

  // Queries the service once per age index and lets all rows of that age share the result. The
  // vectors keep their size after construction, so pointers handed out earlier stay valid. Nothing
  // is locked, so calls must not overlap.
  void attach(RecordFrame& r, const StartingRecordServices& services) {
    if (r.a < 1 || static_cast<std::size_t>(r.a) > lower_.size())
      internal_error("state bounds asked for age index " + std::to_string(r.a) + " outside the " +
                     std::to_string(lower_.size()) + " ages of the job");
    const auto k = static_cast<std::size_t>(r.a - 1);
    if (!known_[k]) {
      lower_[k].resize(kStateDimensions);
      upper_[k].resize(kStateDimensions);
      services.state_bounds(r.a, lower_[k], upper_[k]);
      known_[k] = 1;
    }
    r.lower = &lower_[k];
    r.upper = &upper_[k];
  }

 private:
  std::vector<Vec1<double>> lower_, upper_;
  std::vector<char> known_;
};

double annuity_price(const Job& job, int age_idx, int calendar_year) {
  // The table is indexed by age index and by calendar year counted from first_series_year. With a
  // first year of 2000, year 2010 is column 11.
  const Array2<double>& table = job.derived.AgeYearDemographicProfiles(2);
  // Widened before subtracting, so that an extreme year cannot overflow before the range test
  // rejects it.
  const long long year_idx =
      static_cast<long long>(calendar_year) - job.derived.first_series_year + 1;
  if (age_idx < 1 || age_idx > table.extent(1) || year_idx < 1 || year_idx > table.extent(2))
    fatal_stop({"no annuity price for age index " + std::to_string(age_idx) + " and year " +
                    std::to_string(calendar_year),
                "when valuing the pensions of the starting population"});
  return table(age_idx, year_idx);
}

// The price of a pension of the record: annuity price of the first simulated
// year when in payment, else the unit price of a pot.
double pension_price(const Job& job, const RecordFrame& r, const StartingRecordWork& work) {
  // The answer depends on when this is called. impute_state_pensions sees the in_payment that came
  // in with the work record, while pots_from_values sees it after impute_pension_receipt may have
  // changed it.
  if (work.in_payment == 1)
    return annuity_price(job, r.a, nint(job.options.SimulationFrameOptions(3)));
  return job.settings.pension_scale_value;
}

// Books an annual amount in the first place that is both switched on and present: OPpenb, then
// PPpenb, then free wealth. The division by 52 comes later, in pots_from_values for the first two
// and in the main routine for wealth.
void add_to_pension_value(const Job& job, PopulationStore& s, const RecordFrame& r, double amount,
                          double& wealth) {
  if (job.options.ModelOptions(11) > 0.5 && s.OPpenb.present()) {
    s.OPpenb(r.row, r.R) += amount;
  } else if (job.options.ModelOptions(26) > 0.5 && s.PPpenb.present()) {
    s.PPpenb(r.row, r.R) += amount;
  } else {
    wealth += amount;
  }
}

// Splits the recorded weekly amount X into a first part, held as cp1 in units of P95, and a
// remainder. The remainder becomes cp2 or is turned into an annual capital value. With both
// options 21 and 22 off, the whole of X counts as remainder.
void impute_state_pensions(Job& job, const RecordFrame& r, const StartingRecordWork& work,
                           double& wealth) {
  const JobOptions& o = job.options;
  const OptionRecord& po = o.PensionOptions;
  PopulationStore& s = job.population;
  const double P93 = po(93), P94 = po(94), P95 = po(95);
  double X = r.f(25) * r.price_factor;
  if (po(21) > 0.5 || po(22) > 0.5) {
    // Only a record below the age limit with practically no recorded amount gets a drawn one. A
    // recorded amount above 0.01 is kept as it is.
    if (r.A < o.PolicyParameters(70) - 0.5 && X <= 0.01) {
      const double u = job.innovations.home_ownership_draws(r.row, 1);
      const double z = job.innovations.second_wage_shocks(r.row, 1);
      const Array2<double>& single = o.schedules.columns3to5;
      const Array2<double>& couple = o.schedules.columns6to8;
      if (!r.couple && single(r.a, 1) > u) {
        // The drawn y cannot exceed age less 15, so someone aged 40 has at most 25. Scaling then
        // gives P93 for a full P95: with P95 = 30 and P93 = 100, y = 24 becomes X = 80.
        const double y = std::min(r.A - 15, single(r.a, 3) * z + single(r.a, 2));
        X = std::max(y, 0.0) / P95 * P93;
      } else if (r.couple && couple(r.a, 1) > u) {
        const double y = std::min((r.A - 15) * 2, couple(r.a, 3) * z + couple(r.a, 2));
        const double d = std::max(y, 0.0);
        X = P95 * P94 / P93 < d - P95 ? P93 * d / P95 : P94 * d / P95;
      }
    }
    if (X > 0.01) {
      double cp1 = 0.0;
      if (!r.couple) {
        // The inverse of the scaling above for a single adult. With P93 = 100 and P95 = 30, X = 80
        // gives cp1 = 24 and leaves nothing, while X = 150 gives the full 30 and leaves 50.
        if (X <= P93) {
          cp1 = P95 * X / P93;
          X = 0;
        } else {
          cp1 = P95;
          X -= P93;
        }
      } else if (X <= P94) {
        // A couple has three ranges: up to P94 converted at the P94 rate, up to twice P93 at the
        // P93 rate, and above that two full entitlements with a remainder. With P93 = 100 and P95
        // = 30, X = 250 gives cp1 = 60 and leaves 50.
        cp1 = X / P94 * P95;
        X = 0;
      } else if (X <= 2 * P93) {
        cp1 = P95 * X / P93;
        X = 0;
      } else {
        cp1 = 2 * P95;
        X -= 2 * P93;
      }
      // Reached only when X exceeds 0.01, so otherwise the value already in the store stays.
      if (s.cp1.present()) s.cp1(r.row, r.R) = cp1;
    }
  }
  if (po(23) > 0.5 || po(7) > 0.5 || po(6) > 0.5) {
    if (s.cp2.present()) s.cp2(r.row, r.R) = X;
  } else {
    // X is weekly, so 52 makes the capital value annual like the other amounts collected before
    // the division by 52.
    add_to_pension_value(job, s, r, X * pension_price(job, r, work) * 52, wealth);
  }
}

[[noreturn]] void stop_without_reporting_probability(int row, double state) {
  fatal_stop({"starting_pop.dat, record " + std::to_string(row) + ": health state " + format("%g", state) +
                  " (field 36) has no reporting probability",
              "(HealthOptions element 60 + state)"});
}

[[noreturn]] void stop_at_health_state_zero(const std::vector<std::string>& where) {
  std::vector<std::string> lines{"at least one adult in reference period assigned a health state of zero",
                                 "when the minimum permissable health state is 1",
                                 "please check intialised data and restart"};
  lines.insert(lines.end(), where.begin(), where.end());
  fatal_stop(std::move(lines));
}

// Lowers a reported state above 1 one step at a time for as long as the random draw exceeds the
// reporting probability of the state reached. Writes the result where impute_carer and the
// earnings steps read it.
void impute_health(Job& job, const RecordFrame& r) {
  const OptionRecord& ho = job.options.HealthOptions;
  PopulationStore& s = job.population;
  double h = r.f(36);
  const int age_count = job.settings.age_count;
  // Takes the draw from the last age column, whereas impute_carer uses the column of the record's
  // own age.
  double u = job.innovations.health_draws(r.row, age_count);
  auto q = [&](double state) {
    const int k = nint(state);
    // Element 60 + state must exist, so the index is tested before it is read. State 3 needs
    // element 63.
    if (60 + k > ho.length() || k < 1) stop_without_reporting_probability(r.row, state);
    return ho(60 + k);
  };
  // The test on h comes first, so a record in state 1 needs no reporting probability at all.
  if (h > 1.5 && u > q(h)) {
    do {
      h -= 1;
      u = (u - q(h)) / (1 - q(h));
    } while (u > q(h) && h > 1.5);
  }
  // A state below 0.5 skips the loop above and ends the run here, so no zero state is stored.
  if (h < 0.5) stop_at_health_state_zero({});
  job.innovations.health_state_by_age(r.row, 1) = h;
  if (s.hlthstate.present()) s.hlthstate(r.row, r.R) = h;
}

void impute_cohort_and_ages(Job& job, RecordFrame& r) {
  const OptionRecord& sf = job.options.SimulationFrameOptions;
  PopulationStore& s = job.population;
  const double N = sf(12);
  // Places the birth year, sf(3) less age, on a linear scale from 1 at sf(11) to N at sf(10), held
  // within those ends. With N = 5, sf(11) = 1940 and sf(10) = 1980, birth in 1950 gives 2. The
  // result is not rounded, so fractions are possible.
  s.bcohort(r.row) =
      N > 1.5
          ? std::min(N, std::max(1.0, 1 + (N - 1) * ((sf(3) - r.A - sf(11)) / (sf(10) - sf(11)))))
          : 1.0;
  std::int32_t age = 0;
  AgeYearOptionalOutputs outputs;
  // The outputs point straight at the frame's fields, so the call below fills the pension ages in
  // place.
  outputs.state_pension_age = &r.S;
  outputs.state_pension_age_rule = &r.rule;
  outputs.earliest_pension_age = &r.E;
  outputs.latest_pension_age = &r.G;
  derive_age_year_and_pension_ages(job, r.a, s.bcohort(r.row), age, r.year, outputs);
}

// Sets the retirement flag only where age leaves no choice: 1 above the upper age, 0 up to and
// including the lower one. With bounds 60 and 68, age 69 gives 1, age 60 gives 0, and age 64 keeps
// the stored flag.
void impute_retirement(Job& job, const RecordFrame& r) {
  const JobOptions& o = job.options;
  if (!(o.EmploymentOptions(8) > 0.5)) return;
  const bool take_up = o.PolicyParameters(44) > 0.5;
  // With pension take-up modelled, the bounds are the earliest and latest pension ages of the
  // frame. Otherwise they are job-wide ages.
  const int lo = take_up ? r.E : job.settings.wage_penalty_age;
  const int hi = take_up ? r.G : nint(o.ModelOptions(5));
  if (hi < r.A_int) {
    job.population.ret(r.row, r.R) = 1;
  } else if (lo >= r.A_int) {
    job.population.ret(r.row, r.R) = 0;
  }
}

// An annual balance above its bound keeps the bound (weekly) and passes the
// excess to free wealth.
void weekly_within_bound(StoreArray2& a, int row, int col, double bound, double& wealth) {
  // With a bound of 100 a week, an annual 7800 leaves 100 in the array and passes 7800 - 5200 =
  // 2600 to wealth. The excess stays annual, so this must run before wealth is divided by 52.
  const double annual = a(row, col);
  if (52 * bound >= annual) {
    a(row, col) = annual / 52;
  } else {
    a(row, col) = bound;
    wealth += annual - 52 * bound;
  }
}

void impute_pension_receipt(Job& job, const RecordFrame& r, StartingRecordWork& work) {
  const JobOptions& o = job.options;
  PopulationStore& s = job.population;
  // Age settles receipt outside the pension age window. Inside it, the in_payment that came with
  // the record stands.
  if (r.G < r.A_int) {
    work.in_payment = 1;
  } else if (r.E >= r.A_int) {
    work.in_payment = 0;
  }
  const bool second_column = s.prec.extent(2) >= 2;
  if (o.PolicyParameters(44) > 0.5) {
    if (work.in_payment == 1) {
      // The start age for a pension in payment is last year's age, capped at the latest pension
      // age. With G = 68, age 66 gives 65 and age 72 gives 68.
      s.prec(r.row, 1) = r.G >= nint(r.A - 1) ? r.A - 1 : r.G;
      // With both switches on, receipt implies retirement. This overrides a 0 from
      // impute_retirement, so it must come after that step.
      if (o.EmploymentOptions(8) * o.EmploymentOptions(12) > 0.5) s.ret(r.row, r.R) = 1;
    } else {
      s.prec(r.row, 1) = r.G;
    }
    if (second_column) s.prec(r.row, 2) = r.E;
  } else {
    for (int col = 1; col <= s.prec.extent(2); ++col) s.prec(r.row, col) = r.S;
  }
}

void pots_from_values(const Job& job, PopulationStore& s, const RecordFrame& r,
                      const StartingRecordWork& work) {
  // Turns an annual value into a weekly one and then into units at the pension price. A value of
  // 5200 becomes 100, which at a price of 20 is 5 units. Needs the final in_payment, since that
  // selects the price.
  for (auto [pot, value] : {std::pair{&s.OPpen, &s.OPpenb}, std::pair{&s.PPpen, &s.PPpenb}}) {
    // A value of 0.01 or less is left as it stands, and its pot is not written.
    if (!pot->present() || !value->present() || !((*value)(r.row, r.R) > 0.01)) continue;
    (*value)(r.row, r.R) /= 52;
    (*pot)(r.row, r.R) = (*value)(r.row, r.R) / pension_price(job, r, work);
  }
}

// Surplus children of one age move, one at a time, to the nearest empty age:
// a survey reports children by age band, the model holds one child per age.
void spread_children(Job& job, const RecordFrame& r) {
  Array3<double>& children = job.innovations.children_by_age;
  Array3<double>& disabled = job.innovations.disabled_children_by_age;
  // Number of age columns. Column j holds children aged j - 1, so the ages run from 0 to K - 1.
  const int K = nint(job.options.DemographicOptions(6) + 1);
  for (int j = 1; j <= K; ++j) {
    while (children(r.row, 1, j) > 1.5) {
      int target = 0;
      for (int step = 1; step < K && target == 0; ++step) {
        // At equal distance the older age is tried first. Three children in column 6 with empty
        // neighbours become one each in columns 6, 7 and 5.
        for (int candidate : {j + step, j - step}) {
          if (candidate >= 1 && candidate <= K && children(r.row, 1, candidate) < 0.5) {
            target = candidate;
            break;
          }
        }
      }
      // No empty age is left, so the loop could not end. Stopping also avoids silently losing a
      // child.
      if (target == 0)
        fatal_stop({"starting_pop.dat, record " + std::to_string(r.row) + ": " +
                        format("%g", children(r.row, 1, j)) + " children aged " +
                        std::to_string(j - 1) + " (field " + std::to_string(37 + j) + ")",
                    "cannot be spread one to an age: no age from 0 to " + std::to_string(K - 1) +
                        " is left without a child"});
      children(r.row, 1, target) = 1;
      children(r.row, 1, j) -= 1;
    }
    // Disabled children are cut to one per age and do not move along with the children spread
    // above.
    if (disabled(r.row, 1, j) > 1.5) disabled(r.row, 1, j) = 1;
  }
}

void set_education(PopulationStore& s, int row, double level) {
  // The same level goes into all five stages. impute_study_status may later lower the first one
  // for a student.
  if (!s.education.present()) return;
  for (int stage = 1; stage <= 5; ++stage) s.education(row, stage) = level;
}

// Draws an education level from an ordered logit on age, sex, household size and school-leaving
// age. Records with field 28 set skip the draw and, where ed(2) is off, take level ed(1).
void impute_education_level(Job& job, const RecordFrame& r) {
  const JobOptions& o = job.options;
  const OptionRecord& ed = o.EducationOptions;
  const OptionRecord& sp = o.StartingPopulationOptions;
  PopulationStore& s = job.population;
  if (!(ed(10) > 0.5 && o.ModelOptions(62) > 0.5)) return;
  if (r.f(28) >= 0.5) {
    if (ed(2) < 0.5) set_education(s, r.row, ed(1));
    return;
  }
  // Start of the coefficient block for the age band and sex. Bands lie 22 elements apart, with the
  // second sex 11 further on. At age 45 the second sex gets 45 + 11 = 56, and its coefficients are
  // elements 57 to 66.
  int b = r.A < 30.5 ? 1 : r.A < 40.5 ? 23 : r.A < 50.5 ? 45 : r.A < 60.5 ? 67 : 89;
  if (r.f(6) >= 1.5) b += 11;
  auto c = [&](int k) { return sp(b + k); };
  double x = 0.0;
  if (job.innovations.adults_by_age(r.row, 1) > 1.5) x += c(1);
  if (r.f(17) > 0.5) x += c(2);
  const double leaving_age = r.f(4);
  int band = 10;
  for (int k = 3; k <= 9; ++k) {
    // One band for each year of leaving age: below 15.5 is band 3, 16 is band 4, and 21.5 or more
    // stays at band 10.
    if (leaving_age < 12.5 + k) {
      band = k;
      break;
    }
  }
  x += c(band);
  // Logistic probability of falling below cut point z. A larger x shifts weight to the higher
  // categories.
  auto F = [&](double z) { return 1 / (1 + std::exp(-(z - x))); };
  const double k1 = sp(112), k2 = sp(113), k3 = sp(114);
  // Differences between neighbouring cut points. They are non-negative only if k1 <= k2 <= k3.
  const std::array<double, 4> p{F(k1), F(k2) - F(k1), F(k3) - F(k2), 1 - F(k3)};
  std::array<double, 4> used{};
  int n = 0;
  double sum = 0.0;
  for (int k = 0; k < 4; ++k) {
    // Categories switched off are dropped and the rest move up, so a level is a position among
    // those in use. With p of 0.2, 0.3, 0.4 and 0.1 and the second off, a draw of 0.5 gives level
    // 2, which is the third category.
    if (ed(11 + k) > 0.5) {
      used[static_cast<std::size_t>(n++)] = p[static_cast<std::size_t>(k)];
      sum += p[static_cast<std::size_t>(k)];
    }
  }
  if (n < 4) {
    // Written as a negation so that a NaN sum stops here too. It also catches the case where no
    // category is switched on.
    if (!(sum > 0.0))
      fatal_stop({"error in evaluating probabilities for imputing education status",
                  "in reference cross-section",
                  "record " + std::to_string(r.row) +
                      ": the education categories switched on by "
                      "EducationOptions elements 11 to 14 have probability " +
                      format("%g", sum)});
    for (int k = 0; k < n; ++k) used[static_cast<std::size_t>(k)] /= sum;
  }
  double cumulative = 0.0;
  // impute_study_status reads this same draw again, so the education level and the study outcome
  // are not independent.
  const double u = job.innovations.labour_status_draws(r.row, 1);
  int level = 0;
  for (int k = 0; k < n; ++k) {
    cumulative += used[static_cast<std::size_t>(k)];
    // Keeps the first level whose cumulative probability passes u. The loop still runs to the end
    // because the total is checked below.
    if (level == 0 && cumulative > u) level = k + 1;
  }
  if (n == 0 || std::fabs(cumulative - 1) > 1e-5)
    fatal_stop({"error in evaluating probabilities for imputing education status",
                "in reference cross-section"});
  // Rounding can leave the total just below 1 and below u. The last category then applies.
  set_education(s, r.row, level == 0 ? n : level);
}

// The record's row of the cohort education counts.
int birth_cohort_of_counts(const Job& job, const RecordFrame& r) {
  const OptionRecord& sf = job.options.SimulationFrameOptions;
  // One row per birth year, with earlier and later births gathered in the end rows. With sf(11) =
  // 1940 and sf(10) = 1980, birth in 1960 gives row 21 and birth in 1930 gives row 1.
  const int cohort = nint(1 + std::min(sf(10), std::max(sf(11), sf(3) - r.A)) - sf(11));
  if (cohort < 1 || cohort > job.cohort_education_counts.extent(1))
    internal_error("birth cohort " + std::to_string(cohort) + " outside the cohort counts");
  return cohort;
}

// The record's copies join the counts of its birth cohort, by whether it
// has been in tertiary education; the counts are shared by all the rows.
void count_cohort_education(Job& job, const RecordFrame& r, const StartingRecordWork& work) {
  if (!(job.options.SimulationFrameOptions(91) > 0.5)) return;
  // Adds the number of copies rather than 1, so a record weighs as much as the people it stands
  // for. Column 2 holds those with field 28 set.
  job.cohort_education_counts(birth_cohort_of_counts(job, r), r.f(28) >= 0.5 ? 2 : 1) += work.copies;
}

// Decides whether the adult still studies, until what age and on which of two tracks. It starts
// from the stored education and overwrites parts of it, so it must follow impute_education_level.
void impute_study_status(Job& job, const RecordFrame& r) {
  const JobOptions& o = job.options;
  const OptionRecord& sf = o.SimulationFrameOptions;
  const OptionRecord& ed = o.EducationOptions;
  PopulationStore& s = job.population;
  Innovations& in = job.innovations;
  if (!(sf(91) > 0.5)) return;
  birth_cohort_of_counts(job, r);  // its copies are counted in row order, after the imputation
  const bool tertiary = r.f(28) >= 0.5;
  auto set_student = [&](double v) {
    if (s.student.present()) s.student(r.row, r.R) = v;
  };
  if (tertiary) {
    if (r.A_int >= nint(ed(104))) {
      set_education(s, r.row, ed(1));
      set_student(0);
    } else {
      // 990 marks the end of study as open. It passes the test on 985 further down, so a tertiary
      // record below age ed(104) goes on to the draw, which replaces these values.
      in.education_age_bound_1(r.row) = 990;
      in.education_age_bound_2(r.row) = 990;
      if (s.education.present()) {
        // A student counts as one level below ed(1) in the first stage, but not below 1, and
        // reaches ed(1) from the second stage on.
        s.education(r.row, 1) = std::max(1.0, ed(1) - 1);
        for (int stage = 2; stage <= 5; ++stage) s.education(r.row, stage) = ed(1);
      }
      set_student(1);
    }
  }
  // Rows whose first bound is 985 or less already have a settled end of study and are left alone.
  if (!(in.education_age_bound_1(r.row) > 985)) return;
  if (s.education.present()) s.education(r.row, 1) = std::max(1.0, ed(1) - 1);
  auto study_until = [&](double end_age, double kind) {
    in.education_age_bound_1(r.row) = end_age;
    // A second bound of 998 or more is kept, while a smaller one, including the 990 set above,
    // follows the first.
    if (in.education_age_bound_2(r.row) < 998) in.education_age_bound_2(r.row) = end_age;
    set_student(kind);
  };
  if (r.A_int < nint(ed(104))) {
    // Below the first end age, ed(103) is the chance of finishing at that age as student kind 1.
    // The others study until ed(105) as kind 2.
    if (ed(103) > in.labour_status_draws(r.row, 1)) {
      study_until(ed(104), 1);
    } else {
      study_until(ed(105), 2);
    }
  } else if (r.A_int < nint(ed(105))) {
    // Past the first end age only the longer track can still be running, so no draw is needed.
    study_until(ed(105), 2);
  } else {
    in.education_age_bound_1(r.row) = 0;
    set_student(0);
  }
}

// Draws carer status from a logit on age, education, household and health. Children must already
// be spread one to an age, and health states imputed.
void impute_carer(Job& job, const RecordFrame& r) {
  const OptionRecord& H = job.options.HealthOptions;
  PopulationStore& s = job.population;
  Innovations& in = job.innovations;
  const int K = nint(job.options.DemographicOptions(6) + 1);
  // Children aged 0-4, 5-10 and 11-17, as far as the record holds child ages.
  double c1 = 0, c2 = 0, c3 = 0, disabled = 0;
  for (int j = 1; j <= K; ++j) {
    const double n = in.children_by_age(r.row, 1, j);
    if (j <= 5) {
      c1 += n;
    } else if (j <= 11) {
      c2 += n;
    } else if (j <= 18) {
      c3 += n;
    }
    // Counts every age column up to K, whereas the three child counts stop at age 17. Only whether
    // there is a disabled child enters the equation.
    disabled += in.disabled_children_by_age(r.row, 1, j);
  }
  const double d = disabled > 0.5 ? 1 : 0;
  const int h = nint(in.health_state_by_age(r.row, 1));
  const int hp = nint(r.f(37));
  int eligible = h <= nint(H(25)) ? 1 : 0;
  // A partner's state counts only in a couple. One adult within the limit is enough for the
  // household to be eligible.
  if (r.couple && hp <= nint(H(25))) ++eligible;
  // Leaves before the draw is touched, so an ineligible household keeps its random number
  // unchanged.
  if (eligible < 1) return;
  const double poor_health = (h >= nint(H(28)) || (r.couple && hp >= nint(H(28)))) ? 1 : 0;
  const double A = r.A;
  const double z = H(42) + H(31) * A + H(32) * A * A + H(33) * A * A * A + H(34) * r.f(28) +
                   H(35) * (in.adults_by_age(r.row, 1) - 1) + H(37) * c1 + H(38) * c2 + H(39) * c3 +
                   H(40) * d + H(41) * poor_health;
  const double p = 1 / (1 + std::exp(-z));
  // A reference, because the draw is rescaled below and later readers of this column get the
  // rescaled value.
  double& u = in.health_draws(r.row, r.a);
  if (p > u) {
    in.carer_status_by_age(r.row, 1) = 1;
    if (s.carer.present()) s.carer(r.row, r.R) = 1;
    // Given the outcome, the rescaled draw is again uniform on 0 to 1 and can be reused. With p =
    // 0.25, a draw of 0.1 becomes 0.4 here, and one of 0.7 becomes 0.6 in the other branch.
    u = u / p;
  } else {
    u = (u - p) / (1 - p);
  }
}

// Earnings drawn from a selection-corrected log-wage equation for an adult
// without observed earnings: mean `mean`, participation index `index`.
double drawn_earnings(const Job& job, const RecordFrame& r, double mean, double index,
                      bool first_sex, double normal_draw) {
  const OptionRecord& sf = job.options.SimulationFrameOptions;
  double Phi = compute_normal_cdf(index, 0.0, 1.0);
  double phi = 0.39894226346360545 * std::exp(-index * index / 2);
  if (Phi + 1e-8 > 1) {
    if (phi > 1e-7) fatal_stop({"problem in evaluation of pdf and cdf"});
    Phi = 0.5;
    phi = 0.0;
  }
  const bool older = r.A > nint(sf(18));
  // Start of the parameter group by sex and age: sigma first, then the covariance rho.
  const int first = first_sex ? (older ? 29 : 26) : (older ? 23 : 20);
  const double sigma = sf(first), rho = sf(first + 1);
  // A negative difference would put a NaN into earnings through the square root below. Equality is
  // allowed and simply leaves no random part.
  if (sigma * sigma < rho * rho)
    fatal_stop({"the log-wage standard deviation " + format("%g", sigma) +
                    " (SimulationFrameOptions element " + std::to_string(first) + ")",
                "is smaller than its selection covariance " + format("%g", rho) + " (element " +
                    std::to_string(first + 1) + "); earnings cannot be imputed"});
  // The selection term shifts the mean for someone without observed earnings, and the remaining
  // spread is what selection leaves unexplained. With sigma = 0.5 and rho = 0.3 that spread is
  // 0.4.
  return r.price_factor * std::exp(mean - phi / (1 - Phi) * rho +
                                   std::sqrt(sigma * sigma - rho * rho) * normal_draw);
}

// A wage-profile value of calendar year y from its two year columns.
double blended(double first_value, double second_value, int first_year, int second_year, int y) {
  // Outside the two years the nearer column holds unchanged.
  if (y < first_year) return first_value;
  if (y >= second_year) return second_value;
  // Reached only with first_year <= y < second_year, so the divisor is at least 1. With years 2000
  // and 2010, 2003 takes 0.7 of the first value and 0.3 of the second.
  const double w = static_cast<double>(y - first_year) / (second_year - first_year);
  return (1 - w) * first_value + w * second_value;
}

double profile_at(const Array3<double>& table, int age_idx, int group, int first_year,
                  int last_year, int year, const char* name) {
  // All three dimensions are tested before reading, since the group comes from imputed or recorded
  // data and the blend needs two year columns.
  if (age_idx < 1 || age_idx > table.extent(1) || group < 1 || group > table.extent(2) ||
      table.extent(3) < 2)
    fatal_stop({std::string("no ") + name + " for age index " + std::to_string(age_idx) +
                    " and group " + std::to_string(group),
                "when imputing the earnings of the starting population"});
  return blended(table(age_idx, group, 1), table(age_idx, group, 2), first_year, last_year, year);
}

struct EarningsFactors {
  // Factors between index units and actual earnings. A factor left at 1 has no effect.
  // impute_potential_earnings divides by them and impute_contribution_state multiplies them back
  // in.
  double index = 1, education = 1, health = 1;
};

// Picks the earnings index and wage profiles for the record's age and year. It reads the imputed
// education and health state, so both steps must come first.
EarningsFactors earnings_factors(const Job& job, const RecordFrame& r) {
  const JobOptions& o = job.options;
  const JobSettings& js = job.settings;
  const PopulationStore& s = job.population;
  EarningsFactors factors;
  int series = 7;  // wage index of all employees
  int e2 = 1;
  if (o.ModelOptions(62) > 0.5) {
    // Uses the second stage, because the first may be lowered for someone still studying.
    e2 = s.education.present() ? nint(s.education(r.row, 2)) : 1;
    const bool graduate = e2 >= nint(o.EducationOptions(1)) && o.EducationOptions(2) >= 0.5;
    series = graduate ? 9 : 8;
  }
  const Vec1<double>& index = job.derived.MacroYearSeries(series);
  const long long yi = static_cast<long long>(r.year) - job.derived.first_series_year + 1;
  if (yi < 1 || yi > index.size())
    fatal_stop({"no earnings index for year " + std::to_string(r.year),
                "when imputing the earnings of the starting population"});
  factors.index = index(yi);
  const int age_idx = r.A_int - nint(o.ModelOptions(6)) + 1;
  if (series == 8 && o.EducationOptions(10) > 0.5)
    factors.education =
        profile_at(job.derived.NonGraduateWageProfile, age_idx, e2, js.ng2_first_column,
                   js.ng2_last_column, r.year, "non-graduate wage profile");
  const OptionRecord& ho = o.HealthOptions;
  // The health profile applies above age ho(7), or at every age when ho(3) is on.
  if (o.ModelOptions(45) > 0.5 && (r.A_int > nint(ho(7)) || ho(3) > 0.5)) {
    const Array3<double>& table = job.derived.HealthWageProfile;
    const int h = nint(job.innovations.health_state_by_age(r.row, 1));
    factors.health = profile_at(table, age_idx, h, js.hl3_first_column, js.hl3_last_column, r.year,
                                "health wage profile");
    // In a couple the profiles of both adults are multiplied together.
    if (r.couple)
      factors.health *= profile_at(table, age_idx, nint(r.f(37)), js.hl3_first_column,
                                   js.hl3_last_column, r.year, "health wage profile");
  }
  // The caller divides by all three factors, so a zero would give infinite or undefined earnings.
  if (!(factors.index != 0 && factors.education != 0 && factors.health != 0))
    fatal_stop({"an earnings index or wage profile of year " + std::to_string(r.year) + " at age " +
                    std::to_string(r.A_int) + " is zero,",
                "so the earnings of the starting population cannot be put in index units"});
  return factors;
}

double bounded_earnings(const Job& job, double value) {
  const OptionRecord& spo = job.options.StatePensionOptions;
  // If the limits were to cross, the upper one, spo(8), would win.
  return std::min(spo(8), std::max(spo(7), value));
}

EarningsFactors impute_potential_earnings(Job& job, const RecordFrame& r) {
  PopulationStore& s = job.population;
  const Innovations& in = job.innovations;
  // Observed annual earnings above 0.01 are used directly. Otherwise fields 11 and 12 supply the
  // mean and participation index for a draw.
  const double own = r.f(10) * r.price_factor;
  double humcap = own > 0.01 ? own
                             : drawn_earnings(job, r, r.f(11), r.f(12), r.first_sex,
                                              in.wage_shocks(r.row, r.a));
  if (job.innovations.adults_by_age(r.row, 1) > 1.5) {
    const double partner = r.f(13) * r.price_factor;
    // The partner's draw uses the wage parameters of the other sex and a separate set of shocks.
    humcap += partner > 0.01 ? partner
                             : drawn_earnings(job, r, r.f(14), r.f(15), !r.first_sex,
                                              in.second_wage_shocks(r.row, r.a));
  }
  const EarningsFactors factors = earnings_factors(job, r);
  // Household earnings in weekly index units. An annual 31200 with an index of 1.2 and other
  // factors of 1 gives 600 a week, stored as 500 if within the limits.
  s.humcap(r.row, r.R) =
      bounded_earnings(job, humcap / factors.education / factors.health / factors.index / 52);
  return factors;
}

int contribution_state(double v) {
  // Rounds to the nearest state and holds the result within 1 to 5, so the lookup at 86 + state
  // stays inside its five elements.
  return v < 1.5 ? 1 : v < 2.5 ? 2 : v < 3.5 ? 3 : v < 4.5 ? 4 : 5;
}

// Settles the contribution state and the matching rate in dppart. A state loaded with the data is
// kept and only looked up; otherwise one is drawn by earnings band.
void impute_contribution_state(Job& job, const RecordFrame& r, const EarningsFactors& factors) {
  const JobOptions& o = job.options;
  const OptionRecord& po = o.PensionOptions;
  const OptionRecord& eo = o.EmploymentOptions;
  PopulationStore& s = job.population;
  if (!(po(14) > 0.5) || !s.PPcr.present()) {
    // Without contribution states the rate of state 1 applies, since 87 is 86 + 1.
    if (s.dppart.present()) s.dppart(r.row, r.R) = po(87);
    return;
  }
  double& state = s.PPcr(r.row, r.R);
  if (state > 1e-5) {
    if (!s.dppart.present()) return;
    // A fractional state would be rounded to some category unnoticed, so anything more than 1e-5
    // from a whole number stops the run.
    if (std::fabs(state - std::round(state)) > 1e-5)
      fatal_stop({"problem with loaded occupational pension state",
                  "state must be an integer value",
                  "please check the input data and re-start simulation"});
    s.dppart(r.row, r.R) = po(86 + contribution_state(state));
    return;
  }
  double m = s.humcap(r.row, r.R);
  if (job.innovations.adults_by_age(r.row, 1) > 1.5) {
    const OptionRecord& w2 = o.WageEquation2Parameters;
    m *= w2(1) > 0.5 ? std::exp(w2(22) * o.ModelOptions(6) + w2(19)) : o.CouplesParameters(12);
    m = bounded_earnings(job, m);
  }
  double retired_share = 0.0;
  if (s.ret(r.row, r.R) > 0.5 && eo(8) > 0.5) {
    retired_share = retirement_wage_penalty(eo, r.A_int);
  }
  // Brings potential earnings back from index units to the level of the year, less the share lost
  // in retirement, so they can be compared with the band limits.
  const double y = factors.index * factors.health * factors.education * m * (1 - retired_share);
  // Each band has four probabilities starting here. State 5 has none of its own and takes what is
  // left.
  const int first = y <= po(64) ? 65 : y <= po(70) ? 71 : 77;
  const double u = job.innovations.pension_rate_category_draws(r.row, r.a);
  int drawn = 5;
  double cumulative = 0.0;
  for (int k = 0; k < 4; ++k) {
    // With probabilities 0.5, 0.2, 0.1 and 0.1, a draw of 0.75 gives state 3 and one above 0.9
    // falls through to 5.
    cumulative += po(first + k);
    if (u <= cumulative) {
      drawn = k + 1;
      break;
    }
  }
  state = drawn;
  if (s.dppart.present()) s.dppart(r.row, r.R) = po(86 + drawn);
}

void impute_defined_benefit_right(Job& job, const RecordFrame& r, const StartingRecordWork& work,
                                  const StartingRecordServices& services) {
  // Skipped rows use no random numbers, so changing this test also shifts the draws of the rows
  // after it. in_payment must be final by now.
  if (!(work.accrual_share > 0.05) || work.in_payment != 0) return;
  const JobOptions& o = job.options;
  PopulationStore& s = job.population;
  const int R = r.R;
  // An absent array or a switched-off option falls back to a neutral value: 0 for the two status
  // flags and 1 for the offers and education.
  const double semp = o.SelfEmploymentOptions(1) > 0.5 && s.semp.present() ? s.semp(r.row, R) : 0.0;
  const double pubsec =
      o.EmploymentOptions(7) > 0.5 && s.pubsec.present() ? s.pubsec(r.row, R) : 0.0;
  const double offer = s.wage_offer.present() ? s.wage_offer(r.row, R) : 1.0;
  const double offer2 = s.wage_offer2.present() ? s.wage_offer2(r.row, R) : 1.0;
  const int education =
      o.ModelOptions(62) > 0.5 && s.education.present() ? nint(s.education(r.row, 1)) : 1;
  double result = 0.0;
  simulate_unit_outcome_monte_carlo(job, r.A_int, semp, pubsec, offer, offer2,
                                    job.innovations.adults_by_age(r.row, 1), s.humcap(r.row, R),
                                    s.bcohort(r.row), education, result, services.monte_carlo);
  const double v = work.accrual_share * result;
  // The right is not yet in payment, so this is the same price that pension_price would give.
  const double unit_price = job.settings.pension_scale_value;
  if (o.ModelOptions(11) > 0.5 && s.OPpen.present()) {
    // Value and units rise together, so that at the unit price they still agree. The later
    // bounding step sees the increased amounts.
    s.OPpenb(r.row, R) += v;
    s.OPpen(r.row, R) += v / unit_price;
  } else if (o.ModelOptions(26) > 0.5 && s.PPpen.present()) {
    s.PPpenb(r.row, R) += v;
    s.PPpen(r.row, R) += v / unit_price;
  } else {
    s.w(r.row, R) += v;
  }
}

void bound_record_money_states(Job& job, const RecordFrame& r, StartingRecordWork& work) {
  const JobOptions& o = job.options;
  PopulationStore& s = job.population;
  const int row = r.row, R = r.R;
  const double adults = job.innovations.adults_by_age(row, 1);
  const MoneyStateLimits limits = money_state_limits(job, r.a, r.rule, adults, *r.lower, *r.upper);
  const Vec1<double>& upper = *r.upper;
  const double unbounded = s.w(row, R);
  // The floor is applied first and the upper bound second, so the bound wins if they conflict.
  s.w(row, R) = std::min(std::max(limits.resource_floor, unbounded), upper(1));
  // Signed change caused by bounding: positive where the floor lifted wealth, negative where the
  // cap cut it. Wealth of 1200 under a cap of 1000 gives -200.
  work.wealth_bounded = s.w(row, R) - unbounded;
  if (s.isa.present()) s.isa(row, R) = std::min(s.isa(row, R), upper(9));
  const bool working = r.A < o.ModelOptions(5) + 0.5;
  if (s.unempins.present())
    s.unempins(row, R) = working ? std::min(upper(10), s.unempins(row, R) / 52) : 0.0;
  if ((o.PensionOptions(21) > 0.5 || o.PensionOptions(22) > 0.5) && s.cp1.present()) {
    // A single adult may hold half the household limit.
    const double cap = adults > 1.5 ? o.StatePensionOptions(6) : 0.5 * o.StatePensionOptions(6);
    s.cp1(row, R) = std::min(s.cp1(row, R), cap);
  }
  const int m = job.settings.pension_state_mode;
  if (r.A > o.ModelOptions(5) + 0.5) {
    bound_retired_money_states(job, s, row, R, limits, true);
  } else {
    if ((m == 1 || m == 2) && s.cp2.present()) s.cp2(row, R) = std::min(upper(8), s.cp2(row, R));
    if (s.obw.present()) s.obw(row, R) = std::min(std::max(s.obw(row, R), 0.0), upper(7));
    bound_working_pensions(job, s, row, R, limits, false);
  }
  // Total wealth is formed last so that it contains the bounded amounts. A pension value counts
  // only if both its pot and its value array are present.
  s.w2(row, R) = s.w(row, R) + (s.OPpen.present() && s.OPpenb.present() ? s.OPpenb(row, R) : 0.0) +
                 (s.PPpen.present() && s.PPpenb.present() ? s.PPpenb(row, R) : 0.0);
}

}  // namespace

// Rows count from 1 and match elements of records and work, so work needs an entry for each row
// that steps visits. Age, household size and the annual balances must already be in the store and
// the draws.
void impute_starting_records(Job& job, std::span<const StartingRecord> records, double price_factor,
                             std::span<StartingRecordWork> work, const StartingRecordServices& services,
                             RowStepsInTurn& steps) {
  const JobOptions& o = job.options;
  PopulationStore& s = job.population;
  // Sized before the passes start, so parallel rows write to separate elements and the vector
  // never moves.
  std::vector<RecordFrame> frames(records.size());
  auto index = [](std::int64_t row) { return static_cast<std::size_t>(row - 1); };

  steps.parallel([&](int, std::int64_t row) {
    RecordFrame& r = frames[index(row)];
    StartingRecordWork& w = work[index(row)];
    r.record = &records[index(row)];
    r.row = static_cast<int>(row);
    r.R = s.reference_period;
    r.A = s.age(row, r.R);
    r.A_int = nint(r.A);
    r.a = nint(1 + r.A - o.ModelOptions(6));
    r.couple = r.f(5) >= 1.5;
    r.first_sex = r.f(6) < 1.5;
    r.price_factor = price_factor;
    impute_state_pensions(job, r, w, w.wealth);
    impute_health(job, r);
    impute_cohort_and_ages(job, r);
  });
  // In row order: the first query may set up the job's state grid.
  BoundsByAge bounds(job.settings.age_count);
  steps.in_order([&](std::int64_t row) { bounds.attach(frames[index(row)], services); });
  steps.parallel([&](int, std::int64_t row) {
    const RecordFrame& r = frames[index(row)];
    StartingRecordWork& w = work[index(row)];
    // Needs the pension ages from the first pass. The steps below use the bounds attached in
    // between.
    impute_retirement(job, r);
    if (o.ModelOptions(47) > 0.5 && s.isa.present())
      weekly_within_bound(s.isa, r.row, r.R, (*r.upper)(9), w.wealth);
    if (o.SelfEmploymentOptions(1) > 0.5 && o.SelfEmploymentOptions(3) > 0.5 && s.obw.present())
      weekly_within_bound(s.obw, r.row, r.R, (*r.upper)(7), w.wealth);
    impute_pension_receipt(job, r, w);
    // Wealth turns weekly here. Any step that adds an annual amount to w.wealth has to run before
    // this one.
    s.w(r.row, r.R) = w.wealth / 52;
    pots_from_values(job, s, r, w);
    // Must precede impute_carer, whose age groups count the children after they are spread.
    spread_children(job, r);
    impute_education_level(job, r);
    impute_study_status(job, r);
    impute_carer(job, r);
    // Runs after education, study and health are settled, and hands its factors on so that the
    // next step can undo the same scaling.
    const EarningsFactors factors = impute_potential_earnings(job, r);
    impute_contribution_state(job, r, factors);
  });
  // In row order: the counts are shared, and the Monte-Carlo draws of the
  // defined-benefit rights continue one stream from row to row.
  steps.in_order([&](std::int64_t row) {
    const RecordFrame& r = frames[index(row)];
    count_cohort_education(job, r, work[index(row)]);
    impute_defined_benefit_right(job, r, work[index(row)], services);
  });
  // Bounding waits until the defined-benefit rights are in, since those can push a balance over
  // its limit.
  steps.parallel([&](int, std::int64_t row) {
    bound_record_money_states(job, frames[index(row)], work[index(row)]);
  });
}

void check_starting_health_state(const Job& job, double state, int row, const std::string& file) {
  // The imputation lowers a state above 1 towards 1, never below it: a state
  // below one half is one of zero, and one above 1 needs its probability.
  if (state < 0.5)
    stop_at_health_state_zero({file + ", record " + std::to_string(row) + ": health state " + format("%g", state) +
                                   " (field 36); expected 1 or more",
                               "(a decimal comma, 1,5 for 1.5, splits a number in two and moves every field "
                               "after it)"});
  const int k = nint(state);
  // Testing the highest state is enough, because the imputation only moves down to lower elements.
  // State 3 needs HealthOptions to reach element 63.
  if (state > 1.5 && 60 + k > job.options.HealthOptions.length()) stop_without_reporting_probability(row, state);
}
