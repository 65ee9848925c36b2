#pragma once
// Completion of the histories the simulation derives from a person's base
// records: the age path, the region path, failed tertiary study, the health
// states of the years before the observed one and, from those health states,
// the disability state of every year held. The steps run in this order for one row, so each sees what the
// earlier ones wrote (the age path decides which years the later steps fill).
// The years up to `demographic_projection_start_year` are taken as given by the
// records. Called from serial code; every row on its own, so the rows of a
// whole-population call run in parallel with the serial call's result.

#include <cstdint>
#include <optional>

#include "core/job.h"

// The steps for one row, or, without one, for rows 1..unit_count one after the
// other (unit_count read once on entry).
void complete_person_histories(Job& job, std::optional<std::int32_t> row = std::nullopt);
