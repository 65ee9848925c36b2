#pragma once
// What a loaded job does, chosen by its option records.

#include "core/job_options.h"

enum class JobKind {
  kReferenceDataProjection,
  kTaxTest1,
  kTaxTest2,
  kFertilityCache,
  kEstimation,
  kIntertemporalElasticities,
  kBudgetBalanceSearch,
  kSimulateOnly,
  kGeneralEquilibrium,
  kSolveAndOrSimulate,
};

// The first switch that is on decides what the job does.
JobKind choose_job_kind(const JobOptions& options);

// Whether the job runs the population simulation (which saves its population
// when save_output_flag is set): every kind but the reference projection, the
// tax tests, the fertility cache and a solve-only job.
bool job_simulates_population(const JobOptions& options);
