#pragma once
// The baseline of the budget-balance search: the budget measure (see
// experiments/budget_window.h) of the saved base population in the job's
// base-files directory, read from its header and thirteen variable files in
// either storage form and brought to the prices of the model base year. It
// reads the files alone: the population store is neither read nor changed.

#include "core/job.h"

// `baseline` receives the mean discounted annual net fiscal contribution per
// observation of the window. Lines 5 and 6 of the header go to
// job.settings.loaded_reference_year and loaded_cross_section_year as they
// are read. The files age, benagg, na, nic and taxagg are required; alc_dy,
// ful_dy, ihr_dy, isr_dy, tbc_dy, vat_rr, vat_sr and cpinc count as zero
// when absent (in the text form also when they do not read). Every failure
// stops the run.
void read_baseline_fiscal_aggregates(Job& job, double& baseline);
