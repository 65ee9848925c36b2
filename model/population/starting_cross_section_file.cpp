/*
 * Reads starting_pop.dat into the population store, one record to a row, and converts its money to
 * model prices. Sizes, the price factor and the cohort table are settled first; then the whole
 * records are taken from the file, mapped row by row in parallel and passed on to the imputation.
 * Mapping checks a record before storing it, and amounts without a store of their own gather in
 * one wealth figure. The checks are also callable alone, on a record and the job's options. Work
 * values and rows share the record's number, counted from 1.
 */
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "core/fatal.h"
#include "core/path_names.h"
#include "core/nint.h"
#include "core/text.h"
#include "population/population_rows.h"
#include "population/starting_cross_section.h"
#include "population/starting_money_fields.h"

namespace {

// The two child blocks start at fixed fields, so a record holds at most 21
// child ages before the second block would run past the 80th value.
constexpr int kChildBlock = 38;
constexpr int kDisabledChildBlock = 60;
constexpr int kMostChildAges = kStartingRecordLength - kDisabledChildBlock + 1;

double price_index_at(const Job& job, int year) {
  const Vec1<double>& index = job.derived.MacroYearSeries(6);
  // Element 1 belongs to the first year of the series: with a series from 1990, the year 1995 is
  // element 6. A year outside the series stops the run before the index is read.
  const long long element = static_cast<long long>(year) - job.derived.first_series_year + 1;
  if (element < 1 || element > index.size())
    fatal_stop({"no price index for year " + std::to_string(year) +
                    " when converting starting_pop.dat to model prices",
                "the price index runs from " + std::to_string(job.derived.first_series_year) +
                    " to " + std::to_string(job.derived.first_series_year + index.size() - 1)});
  return index(element);
}

[[noreturn]] void stop_at_record(const std::string& file, int row, const std::string& what) {
  fatal_stop({"problem loading in data for reference population cross-section",
              "please check data and re-start model",
              file + ", record " + std::to_string(row) + ": " + what});
}

void check_region(const Job& job, double region, int row, const std::string& file) {
  // Region codes are checked only when this option is on; otherwise the field may hold anything.
  // The code is rounded first, so 0.4 counts as 0 and stops.
  if (!(job.options.SimulationFrameOptions(78) > 0.5)) return;
  const int code = nint(region);
  const std::string where = file + ", record " + std::to_string(row) + ": region " + format("%g", region) +
                            " (field 8); expected 1 to " + std::to_string(nint(job.options.EconomyOptions(64))) +
                            " (EconomyOptions element 64)";
  if (code > nint(job.options.EconomyOptions(64)))
    fatal_stop({"regional identifier too high for at least one",
                "simulated benefit unit. Please check data for",
                "base population cross-section, and restart.", where});
  if (code < 1)
    fatal_stop({"regional identifier set below 1 for at least one",
                "simulated benefit unit. Please check data for",
                "base population cross-section, and restart.", where});
}

// Fields 23 and 24, already in model prices.
void place_pension_incomes(const Job& job, PopulationStore& s, int row, double age,
                           double occupational, double personal, double& wealth) {
  const JobOptions& o = job.options;
  const int R = s.reference_period;
  // Turns the age in PensionOptions 158 into a period counted from 1 at the model's first age.
  // With a first age of 20 and 65 in the option this is 46, and a person of 65 also gets 46, so
  // from that age both incomes go into wealth and no pension balance is written.
  const int fixed_term_period = nint(o.PensionOptions(158) - o.ModelOptions(6) + 1);
  const int age_period = nint(age - o.ModelOptions(6)) + 1;
  if (o.PensionOptions(157) > 0.5 && age_period >= fixed_term_period) {
    wealth += occupational + personal;
    return;
  }
  // The option and the allocated array are both required, as the cells are written below.
  const bool op = o.ModelOptions(11) > 0.5 && s.OPpenb.present();
  const bool pp = o.ModelOptions(26) > 0.5 && s.PPpenb.present();
  // Each income tries its own kind of balance first, then the other, then wealth. With only OPpenb
  // in use, 100 occupational and 40 personal leave 140 added there. Adding rather than assigning
  // is what keeps the first amount when both land in one cell.
  if (op) {
    s.OPpenb(row, R) += occupational;
  } else if (pp) {
    s.PPpenb(row, R) += occupational;
  } else {
    wealth += occupational;
  }
  if (pp) {
    s.PPpenb(row, R) += personal;
  } else if (op) {
    s.OPpenb(row, R) += personal;
  } else {
    wealth += personal;
  }
}

// Earnings (fields 10 and 13) may be below zero: an amount of 0.01 or less is
// imputed, a loss included.
// Business wealth may be a net debt, except where the options put it in a
// personal pension pot, as the mapping places it. Read from the options that
// allocate `obw` and `PPpenb`, so that the load, before the store exists,
// refuses what the reading would.
bool business_wealth_in_pot(const Job& job, double age) {
  const OptionRecord& se = job.options.SelfEmploymentOptions;
  const OptionRecord& mo = job.options.ModelOptions;
  const bool working_age = nint(mo(5)) >= nint(age);
  // The conditions follow the order of the branches that place field 32 in the mapping:
  // SelfEmploymentOptions 3 wins over element 2, so a pot is used only when 3 is off. A change to
  // one has to be made in the other, or the check no longer fits where the amount goes.
  return se(1) > 0.5 && working_age && !(se(3) > 0.5) && se(2) > 0.5 && mo(26) > 0.5;
}

// The unemployment-insurance balance is read at working ages when the job
// models the insurance; elsewhere the field is not read, and not checked.
bool insurance_balance_read(const Job& job, double age) {
  return job.options.EmploymentOptions(25) > 0.5 && nint(job.options.ModelOptions(5)) >= nint(age);
}

void check_money_amounts(const Job& job, const StartingRecord& record, double age, int row,
                         const std::string& file) {
  auto refuse = [&](int field, const std::string& name, const std::string& why) {
    const double value = record[static_cast<std::size_t>(field - 1)];
    if (!(value < 0)) return;
    stop_at_record(file, row,
                   name + " " + format("%g", value) + " (field " + std::to_string(field) +
                       "); expected 0 or more: " + why);
  };
  // The table decides which fields may not be negative. Business wealth gets a second test of its
  // own, since its sign matters only where it would enter the pension pot.
  for (const StartingMoneyField& m : kStartingMoneyFields) {
    if (m.field == kInsuranceBalanceField && !insurance_balance_read(job, age)) continue;
    if (m.never_negative) refuse(m.field, m.name, "the model holds no negative amount of it");
    if (m.field == kBusinessWealthField && business_wealth_in_pot(job, age))
      refuse(m.field, m.name, "the options place it in the personal pension pot (SelfEmploymentOptions element 2)");
  }
}

}  // namespace

// With an index of 120 in the model's price year and 100 in the data year the factor is 1.2, so an
// amount of 1000 becomes 1200. Either year may stop the run if the series does not cover it.
double starting_price_factor(const Job& job) {
  return price_index_at(job, nint(job.options.ModelOptions(12))) /
         price_index_at(job, job.settings.reference_cross_section_year);
}

// The result holds the addresses of the job's own arrays, not copies, so it is of use only as long
// as the job's innovations exist.
InnovationRecordArrays innovation_record_arrays(Job& job) {
  Innovations& in = job.innovations;
  InnovationRecordArrays r;
  r.adults_by_age = &in.adults_by_age;
  r.children_by_age = &in.children_by_age;
  r.disabled_children_by_age = &in.disabled_children_by_age;
  r.education_age_bound_1 = &in.education_age_bound_1;
  r.education_age_bound_2 = &in.education_age_bound_2;
  r.health_state_by_age = &in.health_state_by_age;
  r.carer_status_by_age = &in.carer_status_by_age;
  return r;
}

void check_starting_record(const Job& job, const StartingRecord& record, int row, const std::string& file) {
  const OptionRecord& mo = job.options.ModelOptions;
  const OptionRecord& sf = job.options.SimulationFrameOptions;
  auto f = [&](int k) { return record[static_cast<std::size_t>(k - 1)]; };
  // The age is capped before it is checked, and the mapping applies the same cap, so both work
  // with one age. If the two options differ by 90, a recorded age of 95 is taken as 90.
  const double age = std::min(f(3), sf(3) - sf(11));
  if (nint(age) < 1) stop_at_record(file, row, "age " + format("%g", f(3)) + " is below 1");
  // The imputation indexes the age schedules and the innovations by the age.
  const int age_idx = nint(1 + age - mo(6));
  if (age_idx < 1 || age_idx > job.settings.age_count)
    stop_at_record(file, row,
                   "age " + format("%g", age) + " lies outside the model's ages " +
                       std::to_string(nint(mo(6))) + " to " +
                       std::to_string(nint(mo(6)) + job.settings.age_count - 1));
  check_region(job, f(8), row, file);
  check_starting_health_state(job, f(36), row, file);
  check_money_amounts(job, record, age, row, file);
}

double map_starting_record(Job& job, const StartingRecord& record, int row, double price_factor,
                           StartingRecordWork& work, const std::string& file) {
  const JobOptions& o = job.options;
  const OptionRecord& mo = o.ModelOptions;
  const OptionRecord& eo = o.EmploymentOptions;
  const OptionRecord& sf = o.SimulationFrameOptions;
  const OptionRecord& se = o.SelfEmploymentOptions;
  PopulationStore& s = job.population;
  Innovations& in = job.innovations;
  const int R = s.reference_period;
  auto f = [&](int k) { return record[static_cast<std::size_t>(k - 1)]; };

  // Checking comes first, so a refused record has written nothing to its row.
  check_starting_record(job, record, row, file);
  s.psnno(row) = f(1);
  s.ben_unit(row, R) = f(2);
  const double age = std::min(f(3), sf(3) - sf(11));
  s.age(row, R) = age;
  const int whole_age = nint(age);
  const bool working_age = nint(mo(5)) >= whole_age;
  in.adults_by_age(row, 1) = f(5);
  if (s.immig_type.present()) {
    s.immig_type(row) = f(7);
    if (f(7) > 0.5) s.immig_age(row) = 18;
  }
  s.region(row, R) = f(8);
  // Collects every amount below that finds no store of its own; it is stored only after the last
  // of them has been added.
  double wealth = f(9) * price_factor;
  work.weight = f(16);
  // A weight of 2600 over a divisor of 1000 gives 3 copies, and a weight of 300 gives none.
  work.copies = nint(f(16) / sf(1));
  // Some arrays exist only under certain options, so present() is asked before such a cell is
  // written.
  if (eo(3) > 0.5 && s.wage_offer.present()) s.wage_offer(row, R) = f(17);
  if (eo(3) > 0.5 && eo(4) > 0.5 && s.wage_offer2.present()) s.wage_offer2(row, R) = f(18);
  if (eo(7) > 0.5 && working_age && s.pubsec.present()) s.pubsec(row, R) = f(19);
  s.data_labour_status(row) = f(20);
  if (eo(8) > 0.5 && eo(10) > 0.5) s.ret(row, R) = f(21);
  // The extra factor applies to the two pension fields alone: with 0.5 and a price factor of 1.2,
  // 12000 becomes 7200.
  const double pension_scale = sf(35) * price_factor;
  place_pension_incomes(job, s, row, age, f(23) * pension_scale, f(24) * pension_scale, wealth);
  work.in_payment = 0;
  if (o.PolicyParameters(44) > 0.5) {
    const JobSettings& js = job.settings;
    // Below 100 in field 26 the person must be older than the earliest pension age; at 100 or
    // more, reaching the latest age is enough. With ages 55 and 65, the first case starts at 56
    // and the second at 65.
    if ((f(26) < 100 && whole_age > js.earliest_pension_age) ||
        (f(26) >= 100 && whole_age >= js.latest_pension_age))
      work.in_payment = 1;
  }
  if (f(27) > 0.5) {
    in.education_age_bound_1(row) = 990;
    if (o.EducationOptions(6) > 0.5 && s.student.present()) s.student(row, R) = f(27);
  }
  // Has to follow the test of field 27: when both fields are set, 980 must replace the 990 written
  // there.
  if (f(28) > 0.5) {
    in.education_age_bound_1(row) = 980;
    in.education_age_bound_2(row) = 990;
  }
  if (o.PensionOptions(14) > 0.5 && s.PPcr.present()) s.PPcr(row, R) = f(29);
  const double savings = f(31) * price_factor;
  if (mo(47) > 0.5 && s.isa.present()) {
    s.isa(row, R) = savings;
  } else {
    wealth += savings;
  }
  const double business = f(32) * price_factor;
  // Exactly one branch takes the amount, so it is never counted twice. Where self-employment is
  // not modelled, or past working age, it is plain wealth.
  if (se(1) <= 0.5 || !working_age) {
    wealth += business;
  } else if (se(3) > 0.5 && s.obw.present()) {
    s.obw(row, R) = business;
  } else if (se(2) > 0.5 && s.PPpenb.present()) {
    s.PPpenb(row, R) += business;
  } else {
    wealth += business;
  }
  // Field 33 counts for the insurance below only if it was stored here.
  const bool self_employment_taken = se(1) > 0.5 && working_age && s.semp.present();
  if (self_employment_taken) s.semp(row, R) = f(33);
  const double insurance = f(34) * price_factor;
  // Outside this condition the balance is dropped, not added to wealth, which is why the money
  // check skips the field in the same cases.
  if (eo(25) > 0.5 && working_age) {
    if (eo(26) > 0.5 && s.PPpenb.present()) {
      s.PPpenb(row, R) += insurance;
    } else if (eo(27) > 0.5 || (self_employment_taken && f(33) > 0.5) || !s.unempins.present()) {
      // The balance is free wealth; it joins the accumulator so that the
      // weekly wealth computed from it after the imputation keeps it.
      wealth += insurance;
    } else {
      s.unempins(row, R) = insurance;
    }
  }
  // Has to stay after the last addition to the sum, or the stored value would lack the amounts
  // that follow.
  s.w(row, R) = wealth;
  work.accrual_share = f(35);
  in.health_state_by_age(row, 1) = f(36);
  if (mo(64) > 0.5 && s.training.present()) s.training(row, R) = 0;

  // The bound is not tested here: the reading has already limited it to 21, where the last pass
  // takes fields 58 and 80. Any other caller must keep to that limit too.
  const int K = nint(o.DemographicOptions(6) + 1);
  for (int j = 1; j <= K; ++j) {
    in.children_by_age(row, 1, j) = f(kChildBlock - 1 + j);
    in.disabled_children_by_age(row, 1, j) = f(kDisabledChildBlock - 1 + j);
  }
  return wealth;
}

StartingCrossSection read_starting_cross_section(Job& job, const std::filesystem::path& directory,
                                                 int record_count,
                                                 const StartingRecordServices& services) {
  const JobOptions& o = job.options;
  PopulationStore& s = job.population;
  const std::filesystem::path path = directory / "starting_pop.dat";
  const std::string file = quoted_path(path);

  // One entry per age from 0, so an oldest age of 17 gives 18.
  const int K = nint(o.DemographicOptions(6) + 1);
  if (K < 1 || K > kMostChildAges)
    fatal_stop({"DemographicOptions element 6 (oldest age of a dependent child) gives " +
                    std::to_string(K) + " child ages;",
                "a record of starting_pop.dat holds 1 to " + std::to_string(kMostChildAges) +
                    " child ages in fields 38 to 58 and 60 to 80 of its " +
                    std::to_string(kStartingRecordLength) + " values"});
  // Record k goes into row k, so the store and the innovations both need at least as many rows as
  // there are records.
  if (record_count > s.cons.extent(1) || record_count > job.innovations.adults_by_age.extent(1))
    fatal_stop(
        {file + " has " + std::to_string(record_count) +
             " records (starting_record_count) to read into " + std::to_string(s.cons.extent(1)) +
             " population rows;",
         "the simulated population size (SimulationFrameOptions element 2) must be at least the "
         "number of records"});
  if (job.innovations.children_by_age.extent(3) < K)
    internal_error("the innovations hold " +
                   std::to_string(job.innovations.children_by_age.extent(3)) +
                   " child ages where the starting population needs " + std::to_string(K));

  const double price_factor = starting_price_factor(job);
  if (o.SimulationFrameOptions(91) > 0.5) {
    // One row per cohort, both ends included: bounds of 1920 and 1980 give 61. Reversed bounds
    // give no rows instead of a negative size.
    const int cohorts = nint(o.SimulationFrameOptions(10) - o.SimulationFrameOptions(11) + 1);
    job.cohort_education_counts.resize(std::max(cohorts, 0), 2);
  }
  std::ifstream in = open_starting_pop_file(path, file);

  StartingCrossSection cs;
  cs.weight.resize(record_count);
  cs.copies.resize(record_count);
  StartingPopBatchReader reader(in, record_count);
  const std::span<const StartingRecord> records = reader.take_whole_records();
  RowStepsInTurn steps(record_count);
  // The row after the last whole record: 11 if 10 of 12 could be taken, 13 if all could. The stop
  // is registered before the mapping starts so that it takes its turn among the stops of earlier
  // rows, and it reads the record again to learn why it was refused.
  const auto refused_row = static_cast<std::int64_t>(records.size()) + 1;
  steps.fails_at(refused_row, [&] {
    StartingRecord record{};
    stop_at_refused_starting_record(reader, reader.read(record), file, static_cast<int>(refused_row), record_count);
  });
  std::vector<StartingRecordWork> work(records.size());
  // Rows may run side by side because each writes its own work entry, store row and array
  // elements, and the arrays got their full size beforehand.
  steps.parallel([&](int, std::int64_t row) {
    StartingRecordWork& w = work[static_cast<std::size_t>(row - 1)];
    w.wealth = map_starting_record(job, records[static_cast<std::size_t>(row - 1)], static_cast<int>(row),
                                   price_factor, w, file);
    cs.weight(row) = w.weight;
    cs.copies(row) = w.copies;
  });
  impute_starting_records(job, records, price_factor, work, services, steps);
  // The imputation is handed over as steps, so its wealth bounds are copied only once these are
  // finished.
  steps.finish();
  cs.wealth_bounded.resize(record_count);
  for (std::size_t k = 0; k < work.size(); ++k)
    cs.wealth_bounded(static_cast<int>(k) + 1) = work[k].wealth_bounded;
  return cs;
}
