/*
 * Checks the job dispatcher without running any model code. The first test feeds option sets to
 * choose_job_kind and compares the kind chosen. The second passes run_job a table of recording
 * steps, which append their names to a shared trace, and compares that trace with the sequence
 * expected. Two flags at namespace scope stand for what is left in memory, so they and the trace
 * must be set afresh before each run.
 */
#include "jobs/run_job.h"

#include <gtest/gtest.h>

#include "jobs/job_records.h"
#include "testing/test_job.h"

#include <string>
#include <vector>

namespace {

// Builds options from triples of record, element and value; the record is a pointer to member, so
// one list can mix ModelOptions with AnalysisOptions. An empty list gives the options with no
// switch set.
JobOptions options_with(std::initializer_list<std::tuple<OptionRecord JobOptions::*, int, double>> values) {
  JobOptions o;
  // Each record gets its name and length before any element is written; done afterwards, this
  // would replace the values just set.
  for (const auto& entry : kOptionRecordColumns) o.*entry.record = OptionRecord(entry.name, entry.length);
  for (const auto& [record, element, value] : values) (o.*record)(element) = value;
  return o;
}

}  // namespace

// Covers thresholds and precedence. ModelOptions element 30 selects the projection at 0.6 but not
// at 0.5, and EstimationOptions element 1 selects estimation at 0.2 but not at 0.1. Rows with two
// switches on show which is looked at first: element 70 wins over element 71.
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
  // EXPECT_EQ lets the remaining rows run after a mismatch, and the name tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(choose_job_kind(c.options), c.kind) << c.name;
}

namespace {

// Recording steps: each appends its name; the two queries answer as set.
std::vector<std::string> trace;
// These are globals because the queries in the step table are plain function pointers and cannot
// capture a test's locals.
bool solution_in_memory = false;
bool store_in_memory = false;

// Each name yields a separate function, which is what lets a plain pointer of type Step know what
// to record.
template <const char* Name>
void record(Job&) {
  trace.emplace_back(Name);
}
// Named arrays rather than literals, since a string literal cannot be a template argument.
constexpr char kGrid[] = "grid", kSolve[] = "solve", kReleaseSolution[] = "release solution",
               kInnovations[] = "innovations", kStart[] = "starting population",
               kSimulate[] = "simulate", kSaveInnovations[] = "save and release innovations",
               kProjection[] = "projection", kAnalyses[] = "analyses",
               kReleaseStore[] = "release population", kTaxTest1[] = "tax test 1",
               kTaxTest2[] = "tax test 2", kEstimation[] = "estimation",
               kElasticities[] = "elasticities", kBudget[] = "budget search",
               kEquilibrium[] = "general equilibrium";

// The order has to match the members of JobSteps; a swapped pair would compile and record the
// wrong name.
JobSteps recording_steps() {
  return {record<kGrid>,        record<kSolve>,          record<kReleaseSolution>,
          record<kInnovations>, record<kStart>,          record<kSimulate>,
          record<kSaveInnovations>, record<kProjection>, record<kAnalyses>,
          record<kReleaseStore>, record<kTaxTest1>,      record<kTaxTest2>,
          record<kEstimation>,  record<kElasticities>,   record<kBudget>,
          record<kEquilibrium>,
          [](const Job&) { return solution_in_memory; },
          [](const Job&) { return store_in_memory; }};
}

}  // namespace

// The steps of every job kind in their order, and what is released after.
TEST(RunJob, EachKindRunsItsStepsInOrder) {
  using O = JobOptions;
  using Steps = std::vector<std::string>;
  // The four steps that simulate runs, shared by the rows whose job simulates through it.
  const Steps simulation{kInnovations, kStart, kSimulate, kSaveInnovations};
  // Appends the parts in the order given, so a row can place steps before and after the
  // simulation.
  auto join = [](std::initializer_list<Steps> parts) {
    Steps all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // solution_left and store_left are the answers the queries give throughout a run; no recording
  // step changes them. For example, "solve and simulate" expects eight names: grid, solve, the
  // four of the simulation, analyses and, as store_left is true, release population. With
  // uses_solved_decisions at 0 the solve drops out and seven remain.
  const struct {
    const char* name;
    JobOptions options;
    int uses_solved_decisions;
    bool solution_left, store_left;
    Steps steps;
  } cases[] = {
      {"projection", options_with({{&O::ModelOptions, 30, 1}}), 0, false, true,
       {kGrid, kProjection, kSaveInnovations, kAnalyses, kReleaseStore}},
      {"tax test 1", options_with({{&O::AnalysisOptions, 52, 1}}), 0, false, false, {kTaxTest1}},
      {"tax test 2", options_with({{&O::AnalysisOptions, 53, 1}}), 0, false, false, {kTaxTest2}},
      {"fertility cache: all done while loading", options_with({{&O::ModelOptions, 31, 1}}), 1,
       false, false, {}},
      {"estimation", options_with({{&O::EstimationOptions, 1, 1}}), 0, false, false,
       {kGrid, kEstimation}},
      {"elasticities", options_with({{&O::ModelOptions, 70, 1}}), 0, false, false,
       {kGrid, kElasticities}},
      {"budget search", options_with({{&O::ModelOptions, 71, 1}}), 0, false, true,
       {kGrid, kBudget, kReleaseStore}},
      {"simulate only", options_with({{&O::ModelOptions, 40, 1}}), 1, false, true,
       join({simulation, {kAnalyses, kReleaseStore}})},
      {"general equilibrium with the solution switch",
       options_with({{&O::EconomyOptions, 7, 1}, {&O::ModelOptions, 28, 1}}), 1, false, true,
       {kGrid, kEquilibrium, kAnalyses, kReleaseStore}},
      {"general equilibrium without it", options_with({{&O::EconomyOptions, 7, 1}}), 1, false,
       false, {kGrid, kAnalyses}},
      {"solve and simulate",
       options_with({{&O::ModelOptions, 28, 1}, {&O::ModelOptions, 29, 1}}), 1, false, true,
       join({{kGrid, kSolve}, simulation, {kAnalyses, kReleaseStore}})},
      {"solve without solved decisions",
       options_with({{&O::ModelOptions, 28, 1}, {&O::ModelOptions, 29, 1}}), 0, false, true,
       join({{kGrid}, simulation, {kAnalyses, kReleaseStore}})},
      {"solve only: the solution in memory is released",
       options_with({{&O::ModelOptions, 28, 1}}), 1, true, false,
       {kGrid, kSolve, kReleaseSolution, kAnalyses}},
      {"solve only, solution written to disk", options_with({{&O::ModelOptions, 28, 1}}), 1,
       false, false, {kGrid, kSolve, kAnalyses}},
      {"neither", options_with({}), 1, true, false, {kGrid, kReleaseSolution, kAnalyses}},
  };
  const JobSteps steps = recording_steps();
  for (const auto& c : cases) {
    // A new job for each row, so no setting carries over from the row before.
    TestJob t;
    t.job.options = c.options;
    t.job.settings.uses_solved_decisions = c.uses_solved_decisions;
    solution_in_memory = c.solution_left;
    store_in_memory = c.store_left;
    // The trace outlives a row; without this, the second row would also hold the names of the
    // first.
    trace.clear();
    run_job(t.job, steps);
    // Comparing whole vectors catches a missing, extra or misplaced step alike.
    EXPECT_EQ(trace, c.steps) << c.name;
  }
}
