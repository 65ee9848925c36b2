/*
 * Picks one permitted pair of health states from a table and derives two flags from an age. The
 * pair search scans the chosen column in row order, counting permitted cells, and returns the
 * running count at the nearest one rather than its row. Nothing is kept between calls; results
 * leave through reference parameters.
 */
#include "numerics/health_pairs.h"

#include <cstdlib>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"

void find_nearest_active_cell(const Job& job, const Array2<double>& health_pair_table,
                              std::int32_t age, std::int32_t j_target, std::int32_t m_target,
                              std::int32_t& ordinal) {
  const std::int32_t h = nint(job.options.HealthOptions(1));
  // The product is taken in 64 bits so that a large h cannot overflow before the size test guards
  // the indexing below.
  if (h < 1 || health_pair_table.extent(1) < static_cast<std::int64_t>(h) * h ||
      health_pair_table.extent(2) < 2)
    fatal_stop({format("health_pair_table has %lld rows and %lld columns, but %d health states "
                       "(HealthOptions element 1) need %d rows and 2 columns",
                       static_cast<long long>(health_pair_table.extent(1)),
                       static_cast<long long>(health_pair_table.extent(2)), h, h * h),
                "please check the health parameter workbook"});
  const std::int32_t column = age > nint(job.options.HealthOptions(7)) ? 2 : 1;
  const std::int32_t t = nint(job.options.HealthOptions(12));

  std::int32_t active = 0, best = 0, best_distance = 9999;
  for (std::int32_t j = 1; j <= h; ++j) {
    const std::int32_t wj = (j - t) * (j_target - t) < 0 ? 10 : 1;
    for (std::int32_t m = 1; m <= h; ++m) {
      // The negated test also skips NaN cells.
      if (!(health_pair_table((j - 1) * h + m, column) > 0.5)) continue;
      ++active;
      // A state equal to t gives a product of 0 and keeps weight 1. With t = 2 and target 3, state
      // 1 costs 10 * 2 = 20, state 6 only 3.
      const std::int32_t wm = (m_target - t) * (m - t) < 0 ? 10 : 1;
      const std::int32_t distance = wm * std::abs(m - m_target) + wj * std::abs(j - j_target);
      if (distance == 0) {
        ordinal = active;
        return;
      }
      // Strict comparison keeps the earlier cell on a tie.
      if (distance < best_distance) {
        best_distance = distance;
        best = active;
      }
    }
  }
  // An ordinal of 0 would index before the first permitted pair.
  if (active == 0)
    fatal_stop({format("health_pair_table permits no pair of health states in column %d",
                       column),
                "please check the health parameter workbook"});
  ordinal = best;
}

void get_policy_switch_flags(const Job& job, std::int32_t age, std::int32_t& first_flag,
                             std::int32_t& second_flag) {
  const OptionRecord& pension = job.options.PensionOptions;
  if (pension(156) < 0.5) {
    first_flag = 1;
    second_flag = 1;
  } else if (pension(157) > 0.5) {
    const std::int32_t end_age = nint(pension(158));
    if (age <= end_age) {
      first_flag = 0;
      // With an end age of 70: 69 gives 0, 0; 70 gives 0, 1; 71 gives 1, 1.
      second_flag = age == end_age ? 1 : 0;
    } else {
      first_flag = 1;
      second_flag = 1;
    }
  } else {
    first_flag = 0;
    second_flag = 0;
  }
}
