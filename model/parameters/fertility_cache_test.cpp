/*
 * Exercises the fertility cache on small blocks whose values reveal their own indices, so a
 * swapped index or a shifted part shows up as a wrong number. The file tests write into a
 * temporary directory and check the exact layout, the free-format rules and the full text of each
 * stop. The mapping tests work on arrays in memory and compare against blends worked out by hand,
 * then against a run with another thread count.
 */
#include "parameters/fertility_cache.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/fatal.h"
#include "testing/temp_root.h"
#include "testing/thread_count.h"

namespace {

namespace fs = std::filesystem;

// Distinct values per cell: cohort b in the tens, group g in the units.
Array4<double> numbered_blocks(int groups, int cohorts, double offset) {
  // Cell (2, 3, 3, 4) with offset 0 holds 30 + 2 + 0.3 + 0.04 = 32.34, plus 1e-13. That last term
  // puts a digit in the thirteenth decimal, so lost precision in the written text would show.
  Array4<double> blocks(groups, cohorts, 5, 5);
  for (int i = 1; i <= 5; ++i)
    for (int j = 1; j <= 5; ++j)
      for (int b = 1; b <= cohorts; ++b)
        for (int g = 1; g <= groups; ++g)
          blocks(g, b, j, i) = offset + 10.0 * b + g + 0.1 * j + 0.01 * i + 1e-13;
  return blocks;
}

// Joins the lines of a stop, each with a line end, and adds the prompt without one. A call that
// returns normally yields "no stop", which no expected text equals; other exceptions pass through.
std::string fatal_lines(const std::function<void()>& call) {
  try {
    call();
  } catch (const FatalStop& stop) {
    std::string text;
    for (const auto& line : stop.lines()) text += line + "\n";
    return text + stop.prompt();
  }
  return "no stop";
}

// The line end closing the text adds no empty last entry, so the size is the true number of lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(FertilityCache, WritesOneFieldPerLineAndReadsBackEveryValue) {
  TempRoot root;
  // The offset of 0.5 sets the couples' values apart from the singles' at every index.
  const Array4<double> single = numbered_blocks(2, 4, 0.0), couple = numbered_blocks(2, 4, 0.5);
  const fs::path file = fertility_cache_path(root.path());
  EXPECT_EQ(file.filename(), "fert_probs.dat");
  write_fertility_cache(file, single, couple);

  const std::vector<std::string> lines = lines_of(root.read_file("fert_probs.dat"));
  // Each block has 2 groups x 4 cohorts x 25 cells = 200 values. The test must stop here on a
  // mismatch, since fixed positions are read below.
  ASSERT_EQ(lines.size(), 50u * 2 * 4);
  for (const auto& line : lines) ASSERT_EQ(line.size(), 24u) << line;
  // First value: element (1, 1, 1, 1); the couples' part follows the singles'.
  EXPECT_EQ(lines[0], "   11.1100000000001     ");
  EXPECT_EQ(lines[1], "   12.1100000000001     ");  // group 2 next: first index fastest
  // Index 200 is the first line after the singles' 200 values: 11.11 + 0.5 = 11.61.
  EXPECT_EQ(lines[200], "   11.6100000000001     ");

  // The shape has to be repeated by hand because the file does not record it.
  Array4<double> single_back(2, 4, 5, 5), couple_back(2, 4, 5, 5);
  read_fertility_cache(file, single_back, couple_back);
  // The text keeps 13 decimals for these two-digit numbers, so the values come back rounded and
  // are compared within a tolerance.
  for (std::int64_t k = 0; k < single.size(); ++k) {
    EXPECT_NEAR(single_back.storage()[k], single.storage()[k], 1e-13);
    EXPECT_NEAR(couple_back.storage()[k], couple.storage()[k], 1e-13);
  }
}

// Free format: blanks, commas and line ends separate values; each part ends
// with the rest of the line of its last value, and whatever follows the second
// part is not read.
TEST(FertilityCache, FreeFormatReadOfTheTwoParts) {
  std::string singles = "0.25, 0.5\n";
  // Twenty-three values after the two above make the 25 of one group and one cohort. The last line
  // is left open so that each case can add its own ending.
  for (int k = 3; k <= 25; ++k) singles += "1E-3 ";
  std::string couples;
  // Couples stand one to a line and differ from all the singles' values, so a part that starts too
  // early or late is noticed.
  for (int k = 1; k <= 25; ++k) couples += "2E-3\n";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"line ends after each part", singles + "\n" + couples},
      {"byte-order mark", "\xEF\xBB\xBF" + singles + "\n" + couples},
      {"surplus on the first part's last line", singles + " 9 9 x\n" + couples},
      {"surplus after the second part", singles + "\n" + couples + "7\n7\nnot read\n"},
      {"blank lines between", "\n\n" + singles + "\n\n\n" + couples},
  };
  // The surplus texts contain "x" and "not read", which would stop the run if the reader ever
  // tried to parse them.
  for (const auto& c : cases) {
    TempRoot root;
    root.write_file("fert_probs.dat", c.text);
    Array4<double> single(1, 1, 5, 5), couple(1, 1, 5, 5);
    read_fertility_cache(fertility_cache_path(root.path()), single, couple);
    EXPECT_EQ(single(1, 1, 1, 1), 0.25) << c.what;
    // The second value lands at j = 2, i = 1, which shows that j moves faster than i.
    EXPECT_EQ(single(1, 1, 2, 1), 0.5) << c.what;
    EXPECT_EQ(single(1, 1, 5, 5), 1e-3) << c.what;
    // Had the second part begun in the surplus of the first part's last line, this would be 9.
    EXPECT_EQ(couple(1, 1, 1, 1), 2e-3) << c.what;
    EXPECT_EQ(couple(1, 1, 5, 5), 2e-3) << c.what;
  }
}

// Any failed read fails, whichever comes first, with the fixed line and one
// naming the file and the line at fault.
TEST(FertilityCache, BadFilesAreRefusedWithTheirMessage) {
  // Each line takes four characters, so substr(4) drops one value and substr(0, 40) keeps the
  // first ten lines.
  std::string good;
  std::string one_line;
  for (int k = 1; k <= 100; ++k) {
    good += "0.5\n";
    one_line += "0.5 ";
  }
  one_line += "\n";
  // The expected texts hold one "@" where the path belongs. In the first case 99 values remain: 50
  // fill the singles and 49 are left for the couples.
  const struct {
    const char* what;
    std::string text;
    std::string expected;
  } cases[] = {
      {"one value short", good.substr(4),
       "Insufficient data in saved fertility probabilities\n"
       "@ ends after line 99: 49 of the 50 values of the women in a couple at the snapshot\n"},
      {"empty", "",
       "Insufficient data in saved fertility probabilities\n"
       "@ ends after line 0: 0 of the 50 values of the women single at the snapshot\n"},
      {"both parts on one line: the second starts on the next", one_line,
       "Insufficient data in saved fertility probabilities\n"
       "@ ends after line 1: 0 of the 50 values of the women in a couple at the snapshot\n"},
      {"a letter", good.substr(0, 40) + "0.x\n" + good.substr(44),
       "Error in reading fertility probabilities - check code\n"
       "@, line 11: \"0.x\" is not a number\n"},
      {"a letter and short: must not cancel", "0.5\nq\n",
       "Error in reading fertility probabilities - check code\n"
       "@, line 2: \"q\" is not a number\n"},
      {"two signs", good.substr(4) + "+-0.5\n",
       "Error in reading fertility probabilities - check code\n"
       "@, line 100: \"+-0.5\" is not a number\n"},
      {"not a number", good.substr(4) + "nan\n",
       "Error in reading fertility probabilities - check code\n"
       "@, line 100: \"nan\" is not a number\n"},
  };
  for (const auto& c : cases) {
    TempRoot root;
    root.write_file("fert_probs.dat", c.text);
    const fs::path file = fertility_cache_path(root.path());
    std::string expected = c.expected;
    // The path is known only once the temporary directory exists, so it is filled in for each
    // case.
    expected.replace(expected.find('@'), 1, file.string());
    // Two groups, one cohort and 25 cells make 50 values a part, so the 100 values of the good
    // text fit exactly.
    Array4<double> single(2, 1, 5, 5), couple(2, 1, 5, 5);
    EXPECT_EQ(fatal_lines([&] { read_fertility_cache(file, single, couple); }),
              expected + "press enter to exit")
        << c.what;
  }
  {
    // A longer file, one written for more cohorts, reads its first values.
    TempRoot root;
    // The extra 0.25 differs from the other values, so it would be seen if it reached the last
    // couples' cell.
    root.write_file("fert_probs.dat", good + "0.25\n");
    Array4<double> single(2, 1, 5, 5), couple(2, 1, 5, 5);
    read_fertility_cache(fertility_cache_path(root.path()), single, couple);
    EXPECT_EQ(couple(2, 1, 5, 5), 0.5);
  }
  // Nothing is written into this directory, so the read fails on a missing file and gives the
  // single fixed line.
  TempRoot root;
  Array4<double> single(2, 1, 5, 5), couple(2, 1, 5, 5);
  EXPECT_EQ(
      fatal_lines([&] { read_fertility_cache(fertility_cache_path(root.path()), single, couple); }),
      "problem opening file base_dir\\fert_probs.dat (2)\npress enter to exit");
  // The parent directory does not exist, so the writer already fails at opening.
  EXPECT_EQ(fatal_lines([&] {
              write_fertility_cache(root.path() / "missing" / "fert_probs.dat", single, couple);
            }),
            "problem opening file base_dir\\fert_probs.dat (1)\npress enter to exit");
}

// Stored cohorts 2000..2002 (b = 3..5, limit cohorts b = 1, 2) mapped onto
// entry years 1998..2004 with rho = 0.9 before and 0.9 after the range.
TEST(FertilityCache, MapsStoredCohortsAndBlendsTowardsTheLimitCohorts) {
  // Five cohorts: the two limits and three table years.
  const Array4<double> single = numbered_blocks(2, 5, 0.0), couple = numbered_blocks(2, 5, 0.5);
  Array4<double> to_single(2, 7, 5, 5), to_couple(2, 7, 5, 5);
  map_cached_fertility_probabilities({to_single, to_couple}, {single, couple},
                                     {1998, 7, 2000, 2002}, 0.9, 2);
  // Different j and i make a swap of the two visible.
  const int g = 2, j = 3, i = 4;
  auto cell = [&](const Array4<double>& a, int b) { return a(g, b, j, i); };
  // 1998, two years before: 0.81 x cohort 3 + 0.19 x cohort 1.
  EXPECT_DOUBLE_EQ(to_single(g, 1, j, i), 0.81 * cell(single, 3) + 0.19 * cell(single, 1));
  // 1999 lies one year before the range, so the weight is 0.9 to the first power.
  EXPECT_DOUBLE_EQ(to_couple(g, 2, j, i), 0.9 * cell(couple, 3) + 0.1 * cell(couple, 1));
  // Two years before the range and two limit cohorts make the numbers on both sides agree: 2000 is
  // c = 3 and also b = 3. Copies must match exactly.
  for (int c = 3; c <= 5; ++c) EXPECT_EQ(to_single(g, c, j, i), cell(single, c));
  // 2003 and 2004: the last stored cohort (b = 5) towards the future one (b = 2).
  EXPECT_DOUBLE_EQ(to_single(g, 6, j, i), 0.9 * cell(single, 5) + 0.1 * cell(single, 2));
  // 2004 is two years past the range: 0.9 squared is 0.81, leaving 0.19 for the limit cohort.
  EXPECT_DOUBLE_EQ(to_couple(g, 7, j, i), 0.81 * cell(couple, 5) + 0.19 * cell(couple, 2));
}

TEST(FertilityCache, BlendWeightsAtTheirLimitsAndNoGroups) {
  const Array4<double> single = numbered_blocks(1, 5, 0.0), couple = numbered_blocks(1, 5, 0.5);
  Array4<double> to_single(1, 2, 5, 5), to_couple(1, 2, 5, 5);
  // Weight 1 must return cohort 4 and weight 0 cohort 2, exactly, since the other term adds a
  // plain zero.
  blend_fertility_blocks({to_single, to_couple}, 1, {single, couple}, 4, 2, 1.0, 1);
  blend_fertility_blocks({to_single, to_couple}, 2, {single, couple}, 4, 2, 0.0, 1);
  EXPECT_EQ(to_single(1, 1, 2, 3), single(1, 4, 2, 3));
  EXPECT_EQ(to_couple(1, 2, 2, 3), couple(1, 2, 2, 3));
  Array4<double> untouched(1, 2, 5, 5), untouched_couple(1, 2, 5, 5);
  // With zero groups the loop has nothing to do, and the destination keeps its initial zeros.
  copy_fertility_blocks({untouched, untouched_couple}, 1, {single, couple}, 3, 0);
  EXPECT_EQ(untouched(1, 1, 1, 1), 0.0);
}

}  // namespace

// Each thread fills the blocks of its own child groups: the mapped blocks are
// the same at 1 and 8 threads.
TEST(FertilityCache, MappedBlocksAreTheSameAtOneAndEightThreads) {
  // One group more than the larger thread count, so the eight threads cannot all have equal
  // shares.
  const int groups = 9;
  const Array4<double> single = numbered_blocks(groups, 5, 0.0),
                       couple = numbered_blocks(groups, 5, 0.5);
  auto mapped = [&](int threads) {
    // Lives until the lambda returns, so the mapping below runs under this thread count.
    ScopedThreadCount count(threads);
    Array4<double> to_single(groups, 7, 5, 5), to_couple(groups, 7, 5, 5);
    map_cached_fertility_probabilities({to_single, to_couple}, {single, couple},
                                       {1998, 7, 2000, 2002}, 0.9, groups);
    return std::make_pair(to_single.storage(), to_couple.storage());
  };
  // Exact equality is fair because each cell is computed on its own, with no sum whose order could
  // depend on the threads.
  EXPECT_EQ(mapped(1), mapped(8));
}
