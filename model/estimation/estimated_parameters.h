#pragma once
// The estimated parameters as the optimiser sees them: a plain vector whose
// slots map onto option elements chosen by EstimationOptions flags 11 to 18,
// in this order (a flag above 0.5 adds its slot or slots):
//   11 ModelOptions 2     12 ModelOptions 1     13 ModelOptions 8
//   14 ModelOptions 9     15 CouplesParameters 17
//   16 ModelOptions 51    17 ModelOptions 52    18 ModelOptions 37, then 38
// The first-stage parameter (FirstStageOptions element 1 above 0.5) has one
// slot and stands for no option element: packing gives it 0, and a trial
// value of it changes nothing in the model.
//
// Each routine counts the slots the flags select and stops the run when the
// caller's count differs, each with its own message so that the failing call
// can be told apart.

#include <cstdint>

#include "core/arrays.h"
#include "core/job_options.h"

// The number of second-stage slots the flags select (0 to 9).
int second_stage_slot_count(const JobOptions& options);
// 1 when FirstStageOptions element 1 is above 0.5, else 0.
int first_stage_slot_count(const JobOptions& options);

// vector(1..count) := the selected option elements, in slot order.
void pack_second_stage_params(JobOptions& options, std::int32_t count, Vec1<double>& vector);
// The selected option elements := vector(1..count), in slot order.
void unpack_second_stage_params(JobOptions& options, std::int32_t count,
                                const Vec1<double>& vector);
// vector(1) := 0 when the first-stage parameter is present; its count must be
// first_stage_count.
void pack_first_stage_params(const JobOptions& options, std::int32_t first_stage_count,
                             Vec1<double>& vector);
// Changes nothing: checks the first-stage slot count against first_stage_count.
void check_first_stage_params(const JobOptions& options, std::int32_t first_stage_count,
                              const Vec1<double>& vector);
