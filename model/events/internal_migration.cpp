/*
 * Fills the missing regions of one row in two passes that use the same draws and tables. Table
 * sizes are checked first. A backward pass then runs from the year before the reference year down
 * to column 1, and a forward pass follows the last complete year. Each year's result is the origin
 * for the next, so neither loop can be reordered. With fewer than two regions the answer is 1 and
 * neither tables nor draws are read.
 */
#include "events/internal_migration.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/nint.h"
#include "events/event_table_reads.h"

namespace {

[[noreturn]] void migration_stop() {
  fatal_stop({"problem evaluating internal migration", "please contact the TOVEK for assistance"});
}

// Draws are stored by age, one column per year of age from ModelOptions(6) on: if that is 20, age
// 24 reads column 5.
double migration_draw(const Job& job, int row, double age) {
  return table_at(job.innovations.migration_draws, "migration draws (innovation 15)", row,
                  nint(age - job.options.ModelOptions(6) + 1));
}

// A region to move from or back from must be one of the R regions; a year
// without one gives no origin for the move.
int known_region(double value, int R) {
  const int k = nint(value);
  if (k < 1 || k > R) migration_stop();
  return k;
}

void require_tables(const Job& job, int R) {
  const MigrationTables& m = job.migration;
  if (m.M1.extent(1) < 13 || m.M1.extent(2) < R || m.M1.extent(3) < R || m.M2.extent(1) < 13 ||
      m.M2.extent(2) < R)
    fatal_stop({"internal migration of " + std::to_string(R) +
                    " regions needs the region transition table (13 x R x R) and the region "
                    "weight table (13 x R)",
                "please revise the migration parameters and restart"});
}

}  // namespace

int migration_age_band(double age) {
  if (age < 20.0) return 1;
  return std::min(13, static_cast<int>(std::trunc((age - 15.0) / 5.0)) + 1);
}

void simulate_internal_migration(Job& job, std::int32_t row, int records_complete_year) {
  PopulationStore& p = job.population;
  const JobOptions& o = job.options;
  const int R = job.settings.region_count;
  const int T = p.years_held;
  const MigrationTables& m = job.migration;
  if (R >= 2) require_tables(job, R);
  // Sized once per thread: the rows of a population run on parallel threads.
  thread_local std::vector<double> weight;
  weight.assign(static_cast<std::size_t>(std::max(R, 0)), 0.0);

  if (job.settings.fresh_population_flag == 1 && p.reference_period > 1) {
    for (int t = p.reference_period - 1; t >= 1; --t) {
      if (!(p.age(row, t) > 0.1)) continue;
      if (R < 2) {
        p.region(row, t) = 1;
        continue;
      }
      const double a = p.age(row, t);
      const int b = migration_age_band(a);
      const int k = known_region(p.region(row, t + 1), R);
      double S = 0.0;
      // Here j is the origin and k the known later region. With stay rates 0.9 and 0.7 and weights
      // 0.6 and 0.4, k = 1 gives 0.54 and 0.12, or 0.818 and 0.182 after division by S.
      for (int j = 1; j <= R; ++j) S += weight[j - 1] = m.M1(b, j, k) * m.M2(b, j);
      if (S < 0.00001) migration_stop();
      const double u = migration_draw(job, row, a);
      double cumulative = 0.0;
      int chosen = 0;
      for (int j = 1; j <= R && chosen == 0; ++j) {
        cumulative += weight[j - 1] / S;
        if (u <= cumulative) chosen = j;
      }
      if (chosen == 0) migration_stop();
      p.region(row, t) = chosen;
    }
  }

  // The column of `records_complete_year`: base year 2010 in column 4 puts 2012 in column 6, so
  // drawing starts at column 7.
  const int first = records_complete_year - nint(o.SimulationFrameOptions(3)) + p.reference_period;
  for (int t = std::max(2, first + 1); t <= T; ++t) {
    if (!(p.age(row, t) > 0.1) || !(p.region(row, t) < 0.5)) continue;
    if (R < 2) {
      p.region(row, t) = 1;
      continue;
    }
    const double a = p.age(row, t);
    // The move starts from last year's region, so the band is that of last year's age, while the
    // draw is that of age a.
    const int b = migration_age_band(a - 1.0);
    const int i = known_region(p.region(row, t - 1), R);
    const double u = migration_draw(job, row, a);
    double cumulative = 0.0;
    int chosen = 0;
    for (int j = 1; j <= R && chosen == 0; ++j) {
      cumulative += m.M1(b, i, j);
      if (u <= cumulative) chosen = j;
    }
    if (chosen == 0) migration_stop();
    p.region(row, t) = chosen;
  }
}
