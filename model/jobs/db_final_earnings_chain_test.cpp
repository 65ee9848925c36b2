// The Monte-Carlo value of a defined-benefit right on a loaded job, through
// the family events' own composition, labour-status and wage-profile steps.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "jobs/load_job.h"
#include "population/db_final_earnings.h"
#include "testing/job_workbook.h"
#include "testing/parameter_workbooks.h"
#include "testing/temp_root.h"

namespace {

struct MonteCarloChain {
  TempRoot root;
  std::ostringstream out;
  std::istringstream in;
  ::Run run{out, in, root.path()};
  Job job{run};

  MonteCarloChain() {
    ParameterWorkbooks().write(root);
    JobWorkbook()
        .set(column::PensionOptions, 46, 60)  // the scheme's pension age
        .set(column::PensionOptions, 47, 3)   // final years averaged
        .set(column::PensionOptions, 48, 20)  // trials
        .set(column::EmploymentOptions, 22, 1)
        .set(column::EmploymentOptions, 23, 2)  // with a wage offer: full-time work
        .write(root);
    load_job(job, "Job File1", kFirstLoad, false);
  }

  double value(std::uint64_t seed) {
    run.uniform_generator.use_seed(seed);
    double result = -1.0;
    simulate_unit_outcome_monte_carlo(job, 45, 0, 0, 1, 0, 1, 400, 1, 1, result,
                                      events_monte_carlo_routines());
    return result;
  }
};

TEST(MonteCarloFinalEarningsChain, EventRoutinesValueARightReproducibly) {
  MonteCarloChain t;
  const double first = t.value(2024);
  EXPECT_TRUE(std::isfinite(first));
  EXPECT_GT(first, 0.0) << "an adult with a wage offer earns until the scheme age";
  EXPECT_EQ(t.value(2024), first);  // one seed, one stream
}

}  // namespace
