/*
 * Finds a unit's cell in the health pair table and decides which adult counts as the first, so
 * that solved employment choices go to the right one.
 */
#include "simulation/unit_step/unit_health_cell.h"

#include "core/nint.h"
#include "numerics/health_pairs.h"
#include "simulation/unit_step/unit_store_cells.h"

UnitHealthCell unit_health_cell(const Job& job, std::int32_t row, std::int32_t p,
                                const UnitPeriodRecord& record) {
  const JobOptions& o = job.options;
  const PopulationStore& s = job.population;
  const std::int32_t age = record(3);
  UnitHealthCell h;
  const int first_health_age = nint(o.HealthOptions(7));
  const bool all_ages = o.HealthOptions(3) > 0.5;
  h.modelled = o.ModelOptions(45) > 0.5 && (first_health_age < age || all_ages);
  // Without modelled health the caller gets the struct's defaults.
  if (!h.modelled) return h;

  const std::int32_t h1 = nint(required(s.hlthstate, "hlthstate")(row, p));
  if (s.na(row, p) > 1.5 && record(1) == 1) {
    const std::int32_t partner = required(s.spouse_link, "spouse_link")(row, p);
    if (partner < 1 || partner > s.age.extent(1))
      internal_error(
          format("the benefit unit of row %d has two adults in year column %d, but its "
                 "partner row is %d",
                 row, p, partner));
    // A partner at or below the first health age keeps the default partner_health, unless health
    // applies at all ages.
    if (nint(s.age(partner, p)) > first_health_age || all_ages)
      h.partner_health = nint(s.hlthstate(partner, p));
  }
  const std::int32_t h2 = h.partner_health;
  std::int32_t lower = h2, higher = h1;
  // Health 1 against 2 swaps the adults; equal states leave adult_order as it was.
  if (h1 < h2) {
    lower = h1;
    higher = h2;
    h.adult_order = 2;
  }
  find_nearest_active_cell(job, job.health_pair_table, age, lower, higher, h.cell);
  return h;
}
