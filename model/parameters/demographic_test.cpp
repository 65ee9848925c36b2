/*
 * Follows a fixed number of units per cohort through a household step supplied by the caller and
 * turns their integer states into means by cohort and age. Within a cohort the ages run in
 * sequence and the units in parallel: a step reads the current arrays and writes the next ones,
 * which are swapped before the means are stored. Random numbers belong to the unit and not to the
 * thread, so the tables do not depend on the thread count.
 */
#include "parameters/demographic_test.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/parallel_for.h"
#include "core/path_names.h"
#include "core/text.h"
#include "numerics/csv_number_format.h"
#include "numerics/csv_table.h"

namespace fs = std::filesystem;

namespace {

// The units at one age index and the next, swapped after every step.
struct TestUnits {
  TestUnits(int units, int slots)
      : adults(units), next_adults(units), children(slots, units), next_children(slots, units) {}
  Vec1<std::int32_t> adults, next_adults;
  Array2<std::int32_t> children, next_children;  // (slot, unit)
};

// Sums in 64-bit integers before the one division, so the total is exact in whatever order the
// units are taken. There must be at least one unit, as n is the divisor. With 40 units of which 10
// have a second adult, the mean is 50 / 40 = 1.25.
void store_means(const TestUnits& u, int c, int j, DemographicTestTables& tables) {
  std::int64_t adults = 0, children = 0;
  for (std::int64_t i = 1; i <= u.adults.size(); ++i) {
    adults += u.adults(i);
    for (std::int64_t slot = 1; slot <= u.children.extent(1); ++slot)
      children += u.children(slot, i);
  }
  const double n = static_cast<double>(u.adults.size());
  tables.mean_adults(c, j) = static_cast<double>(adults) / n;
  tables.mean_children(c, j) = static_cast<double>(children) / n;
}

}  // namespace

DemographicTestTables simulate_demographic_test(const DemographicTestSetup& setup,
                                                const HouseholdYearStep& step) {
  const int n = setup.units, slots = setup.child_age_slots;
  // Both ends count, and a reversed range becomes 0 instead of a negative array size: ages 20 to
  // 24 give 5, cohorts 2000 to 1999 give 0.
  const int ages = std::max(setup.last_model_age - setup.first_table_age + 1, 0);
  const int cohorts = std::max(setup.last_cohort_entry_year - setup.first_cohort_entry_year + 1, 0);
  DemographicTestTables tables{Array2<double>(cohorts, ages), Array2<double>(cohorts, ages)};
  // Returns ahead of the checks below, so a job without cohorts or ages gets empty tables even
  // when it has no units.
  if (cohorts == 0 || ages == 0) return tables;
  if (n < 1)
    fatal_stop(
        {"demographic test: no units to simulate per cohort",
         "(DemographicOptions element 4 is " + std::to_string(n) + ", at least 1 expected)"});
  if (slots < 1)
    fatal_stop({"demographic test: no child age slots", "(DemographicOptions element 6 gives " +
                                                            std::to_string(slots) +
                                                            ", at least 1 expected)"});

  TestUnits u(n, slots);
  std::vector<LecuyerStream> streams(static_cast<std::size_t>(n));
  std::vector<HouseholdYearScratch> scratch = household_scratch_per_thread(max_threads(), slots);
  for (int c = 1; c <= cohorts; ++c) {
    // Adding an age to this gives the calendar year: entry in 2000 at age 20 gives 1980 for c = 1
    // and 1981 for c = 2.
    const int birth_year = setup.first_cohort_entry_year + c - 1 - setup.first_table_age;
    u.adults.fill(1);
    u.children.fill(0);
    for (int i = 1; i <= n; ++i)
      streams[static_cast<std::size_t>(i - 1)] = LecuyerStream(setup.seed, member_substream(c, i));
    store_means(u, c, 1, tables);
    // Stops one age early because the step at an age fills the next one; if the first table age is
    // also the last model age, only the starting state is stored.
    for (int age = setup.first_table_age; age <= setup.last_model_age - 1; ++age) {
      const int year = birth_year + age;
      // Each unit reads its own state at this age and writes only its own
      // state at the next, so no lock is needed.
      parallel_for(1, n + 1, Schedule::kDynamic, [&](int thread_id, std::int64_t i) {
        HouseholdYearScratch& s = scratch[static_cast<std::size_t>(thread_id)];
        for (int slot = 1; slot <= slots; ++slot) s.children(slot) = u.children(slot, i);
        const double draw = streams[static_cast<std::size_t>(i - 1)].next();
        step(age, year, 0, static_cast<double>(u.adults(i)), draw, s);
        u.next_adults(i) = nint(s.next_adults);
        for (int slot = 1; slot <= slots; ++slot)
          u.next_children(slot, i) = nint(s.next_children(slot));
      });
      std::swap(u.adults, u.next_adults);
      std::swap(u.children, u.next_children);
      // The state now belongs to age + 1: the step at the first table age fills column 2, as
      // column 1 holds the start.
      store_means(u, c, age - setup.first_table_age + 2, tables);
    }
  }
  return tables;
}

fs::path demographic_test_directory(const Run& run, const std::string& job_name) {
  if (!run.job_directory.empty()) return run.job_directory;
  const std::string name = trim(job_name);
  if (!is_plain_path_name(name))
    fatal_stop({"demographic test: the job name \"" + name + "\" cannot name a folder",
                "under " + (run.root_directory / "simulations").string()});
  const fs::path directory = run.root_directory / "simulations" / name;
  // With an error code a failure ends in the fatal stop below and not in a filesystem exception; a
  // folder that already exists is no error.
  std::error_code error;
  fs::create_directories(directory, error);
  if (error) fatal_stop({"demographic test: could not create the folder " + directory.string()});
  return directory;
}

void write_demographic_test_tables(const DemographicTestTables& tables, const fs::path& directory) {
  CsvBuffer buffer;
  buffer.row_count = static_cast<std::int32_t>(tables.mean_adults.extent(1));
  buffer.column_count = static_cast<std::int32_t>(tables.mean_adults.extent(2));
  // Whole numbers (the integer code; the digits play no part there).
  constexpr int kDigits = 5;
  buffer.values = tables.mean_adults;
  write_table_csv(buffer, (directory / "na_a.csv").string(), kCsvInteger, kDigits);
  buffer.values = tables.mean_children;
  write_table_csv(buffer, (directory / "nk_a.csv").string(), kCsvInteger, kDigits);
}

void run_demographic_test_tables(const DemographicTestSetup& setup, const HouseholdYearStep& step,
                                 const fs::path& directory) {
  write_demographic_test_tables(simulate_demographic_test(setup, step), directory);
  end_program({"completed demographic analysis"});
}
