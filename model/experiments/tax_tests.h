#pragma once
// The two tax test job kinds. Each reads its cases from its workbook under
// analysis_files through `exchange`, runs them through the tax-benefit
// calculator and writes the results into a filled copy of the workbook under
// analysis_files/anals, or into a CSV file there when AnalysisOptions element
// 33 is 0.5 or more. Both leave PolicyParameters element 11 at 1 for the rest
// of the job (tax outputs are not converted to model-year prices). `routine`
// stands in for TAX_VARS in tests.

#include "core/job.h"
#include "decisions/budget/tax_wrapper.h"
#include "experiments/tax_test_shared.h"

void run_tax_test1(Job& job, const RangeExchange& exchange, TaxVarsRoutine* routine = nullptr);
void run_tax_test2(Job& job, const RangeExchange& exchange, TaxVarsRoutine* routine = nullptr);
