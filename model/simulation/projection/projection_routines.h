#pragma once
// The routines of other subsystems that the reference-data projection calls
// for each unit, taken as callables: the family events' partner search and
// wage offers, and the taxes library. Tests pass their own; the job's own
// are those of projection_routines_of_events().

#include <functional>

#include "core/job.h"
#include "decisions/budget/tax_wrapper.h"
#include "events/step_records.h"

// The partner row of the reference adult in `row`, column `column`: the first
// row j from 1 to `bound`, j != row, of the same benefit unit. Returns false,
// with no message, when there is none.
using PartnerSearch =
    std::function<bool(const Job& job, int column, int row, int bound, int& partner_row)>;

// What the wage-offer routine is given for the reference adult of one unit.
struct WageOfferQuery {
  int row = 0;
  int period = 0;  // age index
  int column = 0;  // year column of the store
  int age = 0;
  int year = 0;
  int pension_age = 0;
  int education_level = 1;
  double training = 0.0;
  const StateBoundsRecord* state_bounds = nullptr;  // of the age
};
struct WageOfferResult {
  double earnings1 = 0.0;
  double wage_offer1 = 0.0;
  double earnings2 = 0.0;
  double further = 0.0;  // not used by the projection
};
// Sets the adults' earnings of the year; writes labinc and leis of the row and
// may set emp1 or emp2 of the year to 0.
using WageOfferRoutine = std::function<WageOfferResult(Job& job, const WageOfferQuery& query)>;

struct ProjectionRoutines {
  PartnerSearch partner_search;
  WageOfferRoutine wage_offer;
  TaxVarsRoutine* tax_routine = nullptr;  // null: the taxes library itself
};

// The job's own routines: the family events' partner search and wage offers
// and the taxes library.
ProjectionRoutines projection_routines_of_events();
