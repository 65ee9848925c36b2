#pragma once
// The immigrants of one new period of the forward pass. The job's immigrant
// counts become target numbers of rows by age band, region and type of origin
// (with 1 per cent of headroom per cell) and of adults by band and quintile of
// equivalent income; existing units are drawn at random from the innovations
// as donors, and each accepted donor unit is copied (one row per adult) as a
// new immigrant unit until the target is met, the store is full, or the draws
// reach their bound of 200 per target person. Periods whose year the
// cross-section already covers create no row: the money variables of the
// immigrants arriving then are copied again from their donors.
//
// Every draw counts toward the bound, eligible or not, so a period without a
// single row present in both years still ends; reaching the bound is reported
// on the console. The draws and the copies run in order on the calling thread;
// the target loop over the types of origin, the quintile bounds of each age and
// the completion of the new rows' histories run in parallel.

#include <cstdint>

#include "core/job.h"
#include "population/cross_section_status.h"

// period: the new period t; row_count: rows in use, raised for every new row.
void IMMIGRATION_PROJECT(Job& job, CrossSectionWork& work, std::int32_t period,
                         std::int32_t& row_count);

// The target tables of one call, exposed for the tests.
struct ImmigrationTargets {
  Array3<std::int32_t> band;      // (6, R, O)
  Array2<std::int32_t> category;  // (25, O)
  std::int32_t persons = 0;       // N*
};
ImmigrationTargets immigration_targets(const Job& job, int year);

// The four upper income-quintile bounds per age 18..75 of the rows present in
// period t - 1, and each row's equivalent income there.
struct IncomeQuintiles {
  Array2<double> bounds;  // (58, 4)
  Vec1<double> equivalent_income;
};
IncomeQuintiles income_quintiles(const Job& job, int period);
