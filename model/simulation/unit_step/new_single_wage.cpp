/*
 * Returns a callback without captured state that copies the new single's inputs into a profile
 * case and passes it to the profile wage computation.
 */
#include "simulation/unit_step/new_single_wage.h"

#include "events/wages_from_profiles.h"

WageFromProfiles new_single_wage_from_profiles() {
  return [](Job& job, const NewSingleWageInputs& in) {
    const PopulationStore& p = job.population;
    WageProfileCase c;
    c.age = in.age;
    c.calendar_year = in.calendar_year;
    c.education_level = in.education;
    c.self_employed = c.self_employed_next = in.semp;
    c.public_sector = c.public_sector_next = in.pubsec;
    c.adults = in.adults_now;
    c.adults_next = in.adults_next;
    c.humcap = in.humcap;
    // The presence and extent tests must precede the read; a row or year outside `emp2` counts as
    // not employed.
    const bool employed = p.emp2.present() && in.row <= p.emp2.extent(1) &&
                          in.year_column <= p.emp2.extent(2) &&
                          p.emp2(in.row, in.year_column) > 0.5;
    c.employment = employed ? 1.0 : 0.0;
    c.draw = in.shock;
    return compute_wage_from_profiles(job, c);
  };
}
