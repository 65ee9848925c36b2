/*
 * Adds to free wealth the balances the store holds, so the year's balances must be set before this
 * runs.
 */
#include "population/total_wealth.h"

void set_total_wealth(PopulationStore& p, std::int32_t row, int t) {
  double total = p.w(row, t);
  if (p.OPpen.present() && p.OPpenb.present()) total += p.OPpenb(row, t);
  if (p.PPpen.present() && p.PPpenb.present()) total += p.PPpenb(row, t);
  if (p.isa.present()) total += p.isa(row, t);
  if (p.obw.present()) total += p.obw(row, t);
  p.w2(row, t) = total;
}
