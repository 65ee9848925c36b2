#pragma once
// Fertility probabilities by child group, from a Monte Carlo simulation of
// women. For every cohort (named by its entry year, the year in which it is at
// the first table age) N women are followed from the first table age to the
// last age of the birth tables, one year at a time, each single and childless
// at the start. Child group g has a snapshot age S(g), at which the woman's
// marital state and her children of earlier groups are taken, and a count age
// M(g) = S(g) + trunc((S(g+1) - S(g)) / 2) (the last group: the last birth
// age), at which the children born in the group's window L(g)..M(g) and still
// in the unit are counted. The result, per group, cohort and marital state at
// the snapshot, is the distribution over i = 0, 1, 2, 3, 4+ children in the
// group given j = 0, 1, 2, 3, 4+ children of earlier groups; a class j met by
// fewer than 50 women is taken as "no child in the group" (so, with no women
// at all, every class).

#include <cstdint>
#include <vector>

#include "core/arrays.h"
#include "core/console.h"
#include "core/option_record.h"
#include "parameters/household_year_step.h"

inline constexpr int kChildCountClasses = 5;  // 0, 1, 2, 3, 4 or more children
inline constexpr int kFewestWomenPerClass = 50;

struct ChildGroupSchedule {
  // Index g - 1 for group g.
  std::vector<int> snapshot_ages;  // S(g) = NINT(DemographicOptions element 7 + 2g)
  // The age a + 1 at which the children of group g have grown up:
  // NINT(DemographicOptions element 7 + 2g + element 6).
  std::vector<int> grown_up_ages;
  int group_count() const { return static_cast<int>(snapshot_ages.size()); }
};
// G = NINT(DemographicOptions element 7) groups; none when G < 1.
ChildGroupSchedule child_group_schedule(const OptionRecord& demographic_options);

struct FertilityCohortSetup {
  int first_table_age = 0;
  int last_birth_table_age = 0;
  int first_table_year = 0;
  int first_entry_year = 0;  // Y0
  int last_entry_year = 0;   // Y1
  int women = 0;             // N
  int child_age_slots = 0;   // S
  ChildGroupSchedule groups;
  std::uint64_t seed = 0;
};

// The blocks (child group, cohort b = Y - Y0 + 1, j, i) of women single (1)
// and in a couple (2) at the snapshot, and the expected adults by table age
// and year (null: not kept). The blocks' cohort extent must hold Y1 - Y0 + 1
// cohorts and their group extent G groups, or the computation stops.
struct FertilityOutputs {
  Array4<double>& single_blocks;
  Array4<double>& couple_blocks;
  Array2<double>* expected_adults = nullptr;
};

// Stops when more child groups are asked than the arrays hold (`held`).
void check_child_group_count(int groups, int held);

// The schedule checks that keep the computation inside its arrays; stop with a
// message naming the option when one fails.
void check_fertility_setup(const FertilityCohortSetup& setup, const FertilityOutputs& outputs);

// Runs the computation for entry years Y0..Y1 with the console line
// "calculating cohort Y of Y0 to Y1" per cohort. The blocks are zeroed first.
// Expected adults: for cohorts Y >= first_table_year, the mean adults at age
// a + 1 in the year after the simulated one, where the table has that row.
void compute_fertility_cohorts(const FertilityCohortSetup& setup, Console& console,
                               const HouseholdYearStep& step, FertilityOutputs outputs);

// Expected adults E (table age x table year, row 1 given) by the recursion
// E(r, y) = 1 + (2 - E') m + (E' - 1)(1 - (P + (1 - P) s)), with E', m (the
// marriage rate of singles), s (the separation rate of couples) and P (the
// partner's death probability) at row r - 1 of the previous year's column (the
// first year its own): a single marries with probability m, a couple stays
// together unless the partner dies or, surviving, separates.
void expected_adults_recursion(Array2<double>& expected_adults, const Array2<double>& marriage,
                               const Array2<double>& separation, const Array2<double>& pmort);
