/*
 * Fills f.labour with the next-period chances that a cell is self-employed, in the public sector
 * or without a wage offer. The entry function clears the struct and then takes one of two routes.
 * The logit route turns the coefficients in TransitionOptions into utilities, then shares, then
 * conditional probabilities for two sets; the rate-table route looks up the next period's row and
 * fills the first set. The logit route also seeds set 2 of the out-turn probabilities, so it has
 * to run before a later stage weights the two sets apart.
 */
#include "decisions/expectations/labour_market_transitions.h"

#include <algorithm>
#include <cmath>

#include "core/fatal.h"
#include "core/nint.h"
#include "decisions/expectations/outcome_stages.h"
#include "numerics/state_switches.h"

namespace {

// Coefficient blocks of alternatives 1..3 start at elements 4, 36 and 68.
int block_offset(int alternative) { return 32 * (alternative - 1); }

// The calendar-year coefficients of each alternative begin with 1993 at
// element 15 of its block; alternative 1 has them up to element 32, the
// others up to element 33 of theirs.
constexpr int kFirstCoefficientYear = 1993;

void logit_probabilities(DiscExpFrame& f) {
  const JobOptions& o = f.in.job.options;
  if (nint(o.TransitionOptions(2)) != 1)
    fatal_stop(
        {"mlogit model variant invalid", "please adjust cell BY3 of the job file and restart"});
  const OutcomeChannels& ch = f.ax.channels;
  const LogitCell cell{ch.self_employment.cell_value, ch.public_sector.cell_value, f.graduate_gate,
                       f.ax.period.age, f.ax.period.year};
  LabourMarketProbabilities& lm = f.labour;
  for (int set = 1; set <= 2; ++set) {
    const LogitShares s =
        logit_shares(logit_utility(o, 1, set, cell), logit_utility(o, 2, set, cell),
                     logit_utility(o, 3, set, cell));
    const int k = set - 1;
    // Self-employment keeps its share of all four alternatives, while the other two are
    // conditional on it not happening. Four equal shares of 0.25 give 0.25, then 0.25 / 0.5 = 0.5,
    // then 0.25 / 0.75 = 1/3. A channel whose switch is off gets 0.
    lm.self_employed[k] = state_switch::self_employment(o) ? s.p[1] : 0.0;
    // Public sector among those with a job in either sector; no offer among
    // those not self-employed. Both are ratios of positive shares.
    lm.public_sector[k] = state_switch::public_sector(o) ? s.p[2] / (s.p[0] + s.p[2]) : 0.0;
    lm.no_job[k] = state_switch::wage_offer(o) ? s.p[3] / (s.p[0] + s.p[2] + s.p[3]) : 0.0;
  }
  lm.no_job_spouse = 0.0;
  // The out-turns built so far do not depend on the labour choice: set 2
  // starts as a copy of set 1.
  ExpectationTables& t = f.ax.tables;
  // Tables sized for one set have no third index 2 to write to.
  if (t.probability_set_count() < 2) return;
  for (int j = 1; j <= t.variant_count(); ++j)
    for (int i = 1; i <= f.n; ++i) t.outcome_probability(i, j, 2) = t.outcome_probability(i, j, 1);
}

void rate_table_probabilities(DiscExpFrame& f) {
  const JobOptions& o = f.in.job.options;
  const ExpectationDerivedTables& dt = f.in.derived;
  const OutcomeChannels& ch = f.ax.channels;
  const int next = f.ax.period.period + 1;
  LabourMarketProbabilities& lm = f.labour;
  // A still channel keeps the 0 of the reset. Otherwise the cell value 0 or 1 picks column 1 or 2.
  if (ch.self_employment.active_next == 1)
    lm.self_employed[0] =
        derived_table_value(dt.self_employment_age_sex_parameters, "SelfEmploymentAgeSexParameters",
                            next, ch.self_employment.cell_value + 1);
  // The rate tables carry no public-sector transition: nobody enters it.
  lm.public_sector[0] = 0.0;
  const int edu = ch.education.cell_value;
  if (!state_switch::adults(o)) {
    // With one adult modelled, both entries take the same rate.
    lm.no_job[0] = lm.no_job_spouse =
        derived_table_value(dt.unemployment_rate_profile, "unemployment_rate_profile", next);
  } else if (!state_switch::education(o) || o.EducationOptions(3) < 0.5) {
    lm.no_job[0] =
        derived_table_value(dt.unemployment_rate_profile, "unemployment_rate_profile", next);
    lm.no_job_spouse =
        derived_table_value(dt.unemployment_rate_profile_2, "unemployment_rate_profile_2", next);
  } else if (edu >= nint(o.EducationOptions(1)) && o.EducationOptions(2) >= 0.5) {
    lm.no_job[0] =
        derived_table_value(dt.unemployment_rate_graduate, "unemployment_rate_graduate", next);
    lm.no_job_spouse =
        derived_table_value(dt.unemployment_rate_graduate_2, "unemployment_rate_graduate_2", next);
  } else {
    // The education value is itself the column here, so it has to lie within the columns of both
    // tables.
    lm.no_job[0] = derived_table_value(dt.unemployment_rate_nongraduate,
                                       "unemployment_rate_nongraduate", next, edu);
    lm.no_job_spouse = derived_table_value(dt.unemployment_rate_nongraduate_2,
                                           "unemployment_rate_nongraduate_2", next, edu);
  }
}

}  // namespace

LogitShares logit_shares(double u1, double u2, double u3) {
  // The 0 in the list is the base's utility, so top is at least 0 and the exponents below are at
  // most 0. For u1 = u2 = 900 the terms are exp(-900), 1 and 1, where exp(900) alone would
  // overflow.
  const double top = std::max({0.0, u1, u2, u3});
  const double e[4] = {std::exp(-top), std::exp(u1 - top), std::exp(u2 - top), std::exp(u3 - top)};
  const double sum = e[0] + e[1] + e[2] + e[3];
  LogitShares s;
  for (int a = 0; a < 4; ++a) s.p[static_cast<std::size_t>(a)] = e[a] / sum;
  return s;
}

int logit_year_element(int alternative, int year) {
  // Alternative 3 is shifted by 64, so its range is 79 to 97 and the year 2000 reads 2000 - 1993 +
  // 79 = 86. Years outside the range reuse the nearest end.
  const int first = 15 + block_offset(alternative);
  const int last = alternative == 1 ? 32 : 33 + block_offset(alternative);
  // Element y(1) = YEAR - 1978 (alternative 1), YEAR - 1946, YEAR - 1914:
  // the year 1993 reads the first coefficient, 2010 (2011) the last.
  return std::clamp(year - kFirstCoefficientYear + first, first, last);
}

double logit_utility(const JobOptions& o, int alternative, int set, const LogitCell& cell) {
  const int off = block_offset(alternative);
  auto b = [&](int k) { return o.TransitionOptions(k + off); };
  const double g = cell.graduate;
  const double se = cell.self_employed == 1 ? 1.0 : 0.0;
  // With g at 0 or 1, one coefficient of each pair counts and the other is multiplied by 0.
  double u = (1.0 - g) * se * b(4) + g * se * b(5);
  if (set == 1) {
    const double pub = cell.public_sector == 1 ? 1.0 : 0.0;
    const double neither = cell.self_employed == 0 && cell.public_sector == 0 ? 1.0 : 0.0;
    u += (1.0 - g) * pub * b(6) + g * pub * b(7) + (1.0 - g) * neither * b(8) + g * neither * b(9);
  } else {
    u += (1.0 - g) * b(10) + g * b(11);
  }
  // Age enters as of the end of the transition, while the year coefficient is looked up by the
  // current year.
  const double next_age = cell.age + 1.0;
  u += next_age * b(12) + next_age * next_age * b(13) + b(34);
  return u + o.TransitionOptions(logit_year_element(alternative, cell.year));
}

void labour_market_probabilities(DiscExpFrame& f) {
  // The reset matters because the rate-table route leaves index 1, and a still self-employment
  // channel, untouched.
  f.labour = LabourMarketProbabilities{};
  if (f.in.job.options.TransitionOptions(1) > 0.5)
    logit_probabilities(f);
  else
    rate_table_probabilities(f);
}
