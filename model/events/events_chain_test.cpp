// The event routines on the parameters a real job load derives: a small job
// through the loader and the derivation, then the demographic set-up, the
// household composition and the age path of a few persons.

#include <gtest/gtest.h>

#include <sstream>

#include "core/nint.h"
#include "events/age_path.h"
#include "events/demographic_setup.h"
#include "events/household_composition.h"
#include "innovations/innovations.h"
#include "jobs/job_loop.h"
#include "jobs/load_job.h"
#include "testing/job_workbook.h"
#include "testing/temp_root.h"

namespace {

// Takes six persons through the routines in the order their data needs: the set-up writes the
// adult and child histories, the composition update reads them into the store, and the age path
// then settles the age at death. The expectations are relations that hold whatever values are
// drawn, so no drawn number is fixed here.
TEST(EventsOnALoadedJob, SetUpCompositionAndAgePathOnTheDerivedTables) {
  TempRoot root;
  JobWorkbook wb;
  wb.set(column::ModelOptions, 18, 1).set(column::SimulationFrameOptions, 6, 1);
  wb.write(root);
  std::ostringstream out;
  std::istringstream in;
  ::Run run(out, in, root.path());
  Job job(run);
  load_job(job, "Job File1", kFirstLoad, false);
  run.job_directory = root.path() / "simulations" / "chain";
  std::filesystem::create_directories(run.job_directory);
  run.uniform_generator.use_seed(77);
  const int rows = 6;
  job.settings.population_size = rows;
  job.settings.health_innovations_on = 0;
  init_simulation_innovations(job);

  PopulationStore& p = job.population;
  p.years_held = 3;
  p.reference_period = 1;
  p.unit_count = rows;
  for (StoreArray2* a : {&p.age, &p.ben_unit, &p.region, &p.humcap, &p.ret, &p.w, &p.w2, &p.na,
                         &p.nk, &p.eqs})
    a->allocate(rows, 3);
  for (StoreVec* v : {&p.bcohort, &p.death_age, &p.emig_age, &p.immig_age, &p.psnno})
    v->allocate(rows);
  p.death_age.fill(999);
  p.emig_age.fill(999);
  p.immig_age.fill(-1);
  const int A6 = nint(job.options.ModelOptions(6));
  for (int r = 1; r <= rows; ++r) {
    p.psnno(r) = r;
    p.bcohort(r) = 1.0;
    // Rows stand five years apart, so each has a history of a different length.
    p.age(r, 1) = A6 + 5 * r;
  }

  const Innovations& set = job.innovations;
  const int offset = job.derived.table_age_offset;
  for (int r = 1; r <= rows; ++r) {
    initialise_demographics_for_person(job, r, 1);
    const Array2<double> adults = set.adults_by_age;
    const Array3<double> children = set.children_by_age;
    // The repeat must leave both histories exactly as the first call did.
    initialise_demographics_for_person(job, r, 1);
    EXPECT_EQ(set.adults_by_age.storage(), adults.storage()) << r;
    EXPECT_EQ(set.children_by_age.storage(), children.storage()) << r;
    // The history index counts from the first table age; with an offset of 4, row 1 is checked
    // over entries 1 to 10, the last being the present age.
    for (int i = 1; i <= 5 * r + 1 + offset; ++i) {
      const double a = set.adults_by_age(r, i);
      EXPECT_TRUE(a == 1.0 || a == 2.0) << r << " " << i << " " << a;
    }
  }
  update_household_composition_and_eqscales(job, 1, rows);
  for (int r = 1; r <= rows; ++r) {
    const int i = 5 * r + 1 + offset;
    EXPECT_EQ(p.na(r, 1), set.adults_by_age(r, i));
    // Each child weighs a flat 0.3 here: two adults and one child give 1.5 + 0.3 = 1.8.
    EXPECT_NEAR(p.eqs(r, 1), 1.0 + 0.5 * (p.na(r, 1) - 1.0) + 0.3 * p.nk(r, 1), 1e-12);
    EXPECT_GE(p.nk(r, 1), 0.0);
  }
  for (int r = 1; r <= rows; ++r) {
    fill_person_age_path(job, r, nint(job.options.SimulationFrameOptions(3)));
    // The store began at 999, so this bound fails unless the age path has replaced that value.
    EXPECT_LE(p.death_age(r), job.options.ModelOptions(7));
    EXPECT_GE(p.death_age(r), p.age(r, 1));
  }
}

}  // namespace
