#pragma once
// Human capital of one adult for the next period from the derived wage
// profiles: an entry wage for a person leaving student status, the
// autoregressive process along the sector's age-by-year profile when the
// sector stays, or a fresh draw from the next sector's wage distribution when
// it changes. Reads job records only and writes nothing: safe on parallel
// threads.

#include <cstdint>

#include "core/job.h"

struct WageProfileCase {
  std::int32_t age = 0;            // this period
  std::int32_t calendar_year = 0;  // this period
  std::int32_t education_level = 1;
  double student = 0.0;  // 0 none; 1 or 2 the shorter or longer study
  double self_employed = 0.0;
  double public_sector = 0.0;
  double adults = 1.0;
  double humcap = 0.0;
  double employment = 0.0;  // the employment measure of the period
  double draw = 0.0;        // standard normal
  double student_next = 0.0;
  std::int32_t stage_ends_now = 0;  // nonzero: an education stage ends at this age
  double self_employed_next = 0.0;
  double public_sector_next = 0.0;
  double adults_next = 1.0;
};

// Next period's human capital. Profile values are read at the next age and
// year; a table that does not reach them stops the run naming the table.
double compute_wage_from_profiles(const Job& job, const WageProfileCase& c);
