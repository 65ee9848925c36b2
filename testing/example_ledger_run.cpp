// Built into the test programs that use it (it runs the job loop, which the
// shared helpers do not link).
#include "testing/example_ledger_run.h"

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "jobs/job_loop.h"
#include "jobs/load_job.h"
#include "testing/example_root.h"
#include "testing/temp_root.h"
#include "testing/thread_count.h"

namespace {

namespace fs = std::filesystem;

// The job's pension take-up terms, from the job as it loads.
PensionTakeUpTerms take_up_terms(const fs::path& root) {
  std::ostringstream out;
  std::istringstream in;
  ::Run run(out, in, root);
  Job job{run};
  load_job(job, "Job File1", kFirstLoad, false);
  const JobOptions& o = job.options;
  PensionTakeUpTerms terms;
  terms.occupational = o.ModelOptions(11) > 0.5;
  terms.personal = o.ModelOptions(26) > 0.5;
  terms.occupational_lump_share = o.PensionOptions(160);
  terms.personal_lump_share = o.PensionOptions(159);
  terms.wealth_annuity_share = o.PensionOptions(161);
  terms.pot_unit_price = job.settings.pension_scale_value;
  const OptionRecord& pp = o.PolicyParameters;
  if (pp(48) != pp(53) || pp(53) != pp(58))
    throw std::runtime_error("the job taxes pension lump sums by age band, which the ledger "
                             "does not follow");
  terms.lump_sum_tax_rate = pp(48);
  return terms;
}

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
  run.pensions = take_up_terms(root.path());
  run.ledger = wealth_ledger(set, run.pensions);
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
