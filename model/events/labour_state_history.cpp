/*
 * Extends a row's labour states past its records by copying each column from the one before, in
 * rising order so that the last given states travel through the whole run of presence.
 */
#include "events/labour_state_history.h"

#include <algorithm>
#include <string>

#include "core/fatal.h"
#include "core/nint.h"

void complete_labour_state_history(Job& job, std::int32_t row, int records_complete_year) {
  PopulationStore& p = job.population;
  const int T = std::min<int>(p.years_held, static_cast<int>(p.age.extent(2)));
  if (row < 1 || row > p.age.extent(1))
    fatal_stop({"labour-state history asked for row " + std::to_string(row),
                "expected a row within 1.." + std::to_string(p.age.extent(1)), kContactSupport});

  StoreArray2* states[] = {&p.semp, &p.pubsec, &p.wage_offer, &p.wage_offer2};
  auto present = [&](int c) { return p.age(row, c) > 0.5; };

  int first = 1;
  while (first <= T && !present(first)) ++first;
  // Turns a calendar year into a column: with reference period 4 at year 2010, records to 2011 end
  // at column 4 + 2011 - 2010 = 5.
  const int last_given =
      p.reference_period + records_complete_year - nint(job.options.SimulationFrameOptions(3));
  for (int c = std::max(first, last_given) + 1; c <= T && present(c - 1) && present(c); ++c)
    for (StoreArray2* s : states)
      if (s->present() && c <= s->extent(2)) (*s)(row, c) = (*s)(row, c - 1);
}
