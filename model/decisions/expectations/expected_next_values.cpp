/*
 * Links a cell's kept out-turns to the next age's values by recording the first link row of each,
 * without copying the values themselves. The link is held by pointer and must outlive the result,
 * which has to be released before the next cell is built.
 */
#include "decisions/expectations/expected_next_values.h"

#include <algorithm>

#include "core/fatal.h"
#include "core/text.h"

void build_expected_next_values(const ValueFunctionLink& link, std::int64_t points_per_cell,
                                const Vec1<std::int64_t>& destination_cell, int kept,
                                bool quasi_hyperbolic, ExpectedNextValues& values) {
  // A cell's values left in place mean the solver did not release the last
  // cell; reusing them would hand one cell the other's values.
  if (values.present()) fatal_stop({"Allocation error in dV2_str"});
  const int members = quasi_hyperbolic ? 3 : 1;
  const long long link_rows = static_cast<long long>(link.point_count());
  if (link.column_count() < members)
    fatal_stop(
        {format("the value-function link of the next age has %d columns, but the expectations "
                "need %d",
                link.column_count(), members)});
  const std::int64_t p = std::max<std::int64_t>(points_per_cell, 0);
  kept = std::max(kept, 0);
  // A longer destination vector is accepted, and only its first `kept` entries are used.
  if (destination_cell.extent(1) < kept)
    internal_error(format("%d kept out-turns but %lld destination cells", kept,
                          static_cast<long long>(destination_cell.extent(1))));
  values.first_row_.resize(static_cast<std::size_t>(kept));
  for (int i = 1; i <= kept; ++i) {
    const std::int64_t first = destination_cell(i);
    // With 10 points per cell and 100 link rows, a first row of 91 ends at 100 and passes, while
    // 92 would end at 101 and stops. With no points nothing is read, so the destination is not
    // tested.
    if (p > 0 && (first < 1 || first + p - 1 > link_rows))
      fatal_stop({format(
          "out-turn %d of the cell leads to next-age points %lld to %lld, "
          "outside the %lld points of the next age's value-function link",
          i, static_cast<long long>(first), static_cast<long long>(first + p - 1), link_rows)});
    values.first_row_[static_cast<std::size_t>(i - 1)] = first;
  }
  values.link_ = &link;
  values.rows_ = p;
  values.member_count_ = members;
}
