/*
 * Checks the log's exact text, its growth and cap over successive passes, and the stop when its
 * file cannot be opened, reading the file back from a temporary folder.
 */
#include "experiments/factor_prices_log.h"

#include <gtest/gtest.h>

#include "testing/fatal_lines.h"
#include "testing/temp_root.h"

namespace {

TEST(FactorPricesLog, LinesOfSixFieldsInBothNumberForms) {
  // Trial rate 0.05, implied 0.5 (gap 0.45), trial wage 1, implied 0.5 (gap -0.5).
  const FactorPricesRow row{{0.05, 1.0}, {0.5, 0.5}};
  const std::string line = factor_prices_line(row);
  // Six fields of 24 characters and five blanks between them: 144 + 5 = 149.
  EXPECT_EQ(line.size(), 149u);
  EXPECT_EQ(line.substr(0, 24), "  5.000000000000000E-002");
  // The 25 characters are the separating blank and the second field, here in plain decimal form
  // where the first has an exponent.
  EXPECT_EQ(line.substr(24, 25), "   0.500000000000000     ");
  EXPECT_EQ(line,
            "  5.000000000000000E-002   0.500000000000000        0.450000000000000     "
            "    1.00000000000000        0.500000000000000       -0.500000000000000     ");
}

TEST(FactorPricesLog, WrittenAnewEachPassAndKeptAtAHundredLines) {
  TempRoot root;
  const auto file = root.path() / "factor_prices.dat";
  FactorPricesLog log(file);
  // Three passes beyond the cap, which must leave both the file and the rows in memory unchanged.
  for (int pass = 1; pass <= 103; ++pass) {
    log.record(pass, {{0.01 * pass, 1.0}, {0.02, 1.0}});
    if (pass == 2) {
      EXPECT_EQ(root.read_file("factor_prices.dat"),
                factor_prices_line({{0.01, 1.0}, {0.02, 1.0}}) + "\n" +
                    factor_prices_line({{0.02, 1.0}, {0.02, 1.0}}) + "\n");
    }
  }
  const std::string text = root.read_file("factor_prices.dat");
  EXPECT_EQ(text.size(), 100u * 150u);
  // Each line takes 150 characters with its line end, so the hundredth starts at 99 x 150 = 14850;
  // its trial rate is 0.01 x 100 = 1.
  EXPECT_EQ(text.substr(99 * 150, 149), factor_prices_line({{1.0, 1.0}, {0.02, 1.0}}));
  EXPECT_EQ(log.rows().size(), 100u);
}

TEST(FactorPricesLog, AFolderThatCannotBeWrittenStops) {
  TempRoot root;
  FactorPricesLog log(root.path() / "no_such_folder" / "factor_prices.dat");
  const auto lines = fatal_lines([&] { log.record(1, {{0.01, 1.0}, {0.02, 1.0}}); });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "problem opening file job_dir\\factor_prices.dat");
}

}  // namespace
