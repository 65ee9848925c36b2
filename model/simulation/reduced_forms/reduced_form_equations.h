#pragma once
// The reduced-form regression equations of one benefit unit: the common
// terms (family, education and pension explanatory variables, the effect of
// the unit's decile in a ranking, the effect of the distance to its state
// pension age), and the four equations (employment as an ordered logit,
// pension take-up as a hazard, participation in a personal pension as a
// logit, the consumption ratio as a log-normal). All equations of a unit share
// one uniform draw: each use rescales the draw to the interval of the outcome
// it gave, so that the draw stays uniform given that outcome.

#include <array>
#include <cmath>
#include <cstdint>

#include "core/arrays.h"
#include "core/job.h"

// Equation columns of the coefficient table.
inline constexpr int kOneEarnerEmployment = 1;
inline constexpr int kTwoEarnerEmployment = 2;
inline constexpr int kTakeUpSingle = 3;  // + 1 for a couple
inline constexpr int kParticipationSingle = 5;
inline constexpr int kConsumptionSingle = 7;

// Pension-age distances that have an effect row: 84 + d.
inline constexpr int kLowestDistance = -46;
inline constexpr int kHighestDistance = 9;

// The layer of the job's coefficient table (99 rows x 8 equations x layers)
// that SimulationFrameOptions element 50 selects. B(k, e) is row k of
// equation e.
class ReducedFormCoefficients {
 public:
  // Stops fatally when the table is not 99 x 8 or holds no such layer.
  ReducedFormCoefficients(const Array3<double>& table, int layer);
  double operator()(int row, int equation) const { return (*table_)(row, equation, layer_); }

 private:
  const Array3<double>* table_;
  int layer_;
};
ReducedFormCoefficients reduced_form_coefficients(const Job& job);

// The explanatory variables of a unit that every equation reads.
struct ReducedFormTerms {
  int distance = 0;  // age - state pension age, within -46..9
  double pension_in_payment = 0.0;
  std::array<double, 3> children{};  // aged 0-5, 6-12, 13 to the first model age
  double student = 0.0;
  double graduate = 0.0;
};

inline double logistic(double x) { return 1.0 / (1.0 + std::exp(-x)); }

// Family, education and (unless `with_pension` is false) pension terms.
double explanatory_sum(const ReducedFormCoefficients& B, int equation, const ReducedFormTerms& x,
                       bool with_pension = true);
// The effect of decile q in the band of the unit's pension-age distance.
double decile_effect(const ReducedFormCoefficients& B, int equation, int distance, int decile);
double age_effect(const ReducedFormCoefficients& B, int equation, int distance);

// The draw u fell in [lo, hi): its position inside, when the interval is wider
// than 1e-5; otherwise u is left as it is.
void rescale_draw(double& u, double lo, double hi);

// Employment codes of the unit's two adults.
struct EmploymentCodes {
  double first = 0.0;
  double second = 0.0;
};
// The part-time and full-time codes of a position f inside the outcome's
// interval, by EmploymentOptions elements 22 and 23.
EmploymentCodes part_and_full_time_codes(const OptionRecord& employment_options, double f);

// Employment of a unit whose reference adult and partner do or do not hold a
// wage offer (a single unit's missing partner holds none); q is the wealth
// decile. The draw is used and rescaled unless neither adult holds an offer.
EmploymentCodes reduced_form_employment(const ReducedFormCoefficients& B,
                                        const OptionRecord& employment_options,
                                        const ReducedFormTerms& x, int decile, bool first_offer,
                                        bool second_offer, double& u);

// The hazard of taking the pension up at this age; true when the draw takes
// it up. `couple` picks the equation column.
bool reduced_form_take_up(const ReducedFormCoefficients& B, const ReducedFormTerms& x, int decile,
                          bool couple, double& u);

// Participation in a personal pension: 1 joins, 0 does not, -1 the draw gives
// no outcome (the probability of not joining is below 1e-5 and the draw lies
// there), which leaves the rate and the draw alone.
int reduced_form_participation(const ReducedFormCoefficients& B, const ReducedFormTerms& x,
                               int decile, bool couple, double& u);

// The ratio of consumption to net income at the normal quantile of the draw.
double reduced_form_consumption_ratio(const ReducedFormCoefficients& B, const ReducedFormTerms& x,
                                      int decile, bool couple, double u);
