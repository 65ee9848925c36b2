/*
 * Sets the store-full flag, year and message together, replacing any earlier record.
 */
#include "population/cross_section_status.h"

#include <cstdio>

void record_store_full(CrossSectionStatus& status, int last_full_year) {
  status.store_full = 1;
  status.last_full_year = last_full_year;
  // A 32-bit int needs at most 12 characters, sign and terminator included.
  char year[16];
  std::snprintf(year, sizeof year, "%4d", last_full_year);
  std::string text = std::string("evolving cross-section projected to ") + year;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  status.message = text;
}
