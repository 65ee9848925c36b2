// The write-back of the adjusted options into the job table, on a real load
// whose adjustments and option rules repair options.
#include "jobs/option_write_back.h"

#include <gtest/gtest.h>

#include <sstream>

#include "jobs/load_job.h"
#include "testing/job_workbook.h"

namespace {

TEST(OptionWriteBack, TheTableShowsTheRepairedOptionsButModelOptions) {
  TempRoot root;
  JobWorkbook()
      .set(column::PensionOptions, 11, 1)      // an endogenous pension decision with no margin:
      .set(column::PensionOptions, 12, 0)      // the rules turn it off
      .set(column::PensionOptions, 13, 0)
      .set(column::ModelOptions, 19, 1)        // children without explicit adults: the
      .set(column::ModelOptions, 18, 0)        // rules turn children off
      .set(column::EducationOptions, 1, 4)     // education not modelled: the adjustments
      .set(column::EducationOptions, 2, 2)     // give it 2 states and the graduate category
      .set(column::PensionOptions, 190, 5)     // beyond the record: kept
      .set(13, 1, 7)                           // a column of no record: kept
      .set(47, 1, 0.25)                        // FirstStageOptions: not written back
      .set(11, 100, 3)                         // a schedule row beyond the ages: kept
      .write(root);
  std::ostringstream out;
  std::istringstream in;
  ::Run run(out, in, root.path());
  Job job(run);
  load_job(job, "Job File1", kFirstLoad, false);
  const JobOptions& o = job.options;
  const Array2<double>& table = o.JobParameterTable;
  ASSERT_EQ(o.PensionOptions(11), 0.0);
  ASSERT_EQ(o.ModelOptions(19), 0.0);
  const struct {
    int row, column;
    double value;
    const char* what;
  } cells[] = {
      {11, column::PensionOptions, 0, "rule repair written back"},
      {1, column::EducationOptions, 2, "adjustment written back"},
      {2, column::EducationOptions, 1, "adjustment written back"},
      {19, column::ModelOptions, 1, "ModelOptions keeps the workbook value"},
      {190, column::PensionOptions, 5, "row beyond the record"},
      {1, 13, 7, "column of no record"},
      {1, 47, 0.25, "FirstStageOptions"},
      {100, 11, 3, "schedule row beyond the ages"},
  };
  for (const auto& c : cells)
    EXPECT_EQ(table(c.row, c.column), c.value) << c.what << ": row " << c.row << ", column "
                                               << c.column;
  // Every record's elements stand in their column.
  EXPECT_EQ(table(5, column::SimulationFrameOptions), o.SimulationFrameOptions(5));
  EXPECT_EQ(table(8, column::PolicyParameters), o.PolicyParameters(8));
}

}  // namespace
