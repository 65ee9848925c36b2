// Wage offers at the next age: of the spouse when modelled (its dimension
// lies above the cohort member's, so it is split first), then of the cohort
// member. The probability of no offer is the labour-market stage's, scaled by
// the ratio of the adult's health-state rate to the general rate; value 1 is
// certain for a self-employed out-turn, for the spouse of a single and above
// the health bound of HealthOptions 12.

#include "core/nint.h"
#include "decisions/expectations/labour_market_transitions.h"
#include "decisions/expectations/outcome_stages.h"

namespace {

struct AdultRates {
  const Vec1<double>* general;
  const char* general_name;
  const Array2<double>* by_health;
  const char* by_health_name;
};

// The probabilities of no offer for adult a's split of the list.
void split_wage_offer(DiscExpFrame& f, bool spouse_split) {
  const JobOptions& o = f.in.job.options;
  const OutcomeChannels& ch = f.ax.channels;
  const ExpectationDerivedTables& dt = f.in.derived;
  const LabourMarketProbabilities& lm = f.labour;
  const ExpectationTables& t = f.ax.tables;
  const int se = ch.self_employment.dim_next, family = ch.family.dim_next;
  // Without an adults dimension the spouse is treated as the cohort member.
  const bool as_spouse = spouse_split && family > 0;
  const double base[2] = {as_spouse ? lm.no_job_spouse : lm.no_job[0],
                          as_spouse ? 0.0 : lm.no_job[1]};
  const int adult = as_spouse ? 2 : 1;
  const AdultRates rates =
      adult == 1 ? AdultRates{dt.unemployment_rate_profile, "unemployment_rate_profile",
                              dt.unemployment_rate_by_health, "unemployment_rate_by_health"}
                 : AdultRates{dt.unemployment_rate_profile_2, "unemployment_rate_profile_2",
                              dt.unemployment_rate_by_health_2, "unemployment_rate_by_health_2"};
  const bool health_moves = ch.health.active_next == 1;
  const int bound = nint(o.HealthOptions(12));
  const int next = f.ax.period.period + 1;
  const double general =
      health_moves ? derived_table_value(rates.general, rates.general_name, next) : 0.0;

  auto offer_certain = [&](int row) {
    if (se > 0 && t.outcome_next_state(row, se) > 0.5) return true;
    return as_spouse && t.outcome_next_state(row, family) < 1.5;
  };
  auto health_factor = [&](int row) {
    if (!health_moves) return 1.0;
    const int h = f.ax.work.next_health_state(row, adult);
    if (h > bound) return 0.0;
    if (general > 0.0)
      return derived_table_value(rates.by_health, rates.by_health_name, next, h) / general;
    return 1.0;
  };
  auto no_offer = [&](int row, int k) {
    return offer_certain(row) ? 0.0 : base[k - 1] * health_factor(row);
  };
  split_by_probability_set(
      f, "wage_offer_outcomes", [&](int row, int k) { return 1.0 - no_offer(row, k); }, no_offer,
      SplitCopies{true});
}

}  // namespace

void wage_offer_outcomes(DiscExpFrame& f) {
  if (f.ax.channels.spouse_wage_offer.active_next == 1) split_wage_offer(f, true);
  split_wage_offer(f, false);
}
