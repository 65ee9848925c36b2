#pragma once
// The objective of the estimation: one evaluation puts the trial parameters
// into the options, solves and simulates the model, measures the moment
// deviations d and returns the loss d' W d. Every evaluation also records
// the loss, the parameters and d in the iteration history, rewrites the
// history file of its thousand evaluations in the job directory ("1store.csv"
// for evaluations 1 to 1000 of an optimiser run, "2store.csv" for 1001 to
// 2000, ...: one line per evaluation, loss, parameters, deviations, 7
// significant digits) and prints one progress line.

#include <cstdint>
#include <string>

#include "core/arrays.h"
#include "core/job.h"
#include "estimation/estimation_services.h"
#include "estimation/estimation_state.h"

// parameters(1..n) in slot order; returns the loss.
double estimation_loss(Job& job, EstimationState& state, const EstimationServices& services,
                       std::int32_t n, const Vec1<double>& parameters);

// Row r of the history table (evaluation 1000 (k - 1) + r) := loss,
// parameters, deviations; then file k holds rows 1 to r.
void write_estimation_history(const Job& job, EstimationState& state,
                              const Vec1<double>& deviations, std::int32_t n,
                              const Vec1<double>& parameters, double loss);

