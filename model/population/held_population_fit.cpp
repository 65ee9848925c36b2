/*
 * Prepares a population already in the store for a new simulation run, in place. The two
 * projection years are set first because they decide which late entrants are dropped from the end
 * of the store. Money amounts are then uprated, and only after that is each remaining row
 * re-initialised from its first period and held within the limits of its age. A last pass gives
 * couples the same money, and a population that cannot fit the frame ends in a fatal stop.
 */
#include "population/held_population_fit.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "numerics/age_year_pension_ages.h"
#include "population/money_state_bounds.h"
#include "population/population_defaults.h"

namespace {

void set_projection_years(Job& job, const HeldPopulationFit& fit) {
  const JobOptions& o = job.options;
  JobSettings& js = job.settings;
  const PopulationStore& s = job.population;
  const int base_year = nint(o.SimulationFrameOptions(3));
  if (o.SimulationFrameOptions(42) >= 0.5) {
    js.demographic_projection_start_year = base_year;
    js.evolving_cross_section_year = base_year;
    return;
  }
  // Column reference_period holds the base year, so a base year of 2015 with 3 years held and
  // reference period 1 gives 2017 as the last held year.
  const int last_held_year = base_year + s.years_held - s.reference_period;
  js.demographic_projection_start_year = std::min(last_held_year, fit.last_year);
  if (js.population_size >= fit.loaded_count) {
    js.evolving_cross_section_year =
        std::min({nint(o.SimulationFrameOptions(10) + o.ModelOptions(6)), last_held_year,
                  js.loaded_cross_section_year});
    return;
  }
  // The population was cut to population_size rows: the cross-section can
  // hold only the entrants up to the year before the first one cut away.
  const double entry = s.unit_count >= 1 ? s.yrenter(s.unit_count) : base_year;
  // An empty store takes the base year as its entry and so stops here too. A last entry in 2017
  // gives a cross-section year of 2016, since other entrants of 2017 may be among the rows cut
  // away.
  if (nint(entry) <= base_year)
    fatal_stop({"simulated population size must be at least as large as loaded",
                "population size when start year of simulation exceeds end",
                "year of cross-sectional projection.  Please increase maximum",
                "population size or decrease start year for simulation"});
  js.evolving_cross_section_year = nint(entry - 1);
}

// Picks the mode handed to initialise_simulated_characteristics. With option 42 on, it depends
// only on whether the row was there by the base year. Otherwise a row present at the start gets 0,
// and a later entrant gets 0 or 1 by option 43 when immig_age is -0.5 or less, else by option 44.
int reinitialisation_mode(const Job& job, int row, int base_year) {
  const OptionRecord& sf = job.options.SimulationFrameOptions;
  const PopulationStore& s = job.population;
  const bool present_at_start = nint(s.yrenter(row)) <= base_year;
  if (sf(42) > 0.5) return present_at_start ? 2 : 3;
  if (present_at_start) return 0;
  const double keep_data_switch = s.immig_age(row) <= -0.5 ? sf(43) : sf(44);
  return keep_data_switch < 0.5 ? 1 : 0;
}

// The state_bounds query refills lower and upper for the row's age, and
// derive_age_year_and_pension_ages writes the rule; both must run before money_state_limits reads
// them. A row without an age in p is left alone.
void bound_first_period(Job& job, const HeldPopulationServices& services, int row, int p,
                        Vec1<double>& lower, Vec1<double>& upper) {
  PopulationStore& s = job.population;
  const JobOptions& o = job.options;
  const double age = s.age(row, p);
  if (!(age > 0.5)) return;
  // Age indices start at 1: with ModelOptions(6) at 20, age 40 gives 21.
  const int age_idx = nint(age - o.ModelOptions(6)) + 1;
  if (age_idx < 1 || age_idx > job.settings.age_count)
    fatal_stop(
        {"population row " + std::to_string(row) + " is aged " + std::to_string(age) +
             " in year column " + std::to_string(p) + ",",
         "outside the ages of the model (" + std::to_string(job.settings.age_count) +
             " ages from ModelOptions element 6); the held population does not fit the job"});
  std::int32_t a = 0, year = 0, rule = 0;
  AgeYearOptionalOutputs outputs;
  outputs.state_pension_age_rule = &rule;
  derive_age_year_and_pension_ages(job, age_idx, s.bcohort(row), a, year, outputs);
  services.state_bounds(age_idx, lower, upper);
  const MoneyStateLimits limits =
      money_state_limits(job, age_idx, rule, s.na(row, p), lower, upper);
  if (age > o.ModelOptions(5) + 0.5) {
    bound_retired_money_states(job, s, row, p, limits, false);
  } else {
    // At age 40 with an earliest pension age of 30, a receipt age of 35 counts as in payment and
    // 41 does not; an earliest pension age of 40 or more rules payment out.
    const bool not_in_payment =
        nint(s.prec(row, 1)) >= age || job.settings.earliest_pension_age >= age;
    bound_working_money_states(job, s, row, p, limits, !not_in_payment);
  }
}

// A couple's partner row repeats the unit's money states in the first year
// of the two rows, as bounded on the reference adult's row at the reference
// adult's age: the partner's own bounding, at its own age, may have cut them
// to another amount. `first_period` holds each row's first year column.
void repeat_unit_states_in_first_period(Job& job, const std::vector<int>& first_period) {
  PopulationStore& s = job.population;
  std::unordered_map<long long, int> row_of_person;
  for (int row = 1; row <= s.unit_count; ++row) row_of_person.emplace(nint(s.psnno(row)), row);
  for (int row = 1; row <= s.unit_count; ++row) {
    const int p = first_period[static_cast<std::size_t>(row)];
    const long long unit = nint(s.ben_unit(row, p));
    if (!(s.age(row, p) > 0.5) || unit == nint(s.psnno(row))) continue;
    const auto reference = row_of_person.find(unit);
    if (reference == row_of_person.end()) continue;
    const int r = reference->second;
    // The reference row must start in the same column and belong to this unit there; otherwise the
    // partner keeps its own bounded amounts.
    if (first_period[static_cast<std::size_t>(r)] != p || !(s.age(r, p) > 0.5) || nint(s.ben_unit(r, p)) != unit)
      continue;
    repeat_unit_money_states(s, r, row, p);
  }
}

}  // namespace

void fit_held_population(Job& job, const HeldPopulationFit& fit,
                         const HeldPopulationServices& services) {
  const JobOptions& o = job.options;
  JobSettings& js = job.settings;
  PopulationStore& s = job.population;
  const int base_year = nint(o.SimulationFrameOptions(3));

  set_projection_years(job, fit);

  // Rows stand in non-decreasing entry year, so the late entrants are the
  // last rows. When the population was cut, the cross-section year lies
  // before the last kept row's entry, so that row and any of its year go.
  while (s.unit_count >= 1 && s.yrenter(s.unit_count) > js.evolving_cross_section_year) {
    initialise_simulated_characteristics(job, 3, std::nullopt, s.unit_count);
    --s.unit_count;
  }

  UpratingInputs uprating = services.uprating;
  if (!uprating.state_bounds) uprating.state_bounds = services.state_bounds;
  // Uprating comes before the bounding below, so that the limits meet amounts already in the
  // model's price year.
  SIMPOP_ADJ(job, uprating, js.reference_cross_section_year, nint(o.ModelOptions(12)), 1);

  Vec1<double> lower(kStateDimensions), upper(kStateDimensions);
  const bool cp1_held = o.PensionOptions(21) > 0.5 || o.PensionOptions(22) > 0.5;
  std::vector<int> first_period(static_cast<std::size_t>(s.unit_count) + 1, 0);
  for (int row = 1; row <= s.unit_count; ++row) {
    // Entry in 2016 with base year 2015 and reference period 1 gives column 2; entry before the
    // base year gives the reference column.
    const int p = s.reference_period + std::max(0, nint(s.yrenter(row)) - base_year);
    first_period[static_cast<std::size_t>(row)] = p;
    if (p > s.years_held)
      fatal_stop({"population row " + std::to_string(row) + " enters in " +
                      std::to_string(nint(s.yrenter(row))) +
                      ", after the last year held by the store",
                  "when fitting the held population to the simulation frame"});
    initialise_simulated_characteristics(job, reinitialisation_mode(job, row, base_year),
                                         std::nullopt, row, p);
    if (p < s.years_held) s.humcap(row, p + 1) = s.humcap(row, p);
    // With option 6 at 30, a single person's 25 is cut to 15 and a couple's 25 stays; a negative
    // value becomes 0.
    if (cp1_held && s.cp1.present()) {
      const double cap =
          s.na(row, p) >= 1.5 ? o.StatePensionOptions(6) : 0.5 * o.StatePensionOptions(6);
      s.cp1(row, p) = std::min(std::max(s.cp1(row, p), 0.0), cap);
    }
    bound_first_period(job, services, row, p, lower, upper);
  }
  // Needs every row bounded first, as a reference adult may stand after the partner.
  repeat_unit_states_in_first_period(job, first_period);
}
