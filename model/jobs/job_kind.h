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
