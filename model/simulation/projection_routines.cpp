#include "simulation/projection_routines.h"

#include "core/fatal.h"

// The family events' partner search and wage offers are linked in here.
// Until they are part of the build, a projection that needs one of them stops
// with an internal error rather than projecting a unit without it.
ProjectionRoutines projection_routines_of_events() {
  ProjectionRoutines routines;
  routines.partner_search = [](const Job&, int, int, int, int&) -> bool {
    internal_error("the partner search of the family events is not part of this build");
  };
  routines.wage_offer = [](Job&, const WageOfferQuery&) -> WageOfferResult {
    internal_error("the wage offers of the family events are not part of this build");
  };
  return routines;
}
