/*
 * Moves one woman's household forward by a year. Age and year are first turned into table
 * positions, from which the probability of ending the year single is computed, either from the
 * plain tables or from the simulation's adjusted rates. The single draw is compared with that
 * probability, and its relative position inside the chosen interval is used again for the birth.
 * Children are then moved up one slot, and after a dissolution some of them may be taken out, so
 * ageing has to come before leaving.
 */
#include "parameters/hh_demog_annual.h"

#include <algorithm>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"

namespace {

// Where the woman's age and the year fall in the tables. A caller outside the
// table ages or years is a fault of the caller's inputs, stopped here rather
// than read out of bounds.
struct TableCell {
  int row;          // table age
  int column;       // table year; lead years use the lead columns
  int life_row;     // model age
  int life_column;  // series year
};

// With a first model age of 20 and an offset of 4, age 25 gives table row 10 and model row 6. With
// a first table year of 1996, 1995 gives column 0 and 1994 column -1, the two lead years. The
// model row and series column are not checked here, since only the partner's death table needs
// them.
TableCell locate(const Job& job, int woman_age, int year) {
  const DerivedParameters& d = job.derived;
  const int A0 = nint(job.options.ModelOptions(6));
  TableCell cell;
  cell.row = d.table_age_offset + (woman_age - A0) + 1;
  cell.column = year - d.first_table_year + 1;
  cell.life_row = woman_age - A0 + 1;
  cell.life_column = year - d.first_series_year + 1;
  const int TA = d.counts.table_age_count, TY = d.counts.table_year_count;
  if (cell.row < 1 || cell.row > TA || cell.column < -1 || cell.column > TY)
    fatal_stop({"annual household demography asked for age " + std::to_string(woman_age) +
                    " in year " + std::to_string(year) + ",",
                "outside the demographic tables (ages of rows 1 to " + std::to_string(TA) +
                    ", years " + std::to_string(d.first_table_year - 2) + " to " +
                    std::to_string(d.first_table_year + TY - 1) + ")"});
  return cell;
}

// The partnership tables and the life-course table have no lead years.
void require_table_year(const TableCell& cell, int year) {
  if (cell.column < 1)
    fatal_stop({"annual household demography asked for the partnership rates of year " +
                    std::to_string(year) + ",",
                "before the first year of the demographic tables"});
}

// A zero base rate gives the neutral factor 1 instead of a division by zero.
double ratio(double numerator, double denominator) {
  return denominator > 0.0 ? numerator / denominator : 1.0;
}

// Probability that the unit is single at the end of the year, from the plain
// partnership tables or their leading columns (fertility computation).
double single_probability_from_tables(const Job& job, const TableCell& cell, int year, int table_mode,
                                      bool couple, bool with_children) {
  const DerivedParameters& d = job.derived;
  if (!d.derivation_arrays_allocated)
    fatal_stop({"pmort_all2 not allocated when evaluating fertility probabilities",
                "contact TOVEK for support"});
  // Modes 2 and 3 read a fixed lead column whatever the year, so only the other modes need a
  // proper table year.
  if (table_mode != 2 && table_mode != 3) require_table_year(cell, year);
  auto X = [&](int member) {
    if (table_mode == 3) return d.PartnershipRateLeadTables(member)(cell.row, 1);
    if (table_mode == 2) return d.PartnershipRateLeadTables(member)(cell.row, 2);
    return d.PartnershipRateTables(member)(cell.row, cell.column);
  };
  // The partner's death must come from the same lead column as the rates that X reads.
  const int mortality_column = table_mode == 3 ? 1 : table_mode == 2 ? 2 : cell.column;
  if (!couple) return 1.0 - X(with_children ? 12 : 11);
  const double w = d.pmort_all2(cell.row, mortality_column);
  const double s = X(with_children ? 5 : 4);
  // Either the partner dies (w), or survives and the couple separates: s = 0.04 and w = 0.1 give
  // 0.036 + 0.1 = 0.136.
  return s * (1.0 - w) + w;
}

// The same in the simulation: the base rates scaled by the subgroup and
// health ratios, the partner's death from the life-course table.
double single_probability_in_simulation(const Job& job, const TableCell& cell, int year, int group_flag,
                                        int restriction_flag, int health_state_1,
                                        int health_state_2, bool couple, bool with_children,
                                        int partner_exit) {
  const DerivedParameters& d = job.derived;
  const OptionRecord& sf = job.options.SimulationFrameOptions;
  require_table_year(cell, year);
  auto PRT = [&](int member) { return d.PartnershipRateTables(member)(cell.row, cell.column); };
  // Factors on the marriage rate (u) and the separation rate (v); 1 leaves the base rate
  // unchanged.
  double u = 1.0, v = 1.0;
  if (sf(91) >= 0.5) {
    if (group_flag != 0) {
      u = ratio(PRT(9), PRT(8));
      v = ratio(PRT(2), PRT(1));
    } else {
      // The restriction sets the marriage factor to 0, so a single stays single with probability
      // 1; separation keeps the ordinary ratio of subgroup 0.
      const bool restricted = sf(90) > 0.5 && restriction_flag == 1 &&
                              job.options.EducationOptions(101) < 0.5;
      u = restricted ? 0.0 : ratio(PRT(10), PRT(8));
      v = ratio(PRT(3), PRT(1));
    }
    const OptionRecord& ho = job.options.HealthOptions;
    // Health ratios sit inside the subgroup switch, so element 92 has no effect while element 91
    // is below 0.5. They multiply the subgroup ratio: rates 0.09, 0.13 and base 0.08 give 9/8 *
    // 13/8.
    if (sf(92) > 0.5 && ho(10) > 0.5) {
      const bool below = std::max(health_state_1, health_state_2) < nint(ho(11));
      if (PRT(8) > 0.0) u *= PRT(below ? 13 : 14) / PRT(8);
      if (PRT(1) > 0.0) v *= PRT(below ? 6 : 7) / PRT(1);
    }
  }
  // Splitting by children changes the base rate only; the ratios above stay relative to members 8
  // and 1.
  const bool by_children = sf(93) > 0.5;
  const double marriage = by_children ? PRT(with_children ? 12 : 11) : PRT(8);
  const double separation = by_children ? PRT(with_children ? 5 : 4) : PRT(1);
  // Singles are settled before partner_exit is looked at, so it matters for couples only.
  if (!couple) return 1.0 - u * marriage;
  if (partner_exit > 0) return 1.0;
  // A woman below the first model age has no row in the partner's death table, so only separation
  // counts for her.
  if (partner_exit == 0 || cell.life_row < 1) return v * separation;
  const Array2<double>& partner_death = d.AgeYearDemographicProfiles(1);
  if (cell.life_row > partner_death.extent(1) || cell.life_column < 1 ||
      cell.life_column > partner_death.extent(2))
    fatal_stop({"annual household demography asked for the partner's death probability at age " +
                    std::to_string(cell.life_row) + " of the model in series year " +
                    std::to_string(cell.life_column) + ",",
                "outside the partner death probabilities"});
  const double A = partner_death(cell.life_row, cell.life_column);
  return v * separation * (1.0 - A) + A;
}

// Members 1 to 5 serve couples with 0 to 4 or more children, 6 to 10 singles. The lead column
// follows from the year, not from table_mode.
double birth_probability(const DerivedParameters& d, const TableCell& cell, bool couple, int K) {
  const int member = (couple ? 1 : 6) + std::min(K, 4);
  if (cell.column == -1) return d.BirthRateLeadTables(member)(cell.row, 1);
  if (cell.column == 0) return d.BirthRateLeadTables(member)(cell.row, 2);
  return d.BirthRateTables(member)(cell.row, cell.column);
}

}  // namespace

double household_single_probability(const Job& job, int woman_age, int year, int group_flag,
                                    int restriction_flag, int health_state_1, int health_state_2,
                                    bool couple, bool with_children, int table_mode,
                                    int partner_exit) {
  // Returns before any table is located: with element 1 at 26, every age from 25 on ends the year
  // single.
  if (woman_age >= nint(job.options.DemographicOptions(1) - 1)) return 1.0;
  const TableCell cell = locate(job, woman_age, year);
  return table_mode >= 1
             ? single_probability_from_tables(job, cell, year, table_mode, couple, with_children)
             : single_probability_in_simulation(job, cell, year, group_flag, restriction_flag,
                                                health_state_1, health_state_2, couple,
                                                with_children, partner_exit);
}

double household_birth_probability(const Job& job, int woman_age, int year, bool couple,
                                   int child_class) {
  return birth_probability(job.derived, locate(job, woman_age, year), couple, child_class);
}

void HH_DEMOG_ANNUAL(const Job& job, int woman_age, int year, int group_flag,
                     int restriction_flag, int health_state_1, int health_state_2, double adults,
                     double& next_adults, const Vec1<double>& children,
                     Vec1<double>& next_children, double& birth, Vec1<double>& departed_children,
                     double draw, int table_mode, int partner_exit, int& child_leaves) {
  const OptionRecord& dem = job.options.DemographicOptions;
  const int S = static_cast<int>(children.size());
  child_leaves = 0;
  double K = 0.0;
  for (int k = 1; k <= S; ++k) K += children(k);
  // Later steps only set slots to 1, so both vectors must start empty. They need at least as many
  // slots as `children`.
  next_children.fill(0.0);
  departed_children.fill(0.0);

  const bool couple = adults >= 1.5;
  const bool with_children = K >= 0.5;
  // probability of ending the year single
  const double m =
      household_single_probability(job, woman_age, year, group_flag, restriction_flag,
                                   health_state_1, health_state_2, couple, with_children,
                                   table_mode, partner_exit);
  // The draw decides the marital outcome; its position within the chosen
  // interval, again uniform, decides the birth.
  double d;
  // The strict comparison means m = 0 never reaches the division by m. For m = 0.92 a draw of 0.46
  // gives d = 0.5, and 0.95 gives d = 0.375. The 0.5 below avoids 0 / 0 when m and the draw are
  // both 1.
  if (m > draw) {
    next_adults = 1.0;
    d = draw / m;
  } else {
    next_adults = 2.0;
    d = m == 1.0 ? 0.5 : (draw - m) / (1.0 - m);
  }
  // On this path `birth` keeps the value the caller passed in and the child vectors stay zero, so
  // ageing is left to the caller.
  if (partner_exit >= 0 && nint(next_adults) > nint(adults)) return;

  // Classes 0, 1, 2, 3 exactly and 4 or more; a fractional count matches none.
  const bool whole = K >= 4.0 || K == 0.0 || K == 1.0 || K == 2.0 || K == 3.0;
  const int K_class = K >= 4.0 ? 4 : static_cast<int>(K);
  const TableCell cell = locate(job, woman_age, year);
  // The birth rate follows the status at the start of the year, not next_adults. Because of <=, d
  // = 0 gives a birth even at probability 0.
  birth = whole && d <= birth_probability(job.derived, cell, couple, K_class) ? 1.0 : 0.0;
  if (S >= 1) next_children(1) = birth;

  if (K > 0.5)
    for (int k = 1; k <= nint(dem(6)) && k + 1 <= S; ++k)
      if (nint(children(k)) == 1) next_children(k + 1) = 1.0;
  // A child in the last slot has no slot to move to and is reported through the flag instead.
  if (S >= 1 && nint(children(S)) == 1) child_leaves = 1;
  if (nint(next_adults) >= nint(adults)) return;

  if (partner_exit > 0) return;  // the children stay
  // The oldest children leave with the partner (or are dropped when the
  // partner may have died).
  double total = 0.0;
  // Counts the children after ageing, newborn included: three children and a share of 0.5 give
  // NINT(1.5) = 2 leaving.
  for (int k = 1; k <= S; ++k) total += next_children(k);
  int leaving = nint(total * dem(5));
  // Running down from the top slot takes the oldest first: ages 1, 3 and 6 lose 6, then 3.
  for (int k = S; k >= 1 && leaving > 0; --k) {
    if (next_children(k) > 0.5) {
      next_children(k) = 0.0;
      if (partner_exit == 0) departed_children(k) = 1.0;
      --leaving;
    }
  }
}
