/*
 * Moves saved blocks into the store, including those whose own array the present job does not
 * hold. A block is copied or added element by element, after a check that it fits; fold_receiver
 * and route_pension_family_file pick the array that takes values with no home of their own.
 * convert_pension_file goes further and turns cp1 or cp2 amounts into pension and wealth values.
 * Copying overwrites while the other paths add, so a copy into an array has to come before
 * anything is added to it.
 */
#include "population/saved_population_folds.h"

#include <algorithm>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"
#include "numerics/age_year_pension_ages.h"

void check_saved_block_fits(const SavedBlock& b, const StoreArray2& target,
                            std::string_view variable) {
  // The target may be larger than the saved part, and elements outside that part are not touched
  // by the copy or the add.
  if (b.used_rows <= target.extent(1) && b.used_years <= target.extent(2)) return;
  fatal_stop({format("the saved %.*s of %lld rows and %lld years does not fit the population in "
                     "memory (%lld rows, %lld years)",
                     static_cast<int>(variable.size()), variable.data(),
                     static_cast<long long>(b.used_rows), static_cast<long long>(b.used_years),
                     static_cast<long long>(target.extent(1)),
                     static_cast<long long>(target.extent(2))),
              "expected a population in memory with room for the saved rows and years"});
}

namespace {

// x to the integer power n by repeated multiplication; a negative power divides.
double integer_power(double x, int n) {
  // The sign of n is applied at the end: n = 0 gives 1, and 1.05 to the power -2 gives 1 / 1.1025,
  // about 0.907.
  double r = 1.0;
  for (int k = 0; k < std::abs(n); ++k) r *= x;
  return n < 0 ? 1.0 / r : r;
}

// `item` is the variable name without its two-letter prefix, which lets the same item be looked up
// in either family.
StoreArray2& family_member(PopulationStore& s, bool occupational, std::string_view item) {
  if (item == "cont") return occupational ? s.OPcont : s.PPcont;
  if (item == "pen") return occupational ? s.OPpen : s.PPpen;
  if (item == "penb") return occupational ? s.OPpenb : s.PPpenb;
  internal_error("no pension-family array named " + std::string(item));
}

}  // namespace

void copy_saved_block(const SavedBlock& b, StoreArray2& target, std::string_view variable) {
  check_saved_block_fits(b, target, variable);
  // With no rows in use there may be no first element, so none may be addressed.
  if (b.used_rows <= 0) return;
  // Years lie b.rows apart in the saved block, though only b.used_rows of each are taken. With 5
  // rows of which 3 are used, year 2 starts at values[5] and fills rows 1 to 3 of the target.
  for (std::int64_t year = 1; year <= b.used_years; ++year)
    std::copy_n(&b.values[b.rows * (year - 1)], b.used_rows, &target(1, year));
}

// Adds to what the target already holds, so running it twice for one file counts that file twice.
void add_saved_block(const SavedBlock& b, StoreArray2& target, std::string_view variable) {
  check_saved_block_fits(b, target, variable);
  for (std::int64_t year = 1; year <= b.used_years; ++year) {
    const double* from = &b.values[b.rows * (year - 1)];
    for (std::int64_t row = 1; row <= b.used_rows; ++row) target(row, year) += from[row - 1];
  }
}

// Tells where a variable's values are added when they are folded into a total; null means that the
// variable has no such total.
StoreArray2* fold_receiver(PopulationStore& s, std::string_view variable) {
  for (std::string_view tax : {"alc_dy", "ful_dy", "ihr_dy", "isr_dy", "tbc_dy", "vat_rr", "vat_sr"})
    if (variable == tax) return &s.taxagg;
  for (std::string_view wealth : {"isa", "obw", "unempins"})
    if (variable == wealth) return &s.w;
  return nullptr;
}

// Picks the receiving array and whether values are added to it. It tries the file's own family,
// then the other family, then w. The name must have at least two characters, and any prefix other
// than "OP" is treated as the PP family.
PensionFileRoute route_pension_family_file(Job& job, std::string_view variable) {
  PopulationStore& s = job.population;
  const bool occupational = variable.substr(0, 2) == "OP";
  const std::string_view item = variable.substr(2);
  // A family is held when its pen array is allocated.
  const bool own_held = occupational ? s.OPpen.present() : s.PPpen.present();
  const bool other_allocated = occupational ? s.PPpen.present() : s.OPpen.present();
  if (own_held) {
    // With the other family absent, its files are added into this family's
    // arrays; adding this family's own files too keeps those values whichever
    // family's files come first (the arrays of a fresh store start at 0).
    return {&family_member(s, occupational, item), !other_allocated};
  }
  // The other family counts by its option, and must also be allocated to
  // receive anything.
  const double other_option = job.options.ModelOptions(occupational ? 26 : 11);
  // Here an OPcont file, for example, is added into PPcont when element 26 is on and PPpen is
  // allocated.
  if (other_option > 0.5 && other_allocated) return {&family_member(s, !occupational, item), true};
  // With no family to receive them, only the penb values go into w; cont and pen files get the
  // default route.
  if (item == "penb") return {&s.w, true};
  return {};
}

// Adds one converted file to the store. It reads age, na, ret and bcohort of the same rows, so
// these must be loaded first. When both families qualify, the OP arrays take everything.
void convert_pension_file(Job& job, const SavedBlock& b, bool is_cp1) {
  PopulationStore& s = job.population;
  const JobOptions& o = job.options;
  const OptionRecord& po = o.PensionOptions;
  const OptionRecord& mo = o.ModelOptions;
  const char* name = is_cp1 ? "cp1" : "cp2";
  StoreArray2* pen = nullptr;
  StoreArray2* penb = nullptr;
  if (mo(11) > 0.5 && s.OPpen.present()) {
    pen = &s.OPpen;
    penb = &s.OPpenb;
  } else if (mo(26) > 0.5 && s.PPpen.present()) {
    pen = &s.PPpen;
    penb = &s.PPpenb;
  }
  // Without a family, w stands in for the missing arrays, because it is then the array written to.
  // All checks come before the loop, so a block that does not fit changes nothing.
  for (const StoreArray2* a : {&s.age, &s.na, &s.ret, pen ? pen : &s.w, penb ? penb : &s.w})
    check_saved_block_fits(b, *a, name);

  const Array2<double>& value_factors = job.derived.AgeYearDemographicProfiles(2);
  const double default_factor = job.settings.pension_scale_value;
  const int first_series_year = job.derived.first_series_year;
  const double R1 = po(93), R2 = po(94), Q = po(95);
  const double before_rate = 1.0 + po(101), after_rate = 1.0 + po(102);

  for (std::int64_t year = 1; year <= b.used_years; ++year) {
    for (std::int64_t row = 1; row <= b.used_rows; ++row) {
      const double v = b(row, year);
      const double age = s.age(row, year);
      // Written as a negated condition so that a NaN age or value is skipped as well.
      if (!(age > 0.5 && v > 0.00001)) continue;
      // One-based index of the age: with element 6 at 20, age 20 gives 1 and age 23 gives 4.
      const int age_idx = nint(age - mo(6) + 1.0);
      std::int32_t a = 0, calendar_year = 0, n = 0, pension_age = 0;
      AgeYearOptionalOutputs outputs;
      outputs.years_since_model_base = &n;
      outputs.state_pension_age = &pension_age;
      derive_age_year_and_pension_ages(job, age_idx, s.bcohort(row), a, calendar_year, outputs);

      double amount = v;
      if (is_cp1) {
        // The years since the price base year, split at the pension age:
        // uprated at element 101 before it and at element 102 after it.
        int before, after;
        if (n >= 0) {
          // With n = 10, age 67 and pension age 65, the inner sum is 10 + 65 - 67 - 1 = 7, so 7
          // years are before and 3 after. At age 60 the sum is 14, capped to 10, and none are
          // after.
          before = std::min(n, std::max(0, n + pension_age - a - 1));
          after = n - before;
        } else {
          // The mirror case for negative n. With n = -4, age 62 and pension age 65 the sum is -2,
          // so both parts are -2, and integer_power divides by the rates.
          after = std::min(0, std::max(n, n + pension_age - a - 1));
          before = n - after;
        }
        const double u = integer_power(before_rate, before) * integer_power(after_rate, after);
        const double m = s.na(row, year);
        if (v <= Q) {
          // Up to Q the amount is a proportional share of R1, or of R2 once (m - 1) * R2 exceeds
          // R1. With R1 = 100 and R2 = 60, m = 2 keeps R1 (60 against 100) and m = 3 takes R2 (120
          // against 100).
          amount = ((m - 1.0) * R2 > R1 ? R2 : R1) * v / Q * u;
        } else if (m < 1.5) {
          amount = R1 * u;
        } else {
          // Above Q the multiple of R1 stops at 2 and the result is at least R2: with R1 = 100, v
          // = 1.2 Q gives 120 and v = 3 Q gives 200, both before uprating.
          amount = std::max(R2, std::min(2.0, v / Q) * R1) * u;
        }
      }

      double factor = default_factor;
      // Only rows with ret at 0.5 or more need a factor from the table, so only they can stop the
      // job for lack of one.
      if (!(s.ret(row, year) < 0.5)) {
        // One-based column of the year: a series starting in 2000 puts 2003 in column 4.
        const std::int64_t column = static_cast<std::int64_t>(calendar_year) - first_series_year + 1;
        if (age_idx < 1 || age_idx > value_factors.extent(1) || column < 1 ||
            column > value_factors.extent(2))
          fatal_stop({format("the saved %s of row %lld, year %lld (age %d in %d) has no pension "
                             "value factor:",
                             name, static_cast<long long>(row), static_cast<long long>(year), a,
                             calendar_year),
                      format("expected an age index from 1 to %lld and a year from %d to %lld of "
                             "the annuity factors",
                             static_cast<long long>(value_factors.extent(1)), first_series_year,
                             static_cast<long long>(first_series_year + value_factors.extent(2) -
                                                    1))});
        factor = value_factors(age_idx, column);
      }
      // The amount goes to pen as it is and its capital value to penb: 100 at a factor of 20 adds
      // 100 * 20 * 52 = 104000.
      if (pen) {
        (*pen)(row, year) += amount;
        (*penb)(row, year) += amount * factor * 52.0;
      } else {
        // Without a family, only the capital value is kept, as part of w.
        s.w(row, year) += amount * factor * 52.0;
      }
    }
  }
}
