#pragma once
#include "core/job.h"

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

// Runs the loaded job; releases the population store when one is left in memory.
void run_job(Job& job);
