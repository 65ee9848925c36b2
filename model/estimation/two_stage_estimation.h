#pragma once
// Estimation by simulated moments in one or two stages. The initial
// estimation minimises the loss d' W d with W the inverse of the data
// covariance of the target moments; the optimal estimation (EstimationOptions
// element 3 above 0.5) starts from the initial estimate with W the inverse of
// the moment covariance Omega of the initial estimation. After each stage:
// the model at the estimate gives the deviations d0 and the moment
// covariance S; the Jacobian G of the moments is the mean of four one-sided
// difference quotients per parameter, at 0.95, 0.99, 1.01 and 1.05 times the
// estimate, each divided by the step taken, (f - 1) x_j (an estimate of 0 is
// stepped by -0.05, -0.01, 0.01 and 0.05 instead); Omega = sample_rows (S + Q)
// with Q = F V F' from the first-stage Jacobian F and covariance V; the VCV is
// the sandwich of sandwich_vcv.h. The estimate is put back into the options,
// the results written (estimation_results.h) and a timing line printed.
//
// Estimated parameters: slot k (1 to 9) when EstimationOptions element 10 + k
// is above 0.5, searched between elements 60 + 2k and 59 + 2k from their
// midpoint, in the same box in both stages.

#include <cstdint>
#include <vector>

#include "core/job.h"
#include "estimation/estimation_results.h"
#include "estimation/estimation_services.h"

std::vector<EstimationStageResult> run_two_stage_estimation(
    Job& job, std::int32_t integer_option_count, std::int32_t real_option_count,
    const EstimationServices& services = estimation_services_of_job());
