#include "jobs/run_job.h"

#include <gtest/gtest.h>

#include "jobs/job_records.h"

namespace {

JobOptions options_with(std::initializer_list<std::tuple<OptionRecord JobOptions::*, int, double>> values) {
  JobOptions o;
  for (const auto& entry : kOptionRecordColumns) o.*entry.record = OptionRecord(entry.name, entry.length);
  for (const auto& [record, element, value] : values) (o.*record)(element) = value;
  return o;
}

}  // namespace

TEST(RunJob, FirstSwitchThatHoldsChoosesTheKind) {
  using K = JobKind;
  using O = JobOptions;
  const struct {
    const char* name;
    JobOptions options;
    JobKind kind;
  } cases[] = {
      {"nothing on", options_with({}), K::kSolveAndOrSimulate},
      {"projection before tax test",
       options_with({{&O::ModelOptions, 30, 0.6}, {&O::AnalysisOptions, 52, 1}}),
       K::kReferenceDataProjection},
      {"projection threshold is strict", options_with({{&O::ModelOptions, 30, 0.5}}),
       K::kSolveAndOrSimulate},
      {"tax test 1", options_with({{&O::AnalysisOptions, 52, 0.11}}), K::kTaxTest1},
      {"tax test 2", options_with({{&O::AnalysisOptions, 53, 1}}), K::kTaxTest2},
      {"fertility cache", options_with({{&O::ModelOptions, 31, 1}}), K::kFertilityCache},
      {"estimation", options_with({{&O::EstimationOptions, 1, 0.2}}), K::kEstimation},
      {"estimation at its threshold", options_with({{&O::EstimationOptions, 1, 0.1}}),
       K::kSolveAndOrSimulate},
      {"elasticities", options_with({{&O::ModelOptions, 70, 1}}), K::kIntertemporalElasticities},
      {"budget search", options_with({{&O::ModelOptions, 71, 1}}), K::kBudgetBalanceSearch},
      {"simulate only at 0.11", options_with({{&O::ModelOptions, 40, 0.11}}), K::kSimulateOnly},
      {"general equilibrium", options_with({{&O::EconomyOptions, 7, 1}}), K::kGeneralEquilibrium},
      {"elasticities before budget search",
       options_with({{&O::ModelOptions, 70, 1}, {&O::ModelOptions, 71, 1}}),
       K::kIntertemporalElasticities},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_job_kind(c.options), c.kind) << c.name;
}
