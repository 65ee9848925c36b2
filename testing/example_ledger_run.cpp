// Built into the test programs that use it (it runs the job loop, which the
// shared helpers do not link).
#include "testing/example_ledger_run.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/nint.h"
#include "decisions/grid/axes_su.h"
#include "decisions/grid/grid_queries.h"
#include "events/balance_caps.h"
#include "jobs/job_loop.h"
#include "jobs/load_job.h"
#include "population/starting_cross_section.h"
#include "population/starting_pop_records.h"
#include "population/starting_population.h"
#include "testing/example_root.h"
#include "testing/temp_root.h"
#include "testing/thread_count.h"

namespace {

namespace fs = std::filesystem;

// The job's terms as the model takes them from its options.
PensionTakeUpTerms take_up_terms(const Job& job) {
  // Switches are stored as reals, so a pension counts as on when its cell is above 0.5.
  const JobOptions& o = job.options;
  PensionTakeUpTerms terms;
  terms.occupational = o.ModelOptions(11) > 0.5;
  terms.personal = o.ModelOptions(26) > 0.5;
  terms.occupational_lump_share = o.PensionOptions(160);
  terms.personal_lump_share = o.PensionOptions(159);
  terms.wealth_annuity_share = o.PensionOptions(161);
  terms.pot_unit_price = job.settings.pension_scale_value;
  // The ledger has room for one lump-sum rate, so the three age-band cells must be exactly equal
  // or the run stops. After that test, cell 48 speaks for all three.
  const OptionRecord& pp = o.PolicyParameters;
  if (pp(48) != pp(53) || pp(53) != pp(58))
    throw std::runtime_error("the job taxes pension lump sums by age band, which the ledger "
                             "does not follow");
  terms.lump_sum_tax_rate = pp(48);
  return terms;
}

// Collects what the pot ledger needs and throws on a job with features it cannot follow, rather
// than let the ledger report false gaps. The job is not const because its state grid may have to
// be built here.
PotTerms pot_terms(Job& job) {
  const JobOptions& o = job.options;
  PotTerms terms;
  terms.occupational = o.ModelOptions(11) > 0.5;
  terms.personal = o.ModelOptions(26) > 0.5;
  // Tested only when the pot is on: a stochastic return set for a pot that is switched off does no
  // harm.
  if (terms.occupational && o.PensionOptions(181) > 0.1)
    throw std::runtime_error("the job's occupational pot has a stochastic return, which the pot "
                             "ledger does not follow");
  if (terms.personal && (o.PensionOptions(15) > 0.1 || o.PensionOptions(14) > 0.5))
    throw std::runtime_error("the job's personal pot has a stochastic return or charges by "
                             "category, which the pot ledger does not follow");
  // Mode 3 matters only with an occupational pot and mode 4 only with a personal one; the other
  // pairings go through.
  const int m = job.settings.pension_state_mode;
  if ((m == 3 && terms.occupational) || (m == 4 && terms.personal))
    throw std::runtime_error("the job bounds a pot with its state second-tier pension, which "
                             "the pot ledger does not follow");
  terms.occupational_return = o.PensionOptions(180);
  terms.personal_return = o.PensionOptions(36);
  terms.pot_unit_price = job.settings.pension_scale_value;
  terms.bound_per_adult = o.PensionOptions(17) > 0.5;
  // Each pot's cap is the lower of the shared cell 41 and its own cell: with 100 in cell 41 and 80
  // in cell 40, the occupational cap is 80.
  terms.occupational_cap = std::min(o.PensionOptions(41), o.PensionOptions(40));
  terms.personal_cap = std::min(o.PensionOptions(41), o.PensionOptions(39));
  // The bounds read below come from this grid, so it must be built before its size is asked for.
  if (!job.state_grid.built()) AXES_SU(job);
  const int youngest = nint(o.ModelOptions(6));
  // Age indices start at 1 for the youngest age: if that is 20, index 1 is age 20 and index 5 is
  // age 24.
  for (int age_idx = 1; age_idx <= job.state_grid.state_bounds.size(); ++age_idx) {
    Vec1<double> lower, upper, lower_next, upper_next;
    get_state_bounds_for_age(job.state_grid, age_idx, lower, upper, lower_next, upper_next);
    const int age = youngest + age_idx - 1;
    // A bound of -999 stands for none, and the age then gets no entry. The value stored under an
    // age is the one from upper_next, not from upper.
    if (upper_next(5) != -999.0) terms.occupational_bound[age] = upper_next(5);
    if (upper_next(6) != -999.0) terms.personal_bound[age] = upper_next(6);
  }
  return terms;
}

// Gathers the raw starting records and the options that turn them into the money people start
// with, for comparison with the saved set.
StartingRecordTerms starting_record_terms(Job& job) {
  const JobOptions& o = job.options;
  StartingRecordTerms terms;
  const fs::path file = job.settings.base_files_directory / "starting_pop.dat";
  std::ifstream in(file);
  StartingPopReader reader(in);
  // Reads exactly the number of records the job settings ask for, in file order. Anything but a
  // full record stops the run, so the list is never short.
  for (int k = 1; k <= job.settings.starting_record_count; ++k) {
    StartingRecord record{};
    if (reader.read(record) != StartingRecordRead::kRecord)
      throw std::runtime_error("cannot read " + reader.location() + " of " + file.string());
    terms.records.emplace_back(record.begin(), record.end());
  }
  terms.price_factor = starting_price_factor(job);
  terms.pension_scale = o.SimulationFrameOptions(35);
  terms.weight_per_copy = o.SimulationFrameOptions(1);
  terms.population_size = job.settings.population_size;
  // This switch counts as on above 0.1, not above 0.5 like the pension switches below.
  terms.adults_explicit = o.ModelOptions(18) > 0.1;
  terms.couple_age_bound = nint(o.DemographicOptions(1));
  terms.occupational = o.ModelOptions(11) > 0.5;
  terms.personal = o.ModelOptions(26) > 0.5;
  const StartingPopulationServices services = job_starting_population_services(job);
  const int youngest = nint(o.ModelOptions(6));
  // Runs to the oldest age inclusive; the subtraction gives the 1-based index that both the bounds
  // and the schedule expect.
  for (int age = youngest; age <= nint(o.ModelOptions(7)); ++age) {
    Vec1<double> lower, upper;
    services.state_bounds(age - youngest + 1, lower, upper);
    // Bound and floor are both multiplied by 52 so that they are in the same unit: a bound of 1000
    // becomes 52000. The floor is set for every age, the bound only where there is one.
    if (upper(1) != -999.0) terms.wealth_bound[age] = 52.0 * upper(1);
    terms.wealth_floor[age] = 52.0 * o.schedules.column11(age - youngest + 1);
  }
  // Cells 16, 20 and 22 are among those set_ledger_terms overwrites. Cell 22 is also read as the
  // survivor share in parting_terms, so changing it moves both.
  terms.wealth_kept = o.ExpectationOptions(16);
  terms.occupational_kept = o.ExpectationOptions(20);
  terms.personal_kept = o.ExpectationOptions(22);
  return terms;
}

// The safe return by year, as the financial workbook gives it (its table 3).
std::map<int, double> safe_returns(const fs::path& base_files) {
  // A file that cannot be opened is not caught here: no line is read, the map stays empty and the
  // test at the end throws.
  const fs::path file = base_files / "FINANCIAL PARAMETERS" / "table3.csv";
  std::ifstream in(file);
  std::string line;
  std::map<int, double> rates;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    const std::size_t comma = line.find(',');
    // Passes over lines without a comma, such as a blank last line.
    if (comma == std::string::npos) continue;
    // A line "2015,0.03" gives 0.03 for 2015. Text after the second number is ignored, a repeated
    // year keeps its last value, and a field that does not start with a number throws.
    rates[std::stoi(line.substr(0, comma))] = std::stod(line.substr(comma + 1));
  }
  if (rates.empty()) throw std::runtime_error("no safe returns in " + file.string());
  return rates;
}

// Takes the pension terms already worked out, so that the wealth and return ledgers rest on the
// same ones.
ReturnTerms return_terms(const Job& job, const PensionTakeUpTerms& pensions) {
  ReturnTerms terms;
  terms.pensions = pensions;
  terms.safe_return = safe_returns(job.settings.base_files_directory);
  const int youngest = nint(job.options.ModelOptions(6));
  const Vec1<double>& home = job.options.schedules.column9;
  // Entry k of the schedule belongs to age youngest + k - 1, so entry 1 is the youngest age.
  for (int k = 1; k <= home.size(); ++k) terms.home_share[youngest + k - 1] = home(k);
  return terms;
}

// Builds on the pot terms, so pot_terms must have accepted the job first. The result holds a
// function that refers to the job and is usable only while the job exists.
PartingTerms parting_terms(Job& job, const PotTerms& pots) {
  const JobOptions& o = job.options;
  PartingTerms terms;
  terms.pots = pots;
  terms.annuity_growth = o.PensionOptions(164);
  terms.survivor_share = o.ExpectationOptions(22);
  terms.wealth_kept = o.ExpectationOptions(16);
  terms.pensions_kept = o.ExpectationOptions(20);
  // The return's spread matters only when the savings account is on; a spread up to 1e-5 counts as
  // none.
  if (o.ModelOptions(47) > 0.5 && o.ExpectationOptions(27) > 1e-5)
    throw std::runtime_error("the job's savings account has a stochastic return, which the "
                             "parting ledger does not follow");
  terms.isa_growth = o.ExpectationOptions(26);
  terms.isa_kept = o.ExpectationOptions(29);
  terms.earliest_pension_age = job.settings.earliest_pension_age;
  const int youngest = nint(o.ModelOptions(6));
  const int first_series_year = job.derived.first_series_year;
  // Turns an age and a calendar year into the two indices of the factor: with youngest age 20 and
  // first series year 2015, age 41 in 2020 asks for indices 22 and 7. The job is captured by
  // reference, the two numbers by value.
  terms.annuity_factor = [&job, youngest, first_series_year](int next_age, int calendar_year) {
    return annuity_factor_at(job, next_age - youngest + 1, calendar_year - first_series_year + 2);
  };
  return terms;
}

// The ledger's own shares and returns (see the header).
void set_ledger_terms(const fs::path& book) {
  // Written into the workbook itself, before the run, so that the simulation and the later reload
  // for the ledger terms see the same values.
  set_job_table_cell(book, column::ExpectationOptions, 16, kLedgerWealthKept);
  set_job_table_cell(book, column::ExpectationOptions, 20, kLedgerPensionsKept);
  set_job_table_cell(book, column::ExpectationOptions, 29, kLedgerIsaKept);
  set_job_table_cell(book, column::ExpectationOptions, 22, kLedgerSurvivorShare);
  set_job_table_cell(book, column::PensionOptions, 36, kLedgerPersonalReturn);
}

// Runs the jobs of `root` and checks the saved set of `job_name`, whose
// terms come from workbook `book` as it loads.
LedgerRun run_and_check(const TempRoot& root, const std::string& book,
                        const std::string& job_name, bool period_by_period) {
  // Runs the jobs first, then loads the same workbook again to get the terms, and finally holds
  // the saved set against them.
  LedgerRun run;
  run.period_by_period = period_by_period;
  {
    // The inner block ends the job run and its thread setting before the checks start.
    ScopedThreadCount threads(4);
    std::ostringstream out;
    std::istringstream in;
    ::Run job_run(out, in, root.path());
    // A fixed seed, so that each test run draws the same numbers.
    job_run.uniform_generator.use_seed(2015);
    run.status = run_all_jobs(job_run);
    run.console = out.str();
  }
  // After a failed run there may be no saved set to read. The caller gets the status and console
  // text with the ledgers left empty, so it must look at the status first.
  if (run.status != 0) return run;
  std::ostringstream out;
  std::istringstream in;
  ::Run load_run(out, in, root.path());
  Job job{load_run};
  // Everything below that takes the job reads the options this call fills.
  load_job(job, book, kFirstLoad, false);
  run.terms.pensions = take_up_terms(job);
  run.terms.wealth_kept_at_parting = job.options.ExpectationOptions(16);
  run.terms.bequests = job.options.EconomyOptions(50) > 0.5;
  run.pot_terms = pot_terms(job);
  // The folder is named after the job, so job_name has to match the name held in the workbook.
  const SavedStreamPopulation set(root.path() / "simulations" / job_name, ledger_variables());
  run.unfollowed = unfollowed_stocks(set);
  // Uses run.terms, which must be complete by now: the pension terms, the share kept at parting
  // and the bequest switch.
  run.ledger = wealth_ledger(set, run.terms);
  run.net_income = net_income_from_parts(set, run.terms.pensions);
  run.pots = pot_ledger(set, run.pot_terms);
  run.returns = return_on_wealth(set, return_terms(job, run.terms.pensions));
  run.partner_rows = partner_rows_repeat_their_unit(set);
  run.parting_terms = parting_terms(job, run.pot_terms);
  run.partings = parting_ledger(set, run.parting_terms);
  run.parting_terms.annuity_factor = nullptr;  // the job is gone after this
  // Still needs the loaded job, as do the return and parting terms above, so it cannot move out of
  // this function.
  run.starting = starting_money(set, starting_record_terms(job));
  return run;
}

// Works on a throwaway copy of the example, so the cells changed here never reach the example
// itself.
LedgerRun run_example(bool period_by_period) {
  TempRoot root;
  copy_example_root(fs::path(EXAMPLES_DIR) / "uk", root);
  const fs::path book = root.path() / "Job File1";
  set_job_table_cell(book, column::SimulationFrameOptions, 7, "1");  // the stream form
  set_ledger_terms(book);
  // Cell 66 is forced to 0 only for the single sweep; otherwise the example's own value stands.
  if (!period_by_period) set_job_table_cell(book, column::EconomyOptions, 66, "0");
  return run_and_check(root, "Job File1", "uk_example", period_by_period);
}

LedgerRun run_example_with_bequests() {
  TempRoot root;
  copy_example_with_children(fs::path(EXAMPLES_DIR) / "uk", root);
  const fs::path book = root.path() / "Job File2";
  set_job_table_cell(book, column::SimulationFrameOptions, 7, "1");
  // Turns bequests on; run_and_check reads the same cell back to tell the ledger to expect them.
  set_job_table_cell(book, column::EconomyOptions, 50, "1");
  set_ledger_terms(book);
  return run_and_check(root, "Job File2", "uk_children", true);
}

}  // namespace

// The simulation runs on the first call and its result is kept for the life of the program, so
// tests share one run and must not depend on which of them comes first. If it throws, nothing is
// kept and the next call runs it again.
const LedgerRun& period_by_period_run() {
  static const LedgerRun run = run_example(true);
  return run;
}

// Kept apart from the run above, so a test that compares the two pays for two simulations.
const LedgerRun& single_sweep_run() {
  static const LedgerRun run = run_example(false);
  return run;
}

// Uses the example with children, so its figures are not comparable one for one with those of the
// other two runs.
const LedgerRun& bequests_run() {
  static const LedgerRun run = run_example_with_bequests();
  return run;
}
