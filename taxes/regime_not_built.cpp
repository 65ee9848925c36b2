/*
 * Ends the process with a message that opens with the given regime text; it never returns.
 */
#include <string>

#include "regimes.h"
#include "tax_stop.h"

namespace taxes {

void regime_not_built(const char* regime) {
  tax_fatal_stop({std::string(regime) + " is not yet built in this version of the taxes library",
                  "and restart the simulation with another tax function"});
}

}  // namespace taxes
