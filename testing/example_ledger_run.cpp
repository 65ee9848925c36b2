// Built into the test programs that use it (it runs the job loop, which the
// shared helpers do not link).
#include "testing/example_ledger_run.h"

#include <filesystem>
#include <sstream>

#include "jobs/job_loop.h"
#include "testing/example_root.h"
#include "testing/temp_root.h"
#include "testing/thread_count.h"

namespace {

namespace fs = std::filesystem;

LedgerRun run_example(bool period_by_period) {
  LedgerRun run;
  run.period_by_period = period_by_period;
  TempRoot root;
  copy_example_root(fs::path(EXAMPLES_DIR) / "uk", root);
  const fs::path book = root.path() / "Job File1";
  set_job_table_cell(book, column::SimulationFrameOptions, 7, "1");  // the stream form
  if (!period_by_period) set_job_table_cell(book, column::EconomyOptions, 66, "0");
  {
    ScopedThreadCount threads(4);
    std::ostringstream out;
    std::istringstream in;
    ::Run job_run(out, in, root.path());
    job_run.uniform_generator.use_seed(2015);
    run.status = run_all_jobs(job_run);
    run.console = out.str();
  }
  if (run.status != 0) return run;
  const SavedStreamPopulation set(root.path() / "simulations" / "uk_example", ledger_variables());
  run.unfollowed = unfollowed_stocks(set);
  run.ledger = wealth_ledger(set);
  return run;
}

}  // namespace

const LedgerRun& period_by_period_run() {
  static const LedgerRun run = run_example(true);
  return run;
}

const LedgerRun& single_sweep_run() {
  static const LedgerRun run = run_example(false);
  return run;
}
