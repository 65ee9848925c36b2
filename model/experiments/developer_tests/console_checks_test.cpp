/*
 * Runs each console routine on in-memory streams and compares the text it wrote. For the random
 * routines a replica generator on the same seed repeats the draws, so the expected numbers are
 * computed, not stored. Routines that end the program are observed through the exceptions they
 * throw, a planned end and a fatal stop being told apart by type.
 */
#include "experiments/developer_tests/console_checks.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/nint.h"
#include "core/text.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The streams are declared before the console because members are built in that order and the
// console is constructed from them.
struct CapturedConsole {
  std::ostringstream out;
  std::istringstream in;
  Console console{out, in};
};

// The run's generator with an injected seed, and a second one on the same
// stream to tell what the routine drew.
constexpr std::uint64_t kSeed = 20261217;
// Only the replica is re-seeded here; the other generator gets its re-seed inside the routine,
// after which both stand at the same point.
void seed_pair(UniformGenerator& used, UniformGenerator& replica) {
  used.use_seed(kSeed);
  replica.use_seed(kSeed);
  replica.reseed();  // the routine's own re-seed
}

TEST(DeveloperConsoleTests, SortDisplayListsTheDrawsThenInAscendingOrderAndEnds) {
  CapturedConsole c;
  UniformGenerator generator, replica;
  seed_pair(generator, replica);
  std::string prompt;
  try {
    run_sort_display_test(c.console, generator);
  } catch (const ProgramEnd& end) {
    prompt = end.prompt();
  }
  EXPECT_EQ(prompt, "press enter to exit");
  const std::vector<std::string> lines = lines_of(c.out.str());
  // Two listings of eight lines each: a blank, the title, a blank and five rows of ten numbers.
  ASSERT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "unsorted numbers");
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(lines[8], "");
  EXPECT_EQ(lines[9], "sorted numbers");
  EXPECT_EQ(lines[10], "");
  std::vector<double> drawn, sorted;
  for (int i = 0; i < 5; ++i) {
    std::string expected = " ";
    for (int j = 0; j < 10; ++j) {
      // Draws are taken row by row in the routine's own order, so each row is checked before the
      // replica moves on.
      const double u = replica.draw();
      drawn.push_back(u);
      expected += format("%7.1f", u);
    }
    EXPECT_EQ(lines[3 + i], expected);
    std::istringstream values(lines[11 + i]);
    for (double v; values >> v;) sorted.push_back(v);
  }
  ASSERT_EQ(sorted.size(), 50u);
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
  std::sort(drawn.begin(), drawn.end());
  // The listing keeps one decimal, so the sorted draws are rounded the same way before comparing;
  // 0.4712 and a listed 0.5 both give 0.5.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(format("%7.1f", sorted[i]), format("%7.1f", drawn[i]));
}

// Sets the OpenMP thread count for a scope. The old count is saved in the initializer, before the
// body changes it, and is restored even when the scope is left by an exception.
struct ThreadCount {
  explicit ThreadCount(int n) : saved(omp_get_max_threads()) { omp_set_num_threads(n); }
  ~ThreadCount() { omp_set_num_threads(saved); }
  int saved;
};

TEST(DeveloperConsoleTests, ParallelStopShowsItsPromptOnceAtOneAndEightThreads) {
  for (const int threads : {1, 8}) {
    ThreadCount count(threads);
    CapturedConsole c;
    std::string prompt;
    std::vector<std::string> fatal;
    try {
      TEST6(c.console);
    } catch (const ProgramEnd&) {
      ADD_FAILURE() << "a planned end, not a stop";
    } catch (const FatalStop& stop) {
      prompt = stop.prompt();
      fatal = stop.lines();
    }
    EXPECT_EQ(prompt, "report error here - press enter to exit") << threads;
    // The stop carries a prompt of its own and no message lines.
    EXPECT_TRUE(fatal.empty());
    const std::vector<std::string> lines = lines_of(c.out.str());
    // One thread takes the iterations in order, so all four lines must appear before iteration 5
    // stops the loop.
    if (threads == 1) {
      EXPECT_EQ(lines, (std::vector<std::string>{"test 1", "test 2", "test 3", "test 4"}));
      continue;
    }
    // On several threads the first four iterations may report in any order,
    // each at most once, and nothing else is written.
    const std::set<std::string> allowed{"test 1", "test 2", "test 3", "test 4"};
    const std::set<std::string> seen(lines.begin(), lines.end());
    // A set drops repeats, so equal sizes show that no line was written twice.
    EXPECT_EQ(seen.size(), lines.size());
    for (const std::string& line : lines) EXPECT_TRUE(allowed.count(line)) << line;
  }
}

TEST(DeveloperConsoleTests, ProgressLinesGrowByFieldsAndDots) {
  CapturedConsole c;
  UniformGenerator generator, replica;
  seed_pair(generator, replica);
  // Twelve iterations reach both one-digit and two-digit numbers, which tests the padding; three
  // pacing draws keep the run short.
  const ProgressLineTestSize size{12, 3};
  run_progress_line_test(c.console, generator, size);
  const std::vector<std::string> lines = lines_of(c.out.str());
  ASSERT_EQ(lines.size(), 12u);
  for (int n = 1; n <= 12; ++n) {
    const long long m = nint64(100000.0 * replica.draw());
    const long long k = nint64(10000000.0 * replica.draw());
    // Skips the pacing draws of one iteration, 120 x 3 = 360, so that the replica's next draw is
    // the m of the next line.
    for (int draw = 0; draw < 120 * size.pacing_draws; ++draw) replica.draw();
    const std::string expected =
        format("%19s", ("trial iteration " + std::to_string(n)).c_str()) +
        format("%14s", (" testing " + std::to_string(m)).c_str()) +
        format("%40s", (" households at inheritance value " + std::to_string(k)).c_str()) +
        "..... ";
    EXPECT_EQ(lines[n - 1], expected) << n;
  }
  // Literal texts check the 19-column field apart from the formatted expectation above.
  EXPECT_EQ(lines[6].substr(0, 19), "  trial iteration 7");
  EXPECT_EQ(lines[11].substr(0, 19), " trial iteration 12");
}

}  // namespace
