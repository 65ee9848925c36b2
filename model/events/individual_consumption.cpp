/*
 * Splits a unit's spending among its members in proportion to logistic weights. Ages are turned
 * into bands, which pick the coefficients, and employment and the income share shift the
 * exponents. The child groups are banded and counted first, because those counts enter every
 * member's exponent. The first adult's amount goes to cons_ind and the children's to
 * child_birth_periods; the partner's share only enlarges the divisor.
 */
#include "events/individual_consumption.h"

#include <array>
#include <cmath>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "events/child_groups.h"
#include "numerics/employment_hours.h"

namespace {

double sigma(double x) { return 1.0 / (1.0 + std::exp(-x)); }

// The weights of one unit live in ten places: the adults, then one per group.
constexpr int kWeightPlaces = 10;

}  // namespace

// Bands 1 to 6 for whole years of age: 8 falls in band 3, 16 and above in band 6. A negative age
// would land in band 1, so the caller stops on it beforehand.
int child_consumption_band(int d) {
  if (d <= 1) return 1;
  if (d <= 4) return 2;
  if (d <= 9) return 3;
  if (d <= 12) return 4;
  if (d <= 15) return 5;
  return 6;
}

// Continues the child numbering with bands 6 to 13, the top band starting at 74.5. Age 30 passes
// 17.5 and 24.5 and gets band 8, which reads C(11) for a single and C(53) for a couple.
int adult_consumption_band(double age) {
  const double tops[] = {17.5, 24.5, 34.5, 44.5, 54.5, 64.5, 74.5};
  int band = 6;
  for (double top : tops) {
    if (age < top) return band;
    ++band;
  }
  return 13;
}

void compute_individual_consumption(Job& job, std::int32_t row, std::int32_t h, std::int32_t g,
                                    std::int32_t adult_age, std::int32_t age_limit,
                                    std::int32_t education) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  const OptionRecord& C = o.ConsumptionOptions;
  if (!p.cons_ind.present()) return;
  const double x = p.cons(row, g) + p.comexcc(row, g) + p.comexhl(row, g) + p.comexhs(row, g) +
                   p.comexot(row, g);
  const bool couple = p.na(row, h) >= 1.5;
  // A single without children takes everything and returns before the age check. Composition and
  // age are read at h, money and employment at g.
  if (p.na(row, h) < 1.5 && p.nk(row, h) < 0.5) {
    p.cons_ind(row, g) = x;
    return;
  }
  if (p.age(row, h) < 0.5) fatal_stop({"problem evaluating individual specific consumption"});
  const int b = adult_consumption_band(p.age(row, h));
  const double e = o.EducationOptions(2) > 0.5 && o.ModelOptions(62) > 0.5 &&
                           education == nint(o.EducationOptions(1))
                       ? 1.0
                       : 0.0;
  // Without spending the income share has no meaning; every amount is 0 then.
  const double y = x != 0.0 ? (p.labinc(row, g) + p.peninc(row, g)) / x : 0.0;
  EmploymentHoursAndShares hours;
  compute_employment_hours_and_shares(job, adult_age, age_limit, p.emp1(row, g), p.emp2(row, g),
                                      p.na(row, h), hours);
  const double F1 = hours.full_time1, P1 = hours.part_time1;
  const double F2 = hours.full_time2, P2 = hours.part_time2;

  const int G = p.nk_all.present() ? child_group_count_of(job) : 0;
  const int adults = couple ? 2 : 1;
  // A couple leaves room for 8 groups and a single for 9. Checking here keeps the group indices
  // below inside the fixed arrays and the store.
  if (G > kWeightPlaces - adults || G > p.nk_all.extent(3))
    fatal_stop({"individual consumption holds " + std::to_string(kWeightPlaces - adults) +
                " child groups for a unit of " + std::to_string(adults) +
                " adults; DemographicOptions element 7 asks for " + std::to_string(G) +
                " (the population store holds " + std::to_string(p.nk_all.extent(3)) + ")"});
  std::array<int, kWeightPlaces> age_of{}, band_of{};
  std::array<double, 7> n{};  // children by band 1..6
  for (int k = 1; k <= G; ++k) {
    // The later loops repeat this test, so they use an age or band only where this one has set it.
    if (!(p.nk_all(row, h, k) > 0.5)) continue;
    age_of[k] = adult_age - child_reference_age(job, k);
    if (age_of[k] < 0)
      fatal_stop(
          {"problem evaluating child age when computing", "individual specific consumption"});
    band_of[k] = child_consumption_band(age_of[k]);
    n[band_of[k]] += p.nk_all(row, h, k);
  }

  // Y is the part of the exponent common to all children. The two bases select the single or the
  // couple block of child coefficients.
  double X_adult = 0.0, X_partner = 0.0, Y = 0.0;
  const int child_base = couple ? 45 : 3, child_own = couple ? 79 : 37;
  if (!couple) {
    X_adult = C(b + 3) + C(17) + e * C(19) + y * C(20) + F1 * C(21) + P1 * C(22);
    for (int j = 1; j <= 6; ++j) X_adult += n[j] * C(26 + j);
    Y = C(17) + e * C(34) + y * C(35) + F1 * C(36) + P1 * C(37);
    for (int j = 1; j <= 6; ++j) Y += n[j] * C(37 + j);
  } else {
    double common = C(b + 45) + C(59) + e * C(61) + y * C(62) + (p.nk(row, h) > 0.5 ? C(68) : 0.0);
    for (int j = 1; j <= 6; ++j) common += n[j] * C(68 + j);
    X_adult = common + F1 * C(63) + P1 * C(64) + C(65) + F2 * C(66) + P2 * C(67);
    // The partner's exponent swaps the two adults' hours, and C(65) enters the first adult's
    // alone.
    X_partner = common + F2 * C(63) + P2 * C(64) + F1 * C(66) + P1 * C(67);
    Y = C(59) + e * C(76) + y * C(77) + (F1 + F2) * C(78) + (P1 + P2) * C(79);
    for (int j = 1; j <= 6; ++j) Y += n[j] * C(79 + j);
  }
  std::array<double, kWeightPlaces + 1> weight{};
  weight[1] = sigma(X_adult);
  double S = weight[1];
  if (couple) S += sigma(X_partner);
  for (int k = 1; k <= G; ++k) {
    if (!(p.nk_all(row, h, k) > 0.5)) continue;
    const int j = band_of[k];
    // n includes the child itself, so Y counts its band once too often and the last term takes
    // that back: two children in band 3 leave one sibling's effect.
    weight[static_cast<std::size_t>(adults + k)] = sigma(C(j + child_base) + Y - C(j + child_own));
    // One weight stands for each child of the group, so the sum takes it times the count.
    S += weight[static_cast<std::size_t>(adults + k)] * p.nk_all(row, h, k);
  }
  // Dividing by S makes the members' amounts add up to x: weights 0.5 for a single and 0.25 for
  // one child split 300 into 200 and 100.
  p.cons_ind(row, g) = x * weight[1] / S;

  if (!p.child_birth_periods.present()) return;
  const int slots = static_cast<int>(p.child_birth_periods.extent(2));
  const int last_slot = std::min(nint(o.DemographicOptions(6) + 1.0), slots);
  for (int k = 1; k <= G; ++k) {
    if (!(p.nk_all(row, h, k) > 0.5)) continue;
    const int slot = age_of[k] + 1;
    // A group past the last slot has no amount stored, though its weight stays in S.
    if (slot > last_slot) continue;
    const int before = child_places_before(job, k), cap = child_places_of(job, k);
    const double amount = x * weight[static_cast<std::size_t>(adults + k)] / S;
    // Children of a group get equal amounts in consecutive places: age 8, a count of 2 and 3
    // places before fill slot 9, places 4 and 5.
    for (int m = 1; m <= cap && m <= nint(p.nk_all(row, h, k)); ++m) {
      if (before + m > p.child_birth_periods.extent(3)) break;
      p.child_birth_periods(row, slot, before + m) = amount;
    }
  }
}
