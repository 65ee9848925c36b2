/*
 * Turns a unit's explanatory terms, decile and one uniform draw into employment codes, pension
 * take-up, pension participation and a consumption ratio. Each equation adds table rows into a
 * linear index, then maps it through the logistic function or, for consumption, a normal quantile
 * and an exponential. The draw is passed by reference through the discrete equations, which
 * rescale it in place, so the order of calls changes the results. Consumption takes it by value
 * and leaves it unchanged.
 */
#include "simulation/reduced_forms/reduced_form_equations.h"

#include <algorithm>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "numerics/normal_distribution.h"

namespace {

constexpr int kCoefficientRows = 99;
constexpr int kEquations = 8;
constexpr double kNarrowInterval = 1e-5;

// Rows of the coefficient table.
constexpr int kChildrenRow = 1;  // three child counts in rows 1-3
constexpr int kStudentRow = 4;
constexpr int kGraduateRow = 5;
constexpr int kPensionRow = 6;
// Distances -46 to 9 map to rows 38 to 93. Take-up also reads the next row, at most 94, so a
// distance of 10 would run into the cut points at 95.
constexpr int kAgeEffectBase = 84;  // + distance
constexpr int kLowestTakeUpRow = 69;
constexpr int kFirstCut = 95;  // cut points, or the constant
// The same row is the second cut point in the employment equations; only the consumption equations
// read it as a scale.
constexpr int kErrorScaleRow = 96;

}  // namespace

// Keeps a pointer to the table, not a copy, so the table must outlive this object. Tables larger
// than the minimum pass the check.
ReducedFormCoefficients::ReducedFormCoefficients(const Array3<double>& table, int layer)
    : table_(&table), layer_(layer) {
  if (table.extent(1) < kCoefficientRows || table.extent(2) < kEquations || layer < 1 ||
      layer > table.extent(3))
    fatal_stop({"the reduced-form coefficients of the financial parameters hold " +
                    std::to_string(table.extent(1)) + " rows, " + std::to_string(table.extent(2)) +
                    " equations and " + std::to_string(table.extent(3)) + " layers,",
                "expected 99 rows, 8 equations and the layer " + std::to_string(layer) +
                    " that SimulationFrameOptions element 50 selects"});
}

ReducedFormCoefficients reduced_form_coefficients(const Job& job) {
  return ReducedFormCoefficients(job.pension_contribution_data,
                                 nint(job.options.SimulationFrameOptions(50)));
}

double explanatory_sum(const ReducedFormCoefficients& B, int e, const ReducedFormTerms& x,
                       bool with_pension) {
  double m = 0.0;
  for (int k = 0; k < 3; ++k) m += B(kChildrenRow + k, e) * x.children[static_cast<std::size_t>(k)];
  m += B(kStudentRow, e) * x.student + B(kGraduateRow, e) * x.graduate;
  if (with_pension) m += B(kPensionRow, e) * x.pension_in_payment;
  return m;
}

double decile_effect(const ReducedFormCoefficients& B, int e, int distance, int decile) {
  // Each band holds ten rows: distance -10 with decile 3 reads row 19. A decile outside 1 to 10
  // would read a neighbouring band or another term.
  const int band = distance <= -18 ? 6 : (distance <= -6 ? 16 : 26);
  return B(band + decile, e);
}

double age_effect(const ReducedFormCoefficients& B, int e, int distance) {
  return B(kAgeEffectBase + distance, e);
}

void rescale_draw(double& u, double lo, double hi) {
  if (hi - lo > kNarrowInterval) u = (u - lo) / (hi - lo);
}

EmploymentCodes part_and_full_time_codes(const OptionRecord& eo, double f) {
  if (eo(22) < 0.5) return {1.0, 2.0};
  const double M = eo(23);
  if (M < 2.5) return {0.0, 1.0};
  if (M < 3.5) return {1.0, 2.0};
  // With M = 7, a is 2; a position f = 0.6 gives nint(1.2) = 1, hence part-time code 2 and
  // full-time code 5.
  const double a = (M - 3.0) / 2.0;
  const double part = nint(a * f) + 1.0;
  const double full = std::min(M, static_cast<double>(nint(a) + 2 + nint(a * f)));
  return {part, full};
}

EmploymentCodes reduced_form_employment(const ReducedFormCoefficients& B, const OptionRecord& eo,
                                        const ReducedFormTerms& x, int decile, bool first_offer,
                                        bool second_offer, double& u) {
  const int without_offer = (first_offer ? 0 : 1) + (second_offer ? 0 : 1);
  if (without_offer == 2) return {0.0, 0.0};
  const int e = without_offer == 1 ? kOneEarnerEmployment : kTwoEarnerEmployment;
  const double m = explanatory_sum(B, e, x) + decile_effect(B, e, x.distance, decile) +
                   age_effect(B, e, x.distance);
  const int cuts = without_offer == 1 ? 2 : 5;
  // Outcome k lies in [P(k-1), P(k)), with P(0) = 0 and P(cuts) + 1 = 1.
  std::array<double, 7> P{};
  // A larger m lowers every cut probability and so moves the unit towards more work. With one
  // offer, m = 0 and cuts 0 and 1, P is 0.5 and 0.731; u = 0.6 gives outcome 1 and is rescaled to
  // about 0.43.
  for (int k = 1; k <= cuts; ++k)
    P[static_cast<std::size_t>(k)] = logistic(B(kFirstCut + k - 1, e) - m);
  P[static_cast<std::size_t>(cuts + 1)] = 1.0;
  int outcome = 0;
  while (outcome < cuts && !(u < P[static_cast<std::size_t>(outcome + 1)])) ++outcome;
  rescale_draw(u, P[static_cast<std::size_t>(outcome)], P[static_cast<std::size_t>(outcome + 1)]);
  // The rescaled draw also serves as the position that picks the hours codes, so this must follow
  // the rescaling.
  const EmploymentCodes codes = part_and_full_time_codes(eo, u);
  if (without_offer == 1) {
    const double code = outcome == 0 ? 0.0 : (outcome == 1 ? codes.first : codes.second);
    return first_offer ? EmploymentCodes{code, 0.0} : EmploymentCodes{0.0, code};
  }
  // With two offers the second adult never works unless the first does.
  switch (outcome) {
    case 0:
      return {0.0, 0.0};
    case 1:
      return {codes.first, 0.0};
    case 2:
      return {codes.first, codes.first};
    case 3:
      return {codes.second, 0.0};
    case 4:
      return {codes.second, codes.first};
    default:
      return {codes.second, codes.second};
  }
}

bool reduced_form_take_up(const ReducedFormCoefficients& B, const ReducedFormTerms& x, int decile,
                          bool couple, double& u) {
  const int e = kTakeUpSingle + (couple ? 1 : 0);
  const double s =
      explanatory_sum(B, e, x, false) + decile_effect(B, e, x.distance, decile) + B(kFirstCut, e);
  // The hazard is the rise of the logistic between two adjacent age rows. At distance -16 or below
  // both rows are 69, so H is 0 and a draw in [0, 1) never takes the pension up.
  const int upper = std::max(kLowestTakeUpRow, kAgeEffectBase + 1 + x.distance);
  const int lower = std::max(kLowestTakeUpRow, kAgeEffectBase + x.distance);
  const double H = logistic(s + B(upper, e)) - logistic(s + B(lower, e));
  if (H > u) {
    u /= H;
    return true;
  }
  // With H = 0.3, a draw of 0.65 means no take-up and becomes 0.5; a draw of 0.12 would take it up
  // and become 0.4.
  if (1.0 - H > kNarrowInterval) u = (u - H) / (1.0 - H);
  return false;
}

int reduced_form_participation(const ReducedFormCoefficients& B, const ReducedFormTerms& x,
                               int decile, bool couple, double& u) {
  const int e = kParticipationSingle + (couple ? 1 : 0);
  const double P = logistic(explanatory_sum(B, e, x) + decile_effect(B, e, x.distance, decile) +
                            B(kFirstCut, e) + age_effect(B, e, x.distance));
  if (P > u) {
    u /= P;
    return 1;
  }
  if (1.0 - P > kNarrowInterval) {
    u = (u - P) / (1.0 - P);
    return 0;
  }
  return -1;
}

double reduced_form_consumption_ratio(const ReducedFormCoefficients& B, const ReducedFormTerms& x,
                                      int decile, bool couple, double u) {
  const int e = kConsumptionSingle + (couple ? 1 : 0);
  const double z = INV_CUM_NORM(u, 0.0, 1.0);
  return std::exp(explanatory_sum(B, e, x) + decile_effect(B, e, x.distance, decile) +
                  age_effect(B, e, x.distance) + B(kFirstCut, e) + B(kErrorScaleRow, e) * z);
}
