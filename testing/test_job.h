#pragma once
// A job with every option record allocated (all elements 0) and no workbook,
// for tests of routines that read option records.

#include <sstream>

#include "core/job.h"

struct TestJob {
  TestJob() {
    for (const auto& entry : kOptionRecordColumns)
      job.options.*entry.record = OptionRecord(entry.name, entry.length);
  }
  std::ostringstream out;
  std::istringstream in;
  Run run{out, in, "."};
  Job job{run};
  JobOptions& options() { return job.options; }
};
