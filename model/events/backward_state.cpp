/*
 * Rebuilds the state of one store row in column t from the state already held in column t + 1,
 * undoing a year of changes. Circumstances such as study, self-employment and family size are
 * compared between columns q and q + 1 to choose how human capital is carried back or redrawn.
 * Business wealth uses the human capital just found, so that step has to come first. Amounts from
 * closing or starting a business leave through the step record, not the store.
 */
#include "events/backward_state.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"

namespace {

enum class EducationClass { kAll = 0, kGraduate = 1, kNonGraduate = 2 };

// The level and variance tables of a wage profile pair: the employee and
// public-employee families hold singles then couples, each by class all,
// graduate, non-graduate; the self-employed family singles then couples.
struct ProfilePair {
  const Array2<double>* mean;
  const Array2<double>* variance;
};
// Tables alternate level and variance. A graduate in a couple gives k = 1 + 2 * (3 + 1) = 9, so
// the pair is tables 9 and 10 of 12.
ProfilePair employee_pair(const TableFamily<Array2<double>, 12>& f, bool couple, EducationClass c) {
  const int k = 1 + 2 * (3 * (couple ? 1 : 0) + static_cast<int>(c));
  return {&f(k), &f(k + 1)};
}
ProfilePair self_employed_pair(const TableFamily<Array2<double>, 4>& f, bool couple) {
  const int k = couple ? 3 : 1;
  return {&f(k), &f(k + 1)};
}

double profile_value(const Array2<double>& table, int g, int yi, int row) {
  if (g < 1 || g > table.extent(1) || yi < 1 || yi > table.extent(2))
    fatal_stop({"backward state of row " + std::to_string(row) +
                    " reads a wage profile at age index " + std::to_string(g) + " and year index " +
                    std::to_string(yi) + ", outside the profile (" +
                    std::to_string(table.extent(1)) + " x " + std::to_string(table.extent(2)) + ")",
                kContactSupport});
  return table(g, yi);
}

}  // namespace

// Returns what is left of M after two rates. N0 is free of charge, the part up to Z bears
// first_rate and the rest upper_rate. With M = 100, N0 = 10, Z = 50 and rates 0.1 and 0.2 the
// result is 10 + 36 + 40 = 86. A Z below N0 leaves the first band empty.
double closed_business_proceeds(double M, double N0, double Z, double first_rate,
                                double upper_rate) {
  if (N0 > M) return M;
  const double band_top = std::max(Z, N0);
  if (M <= band_top) return N0 + (M - N0) * (1.0 - first_rate);
  return N0 + (band_top - N0) * (1.0 - first_rate) + (M - band_top) * (1.0 - upper_rate);
}

// Column q supplies the circumstances and column t receives the result, and the two may differ.
// Column t + 1 must already be filled, so a caller working through several years goes from the
// latest to the earliest.
void load_bu_period_state(Job& job, std::int32_t row, std::int32_t q, std::int32_t t,
                          std::int32_t a, std::int32_t y, std::int32_t /*n*/,
                          UnitStepRecord& record, const StateBoundsRecord& bounds) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  const DerivedParameters& d = job.derived;
  if (row < 1 || row > p.age.extent(1) || q < 1 || q + 1 > p.age.extent(2) || t < 1 ||
      t + 1 > p.w.extent(2))
    fatal_stop({"backward state of row " + std::to_string(row) + " asked for period column " +
                    std::to_string(q) + " and target column " + std::to_string(t) +
                    ": both and the column after each must be held",
                kContactSupport});

  // Step 0.
  const double pub = p.pubsec.present() ? p.pubsec(row, q) : 0.0;
  // A table that is not held reads as 0, so the tests below see no study and no self-employment.
  const double se_now = p.semp.present() ? p.semp(row, q) : 0.0;
  const double se_next = p.semp.present() ? p.semp(row, q + 1) : 0.0;
  const double st_now = p.student.present() ? p.student(row, q) : 0.0;
  const double st_next = p.student.present() ? p.student(row, q + 1) : 0.0;
  double cap_OP = bounds(16), cap_PP = bounds(17);
  // The caps are scaled by half of na: a value of 1 halves them, a value of 2 leaves them whole.
  if (o.PensionOptions(17) > 0.5) {
    cap_OP *= 0.5 * p.na(row, q);
    cap_PP *= 0.5 * p.na(row, q);
  }
  const bool couple = !(p.na(row, q) < 1.5 || o.ModelOptions(18) < 0.1);
  int e = 1;
  if (o.ModelOptions(62) > 0.5 && p.education.present()) {
    e = nint(p.education(row, 1));
    // There is no early exit, so the last end age already passed decides. At an age equal to an
    // end age the earlier level still holds.
    for (int h = 1; h <= 4; ++h)
      if (a > nint(p.educndage(row, h))) e = nint(p.education(row, h + 1));
  }
  const int g = a - nint(o.ModelOptions(6)) + 1;
  const int yi = y - d.first_series_year + 1;
  const double dispersion = 1.0 - o.AnalysisOptions(24);
  auto shock = [&] {
    const Array2<double>& z = job.innovations.wage_shocks;
    if (row > z.extent(1) || g < 1 || g > z.extent(2))
      fatal_stop({"backward state of row " + std::to_string(row) +
                      " needs the wage shock of age index " + std::to_string(g) +
                      ", outside the innovations",
                  kContactSupport});
    return z(row, g);
  };
  // The tables are in logs: the wage is exp(mean) times exp(standard deviation x shock).
  // AnalysisOptions 24 at 1 makes dispersion 0 and leaves exp(mean). The shock depends on row and
  // age alone, so a repeated draw gives the same wage.
  auto draw_wage = [&](ProfilePair pair, double mean_shift) {
    const double mean = profile_value(*pair.mean, g, yi, row);
    const double variance = profile_value(*pair.variance, g, yi, row);
    return std::exp(mean + mean_shift) * std::exp(std::sqrt(variance) * dispersion * shock());
  };
  auto clamp_humcap = [&](double h) { return std::max(bounds(2), std::min(bounds(13), h)); };

  // Step 1: human capital.
  bool clamp_after = true;
  // On leaving study the value of column t + 1 is not used: a non-graduate employee wage is drawn
  // instead. This test comes before the one on self-employment and wins when both change.
  if (st_now > 0.5 && st_next < 0.5) {
    const ProfilePair pair =
        employee_pair(d.EmployeeWageProfiles, couple, EducationClass::kNonGraduate);
    p.humcap(row, t) = clamp_humcap(draw_wage(pair, o.EducationOptions(109)));
  } else if (nint(se_now) != nint(se_next)) {
    ProfilePair pair{};
    if (nint(se_now) != 0) {
      pair = self_employed_pair(d.SelfEmployedWageProfiles, couple);
    } else {
      const EducationClass c = o.ModelOptions(62) < 0.5 ? EducationClass::kAll
                               : (e >= nint(o.EducationOptions(1)) && o.EducationOptions(2) >= 0.5)
                                   ? EducationClass::kGraduate
                                   : EducationClass::kNonGraduate;
      pair = employee_pair(pub > 0.5 ? d.PublicEmployeeWageProfiles : d.EmployeeWageProfiles,
                           couple, c);
    }
    p.humcap(row, t) = clamp_humcap(draw_wage(pair, 0.0));
  } else if (a > nint(o.ModelOptions(5)) && job.settings.fresh_population_flag == 0) {
    const double rate = o.EconomyOptions(9);
    if (rate == -1.0)
      fatal_stop(
          {"EconomyOptions element 9 (backward deflation of human capital) is -1: a "
           "value other than -1 is expected"});
    // Undoes one year of growth at this rate: 102 at a rate of 0.02 goes back to 100.
    p.humcap(row, t) = p.humcap(row, t + 1) / (1.0 + rate);
    clamp_after = false;
  } else {
    const double factor = o.CouplesParameters(6);
    const bool to_single = p.na(row, q) > 1.5 && p.na(row, q + 1) < 1.5;
    const bool to_couple = p.na(row, q) < 1.5 && p.na(row, q + 1) > 1.5;
    if (to_couple && factor == 0.0)
      fatal_stop(
          {"CouplesParameters element 6 (human capital factor on entering a couple) is "
           "0: a nonzero value is expected"});
    // The factor applies forwards on entering a couple, so going back divides by it: with 0.8, a
    // value of 80 in the couple was 100 when single. Going back over a separation multiplies
    // instead.
    p.humcap(row, t) = to_single   ? p.humcap(row, t + 1) * factor
                       : to_couple ? p.humcap(row, t + 1) / factor
                                   : p.humcap(row, t + 1);
  }
  if (clamp_after && a <= nint(o.ModelOptions(5)))
    p.humcap(row, t) = std::min(bounds(13), std::max(bounds(2), p.humcap(row, t)));

  // Step 2: wealth net of the first inheritance received at this age.
  double inherited = 0.0;
  for (int k = 1; k <= 5; ++k)
    if (a == nint(p.inherit_age(row, k))) {
      inherited = p.inherit_val(row, k);
      break;
    }
  p.w(row, t) = std::min(bounds(12), std::max(bounds(1), p.w(row, t + 1) - inherited));

  // Step 3: balances carried back.
  if (p.isa.present()) p.isa(row, t) = std::min(bounds(20), p.isa(row, t + 1));
  if (p.OPpen.present()) p.OPpen(row, t) = std::min(cap_OP, p.OPpen(row, t + 1));
  if (p.PPpen.present()) p.PPpen(row, t) = std::min(cap_PP, p.PPpen(row, t + 1));
  for (StoreArray2* x : {&p.cp1, &p.cp2, &p.PPcr})
    if (x->present()) (*x)(row, t) = (*x)(row, t + 1);
  // This 0 stands unless the person is self-employed in both q and q + 1, the one case below that
  // writes obw.
  if (p.obw.present()) p.obw(row, t) = 0.0;

  // Step 4: business wealth.
  const OptionRecord& so = o.SelfEmploymentOptions;
  double M = 0.0, N = 0.0, L = 0.0;
  if (so(1) * so(3) > 0.5) {
    if (se_now > 0.5 && se_next < 0.5) {
      int k = 0;
      // Counts the unbroken run of self-employed columns ending at q, with q included, so k is at
      // least 1 here.
      for (int j = q; j >= 1 && p.semp(row, j) > 0.5; --j) ++k;
      if (yi < 1 || yi > d.FinancialYearTable.extent(1) || d.FinancialYearTable.extent(2) < 5)
        fatal_stop({"backward state of row " + std::to_string(row) +
                        " reads column 5 of the financial year table at year index " +
                        std::to_string(yi) + ", outside the table",
                    kContactSupport});
      const double X = d.FinancialYearTable(yi, 5);
      M = std::min(k * p.humcap(row, t) * so(6), bounds(40));
      // Element 13 is the rate of the lower band and element 12 that of the upper one, the reverse
      // of their numbering.
      N = closed_business_proceeds(M, so(11) / 52.0 * X, so(14) / 52.0 * X, so(13), so(12));
    } else if (se_now < 0.5 && se_next > 0.5) {
      if (p.obw.present()) L = p.obw(row, t + 1);
    } else if (se_now > 0.5 && se_next > 0.5) {
      // Takes off one year's addition, the same so(6) share of human capital that M above counts k
      // times. No lower bound is applied.
      if (p.obw.present()) p.obw(row, t) = p.obw(row, t + 1) - so(6) * p.humcap(row, t);
    }
  }

  // Step 5.
  p.cons(row, t) = p.cons(row, t + 1);

  // Step 6: employment. The health cap reads health state 1 where the state is
  // not held (health not modelled) or not set (0 at the ages before health
  // counts), as the backward step of the simulation does.
  if (o.SimulationFrameOptions(61) < 0.5) {
    const OptionRecord& ho = o.HealthOptions;
    const bool couple2 = p.na(row, q) > 1.5;
    double h = p.emp1(row, t + 1);
    if (couple2) p.emp2(row, t) = p.emp2(row, t + 1);
    if (ho(45) > 0.5) {
      int s = p.hlthstate.present() ? nint(p.hlthstate(row, q)) : 1;
      if (s < 1) s = 1;
      // State 1 reads element 15, state 2 element 16. The second adult is held to element 15
      // whatever the state.
      h = std::min(h, ho(14 + s));
      if (couple2) p.emp2(row, t) = std::min(p.emp2(row, t), ho(15));
    }
    // In a couple the care limit falls on emp2, for a single person on emp1. It adds to the health
    // cap, and the lower one counts.
    if (ho(5) > 0.5 && p.carer.present() && p.carer(row, q) > 0.5) {
      if (p.na(row, q) < 1.5)
        h = std::min(h, ho(26));
      else
        p.emp2(row, t) = std::min(p.emp2(row, t), ho(26));
    }
    p.emp1(row, t) = h;
  }

  // Step 7.
  if (p.ri.present()) p.ri(row, t) = p.ri(row, t + 1);
  if (p.PPcr.present()) p.PPcr(row, t) = p.PPcr(row, t + 1);
  if (p.isa.present() && p.isa_cont.present()) p.isa_cont(row, t) = p.isa_cont(row, t + 1);

  // Step 8.
  record(9) = M;
  record(10) = N;
  record(11) = L;
  record(12) = 0.0;
}
