#pragma once
// Small synthetic estimation fixtures: a job with every option record
// allocated and a reference-year population of a few rows.

#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <vector>

#include "core/job.h"
#include "estimation/moment_layout.h"
#include "testing/temp_root.h"

// One population row in the reference year.
struct MomentRow {
  double age, na, cons, ppcont, emp1, emp2, w2;
};

struct EstimationTestJob {
  TempRoot root;
  std::ostringstream out;
  std::istringstream in;
  Run run{out, in, root.path()};
  Job job{run};

  EstimationTestJob() {
    for (const auto& entry : kOptionRecordColumns)
      job.options.*entry.record = OptionRecord(entry.name, entry.length);
    run.job_directory = root.path() / "job";
    std::filesystem::create_directories(run.job_directory / "anals");
    job.settings.reference_year = 2015;
  }
  OptionRecord& eo() { return job.options.EstimationOptions; }

  // Rows in column 2 of a store of three years; column 1 holds other values
  // that no moment may read.
  void set_rows(const std::vector<MomentRow>& rows) {
    PopulationStore& p = job.population;
    const auto n = static_cast<std::int64_t>(rows.size());
    p.years_held = 3;
    p.reference_period = 2;
    p.unit_count = static_cast<int>(n);
    job.settings.population_size = static_cast<int>(n);
    for (StoreArray2* a : {&p.age, &p.na, &p.cons, &p.PPcont, &p.emp1, &p.emp2, &p.w2}) {
      a->allocate(n, 3);
      a->fill(-7.0);
    }
    std::int64_t r = 1;
    for (const MomentRow& row : rows) {
      p.age(r, 2) = row.age;
      p.na(r, 2) = row.na;
      p.cons(r, 2) = row.cons;
      p.PPcont(r, 2) = row.ppcont;
      p.emp1(r, 2) = row.emp1;
      p.emp2(r, 2) = row.emp2;
      p.w2(r, 2) = row.w2;
      ++r;
    }
  }
  // Sizes the targets for the blocks set in EstimationOptions.
  void size_targets() { size_estimation_targets(job); }
};
