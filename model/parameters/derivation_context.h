#pragma once
// What the phases of one derivation run share: the job, the views of the
// workbook tables they read, the driver quantities, the work arrays and the
// imputation flags.

#include <array>

#include "core/job.h"
#include "parameters/base_tables.h"
#include "parameters/demographic_source.h"
#include "parameters/profile_imputation.h"
#include "parameters/workbook_tables.h"

struct DerivationInputs {
  const WorkbookTables& tables;  // everything as the loader hands it over
  DemographicSource demographic;
  BaseTableSources base;
  int financial_series_count;
};

struct DerivationContext {
  Job& job;
  const DerivationInputs& inputs;
  DerivationFrame frame;
  DerivationWork work;
  ImputationStatus imputation;
};
