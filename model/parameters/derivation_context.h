#pragma once
// What the phases of one derivation run share: the job, the views of the
// workbook tables they read, the driver quantities, the work arrays and the
// imputation flags.

#include <array>

#include "core/job.h"
#include "parameters/base_tables.h"
#include "parameters/demographic_source.h"

struct DerivationInputs {
  DemographicSource demographic;
  BaseTableSources base;
  int financial_series_count;
};

struct DerivationContext {
  Job& job;
  const DerivationInputs& inputs;
  DerivationFrame frame;
  DerivationWork work;
  // One flag per profile kind: 0 nothing filled, 1 the start, 2 the end of the
  // working lifetime filled.
  std::array<int, 13> ImputationStatus{};
};
