#include "parameters/fertility_probabilities.h"

#include <algorithm>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/parallel_for.h"
#include "innovations/uniform_generator.h"

ChildGroupSchedule child_group_schedule(const OptionRecord& demographic_options) {
  ChildGroupSchedule schedule;
  const int groups = nint(demographic_options(7));
  const double top_child_age = demographic_options(6);
  for (int g = 1; g <= groups; ++g) {
    schedule.snapshot_ages.push_back(nint(demographic_options(7 + 2 * g)));
    schedule.grown_up_ages.push_back(nint(demographic_options(7 + 2 * g) + top_child_age));
  }
  return schedule;
}

namespace {

// Count age M(g) of group g (1-based).
int count_age(const FertilityCohortSetup& setup, int g) {
  const auto& s = setup.groups.snapshot_ages;
  if (g >= setup.groups.group_count()) return setup.last_birth_table_age;
  const int here = s[static_cast<std::size_t>(g - 1)];
  const int next = s[static_cast<std::size_t>(g)];
  return here + static_cast<int>((next - here) * 0.5);
}

int snapshot_age(const FertilityCohortSetup& setup, int g) {
  return setup.groups.snapshot_ages[static_cast<std::size_t>(g - 1)];
}

std::string group_text(int g) { return "child group " + std::to_string(g); }

}  // namespace

void check_child_group_count(int groups, int held) {
  if (groups > held)
    fatal_stop({"fertility probabilities: " + std::to_string(groups) +
                    " child groups asked (DemographicOptions element 7),",
                "but the job holds " + std::to_string(held) +
                    " (one unless children are modelled, ModelOptions element 19)"});
}

void check_fertility_setup(const FertilityCohortSetup& setup, const FertilityOutputs& outputs) {
  const int groups = setup.groups.group_count();
  if (setup.child_age_slots < 1)
    fatal_stop({"fertility probabilities: no child age slots",
                "(DemographicOptions element 6 gives " + std::to_string(setup.child_age_slots) +
                    ", at least 1 expected)"});
  check_child_group_count(groups, static_cast<int>(outputs.single_blocks.extent(1)));
  const int cohorts = setup.last_entry_year - setup.first_entry_year + 1;
  if (cohorts > outputs.single_blocks.extent(2))
    fatal_stop({"fertility probabilities: cohorts " + std::to_string(setup.first_entry_year) +
                    " to " + std::to_string(setup.last_entry_year) + " asked,",
                "but the fertility cache holds " + std::to_string(outputs.single_blocks.extent(2)) +
                    " cohorts"});
  int window_start = setup.first_table_age;
  for (int g = 1; g <= groups; ++g) {
    const int snapshot = snapshot_age(setup, g);
    if (snapshot - window_start > setup.child_age_slots)
      fatal_stop({"fertility probabilities: " + group_text(g) + " looks back " +
                      std::to_string(snapshot - window_start) + " years at its snapshot age " +
                      std::to_string(snapshot) + ",",
                  "but children are followed to age " + std::to_string(setup.child_age_slots - 1) +
                      " only (DemographicOptions element 6)"});
    window_start = count_age(setup, g) + 1;
  }
}

namespace {

// Women are simulated in blocks of this many, one block per request of a
// thread: enough work per request to keep the scheduling cost small.
constexpr int kWomenPerBlock = 128;

// What the women of one cohort add up to: the women counted per (group,
// marital state at the snapshot, j, i), and the adults at each age index k
// (the end of the year at age index k - 1). Integer sums, so the totals do
// not depend on which thread simulated which women.
struct CohortTally {
  CohortTally(int groups, int ages) : classes(std::max(groups, 1), 2, 5, 5), adults(ages + 1) {}
  void clear() {
    classes.fill(0);
    adults.fill(0);
  }
  void add(const CohortTally& other) {
    for (std::int64_t k = 0; k < classes.size(); ++k)
      classes.storage()[static_cast<std::size_t>(k)] +=
          other.classes.storage()[static_cast<std::size_t>(k)];
    for (std::int64_t k = 0; k < adults.size(); ++k)
      adults.storage()[static_cast<std::size_t>(k)] +=
          other.adults.storage()[static_cast<std::size_t>(k)];
  }
  Array4<std::int64_t> classes;  // (group, 1 single / 2 couple, j, i)
  Vec1<std::int64_t> adults;     // (age index)
};

// One thread's working state: the household step's vectors, the woman's
// group counts and the thread's tally.
struct WomanScratch {
  WomanScratch(int slots, int groups, int ages)
      : household(slots), group_children(std::max(groups, 1)), tally(groups, ages) {}
  HouseholdYearScratch household;
  Vec1<std::int32_t> group_children;
  CohortTally tally;
};

// Follows one woman of a cohort from the first table age to the last birth
// age and adds her to the thread's tally.
void simulate_woman(const FertilityCohortSetup& setup, const HouseholdYearStep& step,
                    int entry_year, int table_mode, LecuyerStream stream, WomanScratch& w) {
  HouseholdYearScratch& h = w.household;
  const int groups = setup.groups.group_count(), slots = setup.child_age_slots;
  const int first_age = setup.first_table_age;
  h.children.fill(0.0);
  w.group_children.fill(0);
  double adults = 1.0;  // single at the first table age
  int g = 1, window_start = first_age;
  std::int32_t window_children = 0, earlier_group_children = 0;
  double snapshot_adults = 1.0;
  int snapshot = groups >= 1 ? snapshot_age(setup, 1) : 0;
  int count = groups >= 1 ? count_age(setup, 1) : 0;

  for (int age = first_age; age <= setup.last_birth_table_age; ++age) {
    const int k = age - first_age + 1;
    for (int gg = 1; gg <= groups; ++gg)
      if (age + 1 == setup.groups.grown_up_ages[static_cast<std::size_t>(gg - 1)])
        w.group_children(gg) = 0;
    h.birth = 0.0;
    step(age, entry_year + age - first_age, table_mode, adults, stream.next(), h);
    if (g <= groups && age >= snapshot) window_children += nint(h.birth);
    const double next_adults = nint(h.next_adults);
    w.tally.adults(k + 1) += static_cast<std::int64_t>(next_adults);

    // The snapshot reads the start of the year: her marital state then, and
    // the children born since the window opened who are still in the unit.
    if (g <= groups && age == snapshot) {
      snapshot_adults = adults;
      earlier_group_children = 0;
      for (int gg = 1; gg < g; ++gg) earlier_group_children += w.group_children(gg);
      for (int slot = 1; slot <= snapshot - window_start; ++slot)
        window_children += nint(h.children(slot));
    }
    if (g <= groups && age == count) {
      const int j = std::min<int>(earlier_group_children, 4) + 1;
      const int i = std::min<int>(window_children, 4) + 1;
      w.tally.classes(g, snapshot_adults <= 1.0 ? 1 : 2, j, i) += 1;
      w.group_children(g) += window_children;
      window_children = 0;
      window_start = count + 1;
      ++g;
      if (g <= groups) {
        snapshot = snapshot_age(setup, g);
        count = count_age(setup, g);
      }
    }
    adults = next_adults;
    for (int slot = 1; slot <= slots; ++slot) h.children(slot) = nint(h.next_children(slot));
  }
}

// The distributions of cohort b from the class counts: each row j over i
// divided by its total, or "no child for sure" for a row of fewer than 50
// women.
void store_distributions(const CohortTally& tally, int groups, int b, FertilityOutputs& out) {
  for (int g = 1; g <= groups; ++g)
    for (int member = 1; member <= 2; ++member) {
      Array4<double>& block = member == 1 ? out.single_blocks : out.couple_blocks;
      for (int j = 1; j <= kChildCountClasses; ++j) {
        std::int64_t total = 0;
        for (int i = 1; i <= kChildCountClasses; ++i) total += tally.classes(g, member, j, i);
        const bool enough = total >= kFewestWomenPerClass;
        for (int i = 1; i <= kChildCountClasses; ++i)
          block(g, b, j, i) = enough ? static_cast<double>(tally.classes(g, member, j, i)) /
                                           static_cast<double>(total)
                                     : (i == 1 ? 1.0 : 0.0);
      }
    }
}

// Expected adults at age index k + 1 in the year after the one simulated at
// age index k, where the table has that row.
void store_expected_adults(const CohortTally& tally, const FertilityCohortSetup& setup,
                           int entry_year, Array2<double>& expected_adults) {
  const int ages = setup.last_birth_table_age - setup.first_table_age + 1;
  for (int k = 1; k <= ages; ++k) {
    if (k + 1 > expected_adults.extent(1)) return;
    const int column = entry_year + k - 1 - setup.first_table_year + 2;
    if (column < 1 || column > expected_adults.extent(2))
      internal_error("expected adults of year " + std::to_string(entry_year + k) +
                     " lie outside the table years");
    expected_adults(k + 1, column) =
        static_cast<double>(tally.adults(k + 1)) / static_cast<double>(setup.women);
  }
}

int cohort_table_mode(int entry_year, int first_table_year) {
  if (entry_year == first_table_year - 2) return 3;  // the limit cohort of the distant past
  if (entry_year == first_table_year - 1) return 2;  // the limit cohort of the distant future
  return 1;
}

}  // namespace

void compute_fertility_cohorts(const FertilityCohortSetup& setup, Console& console,
                               const HouseholdYearStep& step, FertilityOutputs outputs) {
  outputs.single_blocks.fill(0.0);
  outputs.couple_blocks.fill(0.0);
  if (setup.last_entry_year < setup.first_entry_year) return;
  check_fertility_setup(setup, outputs);

  const int n = setup.women, groups = setup.groups.group_count();
  const int ages = std::max(setup.last_birth_table_age - setup.first_table_age + 1, 0);
  std::vector<WomanScratch> scratch(static_cast<std::size_t>(max_threads()),
                                    WomanScratch(setup.child_age_slots, groups, ages));
  CohortTally cohort(groups, ages);
  const int blocks = (n + kWomenPerBlock - 1) / kWomenPerBlock;

  for (int Y = setup.first_entry_year; Y <= setup.last_entry_year; ++Y) {
    const int b = Y - setup.first_entry_year + 1;
    console.line("calculating cohort " + std::to_string(Y) + " of " +
                 std::to_string(setup.first_entry_year) + " to " +
                 std::to_string(setup.last_entry_year));
    const int table_mode = cohort_table_mode(Y, setup.first_table_year);
    for (WomanScratch& s : scratch) s.tally.clear();
    // Each woman draws from her own stream and touches only her thread's
    // scratch, so no lock is needed and the thread count does not matter.
    parallel_for(0, blocks, Schedule::kDynamic, [&](int thread_id, std::int64_t block) {
      WomanScratch& s = scratch[static_cast<std::size_t>(thread_id)];
      const int first = static_cast<int>(block) * kWomenPerBlock + 1;
      const int last = std::min(first + kWomenPerBlock - 1, n);
      for (int w = first; w <= last; ++w)
        simulate_woman(setup, step, Y, table_mode,
                       LecuyerStream(setup.seed, member_substream(b, w)), s);
    });
    cohort.clear();
    for (const WomanScratch& s : scratch) cohort.add(s.tally);
    store_distributions(cohort, groups, b, outputs);
    // Without women there is no mean to take: the expected adults keep what
    // the caller gave them.
    if (outputs.expected_adults && Y >= setup.first_table_year && n >= 1)
      store_expected_adults(cohort, setup, Y, *outputs.expected_adults);
  }
}

void expected_adults_recursion(Array2<double>& expected_adults, const Array2<double>& marriage,
                               const Array2<double>& separation, const Array2<double>& pmort) {
  Array2<double>& E = expected_adults;
  const auto rows = E.extent(1), years = E.extent(2);
  for (std::int64_t cy = 1; cy <= years; ++cy) {
    const std::int64_t p = std::max<std::int64_t>(cy - 1, 1);
    for (std::int64_t r = 2; r <= rows; ++r) {
      const double e = E(r - 1, p), death = pmort(r - 1, p);
      E(r, cy) = 1.0 + (2.0 - e) * marriage(r - 1, p) +
                 (e - 1.0) * (1.0 - (death + (1.0 - death) * separation(r - 1, p)));
    }
  }
}
