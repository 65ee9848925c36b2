#include "simulation/projection/projection_routines.h"

#include "events/spouse_links.h"
#include "events/unit_earnings.h"

namespace {

bool find_partner(const Job& job, int column, int row, int bound, int& partner_row) {
  std::int32_t found = 0, not_found = 0;
  SPOUSE_FIND(job, column, row, found, bound, &not_found);
  partner_row = found;
  return not_found == 0;
}

// The wage offers of the year are the earnings and leisure of the unit: the
// wage rate of the reference adult is its offer.
WageOfferResult offer_wages(Job& job, const WageOfferQuery& q) {
  UnitEarningsCase c;
  c.row = q.row;
  c.period = q.period;
  c.column = q.column;
  c.age = q.age;
  c.calendar_year = q.year;
  c.state_pension_age = q.pension_age;
  c.education_level = q.education_level;
  c.training = q.training;
  const UnitEarnings e =
      compute_earnings_and_leisure(job, c, q.state_bounds ? *q.state_bounds : StateBoundsRecord{});
  WageOfferResult r;
  r.earnings1 = e.earnings1;
  r.wage_offer1 = e.wage_rate;
  r.earnings2 = e.earnings2;
  r.further = e.hours_ratio;
  return r;
}

}  // namespace

ProjectionRoutines projection_routines_of_events() {
  ProjectionRoutines routines;
  routines.partner_search = find_partner;
  routines.wage_offer = offer_wages;
  return routines;
}
