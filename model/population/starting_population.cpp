#include "population/starting_population.h"

void initialise_starting_population(Job& /*job*/) {}
