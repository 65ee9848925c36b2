#pragma once
#include <string>

#include "core/job.h"

// The version check and the job's start-up lines, on the job loop's loads.
void announce_job(Job& job);

// x with two decimals, no leading blank for versions from 0 to 999.99.
std::string format_version(double x);
// The edition text of a country tax code ("" from 4.5 on).
const char* edition_text(double country_code);
