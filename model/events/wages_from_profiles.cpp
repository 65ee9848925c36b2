/*
 * Computes the next year's wage level from the job's profile tables and returns it without writing
 * to the job. Three cases are tried in order: leaving study draws an entry wage, an unchanged
 * sector carries the present level forward, and a sector change draws afresh from the new sector's
 * level and variance. The small helpers turn education class, family status and sector into table
 * member numbers, so they must stay in step with the members' order.
 */
#include "events/wages_from_profiles.h"

#include <algorithm>
#include <cmath>

#include "core/nint.h"
#include "events/event_table_reads.h"
#include "parameters/wage_rules.h"

namespace {

enum class EducationClass { kAll = 0, kNonGraduate = 1, kGraduate = 2 };

// The split needs ModelOptions(62) on; with it on but EducationOptions(2) below 0.5, everyone is a
// non-graduate.
EducationClass education_class(const JobOptions& o, int level) {
  if (o.ModelOptions(62) < 0.5) return EducationClass::kAll;
  if (level >= nint(o.EducationOptions(1)) && o.EducationOptions(2) >= 0.5)
    return EducationClass::kGraduate;
  return EducationClass::kNonGraduate;
}

bool single_household(const JobOptions& o, double adults) {
  return adults < 1.5 || o.ModelOptions(18) < 0.1;
}

// WageFactorProfiles of employees: 1 single, 2 couple, 3 and 4 non-graduates,
// 5 and 6 graduates; 7-12 public employees in the same order.
int factor_member(bool public_sector, bool single, EducationClass cls) {
  const int by_class = cls == EducationClass::kAll           ? 1
                       : cls == EducationClass::kNonGraduate ? 3
                                                             : 5;
  return by_class + (single ? 0 : 1) + (public_sector ? 6 : 0);
}

// Level member of the (level, variance) pair of an employee group: pairs in the
// order singles, single graduates, single non-graduates, couples, couple
// graduates, couple non-graduates.
int level_member(bool single, EducationClass cls) {
  // Couple non-graduates are pair 3 + 3 = 6, so their level is member 2 * 6 - 1 = 11 and their
  // variance member 12.
  const int pair = cls == EducationClass::kAll ? 1 : cls == EducationClass::kGraduate ? 2 : 3;
  return 2 * (pair + (single ? 0 : 3)) - 1;
}

}  // namespace

double compute_wage_from_profiles(const Job& job, const WageProfileCase& c) {
  const JobOptions& o = job.options;
  const DerivedParameters& d = job.derived;
  const int i = c.age - nint(o.ModelOptions(6)) + 1;
  const int j = c.calendar_year - d.first_series_year + 1;
  // At AnalysisOptions(24) = 1 the draw drops out of the entry and sector-change wages, leaving
  // exp(mean).
  const double shrink = 1.0 - o.AnalysisOptions(24);

  if (c.student > 0.5 && c.student_next < 0.5) {
    const int member =
        entry_wage_table(c.stage_ends_now != 0, c.student > 1.5, c.adults_next >= 1.5);
    const Array2<double>& T = d.YearWageFactors(member);
    const double mean = table_at(T, "YearWageFactors", j + 1, 1);
    const double variance = table_at(T, "YearWageFactors", j + 1, 2);
    return std::exp(mean) * std::exp(std::sqrt(variance) * shrink * c.draw);
  }

  const EducationClass cls = education_class(o, c.education_level);
  if (nint(c.self_employed) == nint(c.self_employed_next) &&
      nint(c.public_sector) == nint(c.public_sector_next)) {
    const bool single = single_household(o, c.adults);
    const OptionRecord& P = single ? o.SinglesParameters : o.CouplesParameters;
    const Array2<double>* f;
    double sigma;
    if (nint(c.self_employed) != 0) {
      f = &d.WageFactorProfiles(single ? 13 : 14);
      sigma = o.SelfEmploymentOptions(single ? 18 : 19);
    } else {
      const bool public_sector = o.EmploymentOptions(7) >= 0.5 && c.public_sector >= 0.5;
      f = &d.WageFactorProfiles(factor_member(public_sector, single, cls));
      sigma = cls == EducationClass::kGraduate ? P(2) : P(3);
    }
    const Vec1<double>& schedule = single ? o.schedules.column1 : o.schedules.column2;
    const double rho = P(1);
    // Keeps the share rho of the log deviation from this year's profile: with rho = 0.5, log
    // humcap 2.4 and a profile of 2.0 now and 2.1 next year, z = 1.2 + 2.1 - 1.0 = 2.3 before the
    // employment term.
    const double z = rho * std::log(std::max(c.humcap, 1e-6)) +
                     table_at(*f, "WageFactorProfiles", i + 1, j + 1) -
                     rho * table_at(*f, "WageFactorProfiles", i, j) +
                     table_at(schedule, "AgeSchedules", i) * c.employment;
    double w = std::exp(z);
    // The profile was chosen by this year's adults, so a change of family status is converted
    // here; multiplying on joining and dividing on parting cancel out.
    if (o.ModelOptions(18) > 0.1) {
      if (c.adults < 1.5 && c.adults_next > 1.5)
        w *= o.CouplesParameters(6);
      else if (c.adults > 1.5 && c.adults_next < 1.5)
        w /= o.CouplesParameters(6);
    }
    return w * std::exp(sigma * c.draw);
  }

  // Uses next year's adults, so the table already fits the new family status and no couple factor
  // is applied.
  const bool single = single_household(o, c.adults_next);
  const Array2<double>* mean;
  const Array2<double>* variance;
  const char* name;
  if (nint(c.self_employed_next) == 1) {
    mean = &d.SelfEmployedWageProfiles(single ? 1 : 3);
    variance = &d.SelfEmployedWageProfiles(single ? 2 : 4);
    name = "SelfEmployedWageProfiles";
  } else {
    const auto& family =
        nint(c.public_sector_next) == 1 ? d.PublicEmployeeWageProfiles : d.EmployeeWageProfiles;
    const int member = level_member(single, cls);
    mean = &family(member);
    variance = &family(member + 1);
    name = nint(c.public_sector_next) == 1 ? "PublicEmployeeWageProfiles" : "EmployeeWageProfiles";
  }
  return std::exp(table_at(*mean, name, i + 1, j + 1)) *
         std::exp(std::sqrt(table_at(*variance, name, i + 1, j + 1)) * shrink * c.draw);
}
