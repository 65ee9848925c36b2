#pragma once
// Building the starting population from starting_pop.dat: each record is read
// into its own store row, its fields are mapped to model prices and units and
// what the survey does not carry is imputed, the records side by side where
// the work is a row's own and in row order where rows share state, failing
// as the records taken in turn would; then couples are settled, records
// without copies dropped and the rest replicated by weight
// (starting_cross_section_units.h).

#include <cstdint>
#include <filesystem>
#include <span>

#include "core/job.h"
#include "population/db_final_earnings.h"
#include "population/starting_pop_records.h"
#include "population/starting_record_steps.h"
#include "population/store_services.h"

// Per-record working values of one reading, kept until the records have been
// replicated.
struct StartingRecordWork {
  double weight = 0.0;          // field 16
  std::int32_t copies = 0;      // nint(field 16 / SimulationFrameOptions 1)
  std::int32_t in_payment = 0;  // pension-in-payment flag
  double accrual_share = 0.0;   // field 35
  double wealth = 0.0;          // the annual wealth accumulator, until the imputation ends it
  double wealth_bounded = 0.0;  // weekly wealth the bounds of the age added (below 0: took away)
};

// The working arrays of one reading, one entry per record.
struct StartingCrossSection {
  Vec1<double> weight;
  Vec1<std::int32_t> copies;
  // Weekly wealth of each record that the bounds of its age added (a debt
  // raised to the lower bound) or took away (below 0: wealth cut at the
  // upper bound); empty when not followed.
  Vec1<double> wealth_bounded;
};

// What the reading and imputation ask of other subsystems.
struct StartingRecordServices {
  StateBoundsQuery state_bounds;
  MonteCarloEventRoutines monte_carlo;
};

// The price factor of the data: price index of the model's price year over
// that of the data year (reference_cross_section_year).
double starting_price_factor(const Job& job);

// The store's view of the innovations' per-row records.
struct InnovationRecordArrays;
InnovationRecordArrays innovation_record_arrays(Job& job);

// The checks of record `row` that need nothing but the record and the job's
// options: its age within the model's ages, its region, its health state and
// money amounts that cannot be negative (pension values and balances).
// The reading makes them for each record it maps, and the load makes them on
// the whole file before the solve, with the same stops.
void check_starting_record(const Job& job, const StartingRecord& record, int row, const std::string& file);

// The health state of field 36 as the imputation takes it: one with a
// reporting probability (HealthOptions element 60 + state), never below 1.
void check_starting_health_state(const Job& job, double state, int row, const std::string& file);

// Fields 1 to 37 and the child blocks of record `row` into store row `row` at
// the reference period; returns the annual wealth accumulator. `file` names
// the file in messages; the record's own cells only, so records map in
// parallel.
double map_starting_record(Job& job, const StartingRecord& f, int row, double price_factor,
                           StartingRecordWork& work, const std::string& file);

// The imputation of the mapped records, record k in row k, completing their
// rows, as steps of `steps` (the steps that share state run in row order).
void impute_starting_records(Job& job, std::span<const StartingRecord> records, double price_factor,
                             std::span<StartingRecordWork> work, const StartingRecordServices& services,
                             RowStepsInTurn& steps);

// Reads `record_count` records of starting_pop.dat in `directory` into rows
// 1..record_count, mapping and imputing each; the store must be allocated.
StartingCrossSection read_starting_cross_section(Job& job, const std::filesystem::path& directory,
                                                 int record_count,
                                                 const StartingRecordServices& services);
