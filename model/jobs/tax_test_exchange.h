#pragma once
// The workbook exchange of the tax test harnesses, through the workbook
// library.

#include "experiments/tax_test_shared.h"

void exchange_tax_test_ranges(const RangeCall& call);
