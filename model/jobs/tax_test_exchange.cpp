/*
 * Ends in a fatal stop naming the call's workbook, whatever ranges it asks for.
 */
#include "jobs/tax_test_exchange.h"

#include "core/fatal.h"

void exchange_tax_test_ranges(const RangeCall& call) {
  fatal_stop({"the workbook library cannot exchange the ranges of " + call.workbook.string() +
                  " yet",
              "expected a workbook library with range exchange"});
}
