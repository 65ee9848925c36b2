#include "jobs/job_kind.h"

JobKind choose_job_kind(const JobOptions& o) {
  if (o.ModelOptions(30) > 0.5) return JobKind::kReferenceDataProjection;
  if (o.AnalysisOptions(52) > 0.1) return JobKind::kTaxTest1;
  if (o.AnalysisOptions(53) > 0.1) return JobKind::kTaxTest2;
  if (o.ModelOptions(31) > 0.5) return JobKind::kFertilityCache;
  if (o.EstimationOptions(1) > 0.1) return JobKind::kEstimation;
  if (o.ModelOptions(70) > 0.1) return JobKind::kIntertemporalElasticities;
  if (o.ModelOptions(71) > 0.1) return JobKind::kBudgetBalanceSearch;
  if (o.ModelOptions(40) > 0.1) return JobKind::kSimulateOnly;
  if (o.EconomyOptions(7) > 0.1) return JobKind::kGeneralEquilibrium;
  return JobKind::kSolveAndOrSimulate;
}

bool job_simulates_population(const JobOptions& o) {
  switch (choose_job_kind(o)) {
    case JobKind::kReferenceDataProjection:
    case JobKind::kTaxTest1:
    case JobKind::kTaxTest2:
    case JobKind::kFertilityCache:
      return false;
    case JobKind::kSolveAndOrSimulate:
      return o.ModelOptions(29) > 0.5;
    default:
      return true;
  }
}
