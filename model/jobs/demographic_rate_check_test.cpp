// The units of the demographic tables, checked on a real load.
#include "jobs/demographic_rate_check.h"

#include <gtest/gtest.h>

#include <sstream>

#include "jobs/job_loop.h"
#include "testing/job_workbook.h"
#include "testing/parameter_workbooks.h"
#include "testing/temp_root.h"

namespace {

// A demographic table of ages 0 to `last_age` holding `value`, with one cell
// (age 30, the column named) replaced by `cell`.
std::string table_with(const std::string& value, const std::string& column,
                       const std::string& cell, int last_age = 120) {
  // One year column is enough: with the two leads it gives a case for each of the three checks
  // made on a row.
  std::string s = "age,lead1,lead2,2015\n";
  for (int age = 0; age <= last_age; ++age) {
    s += std::to_string(age);
    // The test on `column` compares text, as it is a std::string, so the name must match the
    // header exactly; a misspelt one would leave the table with no odd cell.
    for (const char* c : {"lead1", "lead2", "2015"})
      s += "," + (age == 30 && column == c ? cell : value);
    s += "\n";
  }
  return s;
}

// What a run leaves to assert on: 0 for a job that ran, 1 for one that stopped, and the console
// text.
struct Outcome {
  int status;
  std::string out;
};

// Runs a whole job with one demographic table replaced. Birth tables, 33 and up, are written for
// ages 0 to 49 and the others for 0 to 120; both spans include age 30, where the odd cell sits.
Outcome load_with(int table, const std::string& value, const std::string& column,
                  const std::string& cell) {
  TempRoot root;
  JobWorkbook().write(root);
  ParameterWorkbooks()
      .sheet("DEMOGRAPHIC PARAMETERS", "table" + std::to_string(table),
             table_with(value, column, cell, table >= 33 ? 49 : 120))
      .write(root);
  std::ostringstream out;
  std::istringstream in;
  const int status = run_model(out, in, root.path());
  return {status, out.str()};
}

// The filler value is valid for its table in each case, so the cell at age 30 alone decides the
// outcome.
TEST(DemographicRateCheck, ValuesThatCanOnlyBeAUnitsMistakeStopTheLoad) {
  const struct {
    int table;
    const char* value;
    const char* column;
    const char* cell;
    const char* lines;  // empty: the job runs
  } cases[] = {
      {33, "0.1", "2015", "15000",
       "DEMOGRAPHIC PARAMETERS, table 33 (birth probabilities), age 30, year 2015: 15000 is not "
       "a valid value\nexpected a probability from 0 to 1: the birth probabilities of this table "
       "are not rates per 100,000\n"},
      {17, "0.01", "lead1", "1.5",
       "DEMOGRAPHIC PARAMETERS, table 17 (marriage probabilities), age 30, lead1: 1.5 is not a "
       "valid value\nexpected a probability from 0 to 1: the marriage probabilities of this "
       "table are not rates per 100,000\n"},
      {10, "0.01", "lead2", "-0.2",
       "DEMOGRAPHIC PARAMETERS, table 10 (separation probabilities), age 30, lead2: -0.2 is not "
       "a valid value\nexpected a probability from 0 to 1: the separation probabilities of this "
       "table are not rates per 100,000\n"},
      {2, "100", "2015", "-1",
       "DEMOGRAPHIC PARAMETERS, table 2 (death rates per 100,000), age 30, year 2015: -1 is not "
       "a valid value\nexpected a death rate per 100,000 of 0 or more (100,000 and above is "
       "certain death)\n"},
      // Within the rounding tolerance, certain death, and the expected
      // children of table 31, which are no rate.
      {42, "0.1", "2015", "1.0000005", ""},
      {42, "0.1", "2015", "-0.0000005", ""},
      {38, "0.1", "lead1", "1", ""},
      {1, "100", "2015", "100000", ""},
      {1, "100", "2015", "250000", ""},
      {31, "0.5", "2015", "2.5", ""},
  };
  // The accepted cells sit at the edges: 1.0000005 is over by 5e-7, half the tolerance of 1e-6,
  // and 250000 passes because death rates have no upper limit.
  for (const auto& c : cases) {
    const Outcome r = load_with(c.table, c.value, c.column, c.cell);
    if (std::string(c.lines).empty()) {
      EXPECT_EQ(r.status, 0) << c.table << " " << c.cell << "\n" << r.out;
    } else {
      EXPECT_EQ(r.status, 1) << c.table << " " << c.cell;
      // Joining the exit prompt to the expected lines makes the match fail if the stop prints
      // anything between them.
      EXPECT_NE(r.out.find(std::string(c.lines) + "press enter to exit\n"), std::string::npos)
          << r.out;
    }
  }
}

}  // namespace
