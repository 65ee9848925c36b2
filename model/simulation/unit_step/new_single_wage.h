#pragma once
// The wage routine the closing of a unit's year uses for the next year's
// human capital of a new single when neither estimated wage equation is on:
// the wage profiles, with the single's sector and student status taken as
// unchanged over the year (a change of household does not move either) and
// its employment indicator of the year.

#include "events/unit_split.h"

WageFromProfiles new_single_wage_from_profiles();
