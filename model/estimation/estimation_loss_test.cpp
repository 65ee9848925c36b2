#include "estimation/estimation_loss.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/real_text.h"
#include "estimation/estimation_testing.h"

namespace {

std::vector<std::string> file_lines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Model runs that count themselves; the moments are d = (x - 1, 2 (x - 1))
// for the parameter x in ModelOptions element 2, or none.
struct StandInModel {
  std::vector<std::string> calls;
  EstimationServices services(bool with_moments) {
    EstimationServices s;
    s.solve_life_cycle_model = [this](Job&) { calls.push_back("solve"); };
    // No test expects this call; it is recorded so that an uprating slipping into an evaluation
    // would show in the list of calls.
    s.uprate_store = [this](Job&, int from, int to, int direction) {
      calls.push_back("uprate " + std::to_string(from) + " " + std::to_string(to) + " " +
                      std::to_string(direction));
    };
    s.start_population_again = [this](Job&) { calls.push_back("start again"); };
    s.simulate_population = [this](Job&) { calls.push_back("simulate"); };
    // The flag is captured by value because the callback runs after services() has returned.
    s.simulated_moments = [with_moments](const Job& job, Vec1<double>& d, std::int32_t iteration,
                                          double& rows, Array2<double>*) {
      const double x = job.options.ModelOptions(2);
      d.resize(with_moments ? 2 : 0);
      if (with_moments) {
        d(1) = x - 1.0;
        d(2) = 2.0 * (x - 1.0);
      }
      // Rows are set at iteration 1 only, which lets a test tell whether a run included its first
      // evaluation.
      if (iteration == 1) rows = 42;
    };
    return s;
  }
};

TEST(EstimationLoss, QuadraticFormHistoryAndProgressLine) {
  EstimationTestJob t;
  t.eo()(11) = 1;
  t.job.options.SimulationFrameOptions(8) = 2016;
  t.job.options.ModelOptions(12) = 2015;
  StandInModel model;
  const EstimationServices services = model.services(true);
  EstimationState state;
  state.moment_weighting_matrix.resize(2, 2);
  state.moment_weighting_matrix(1, 1) = 2.0;
  state.moment_weighting_matrix(2, 2) = 0.5;
  // The equal off-diagonal weights make the cross product count twice; with the diagonal alone the
  // loss would be 2 + 2 = 4 instead of 5.
  state.moment_weighting_matrix(1, 2) = state.moment_weighting_matrix(2, 1) = 0.25;
  Vec1<double> x(1);
  x(1) = 2.0;
  // d = (1, 2): 2 + 2 (0.25 x 2) + 0.5 x 4 = 5.
  EXPECT_EQ(estimation_loss(t.job, state, services, 1, x), 5.0);
  EXPECT_EQ(t.job.options.ModelOptions(2), 2.0);
  EXPECT_EQ(state.sample_rows, 42);
  // Each evaluation starts from the kept starting population, in the
  // model's prices: no uprating of the store the last simulation left.
  EXPECT_EQ(model.calls, (std::vector<std::string>{"solve", "start again", "simulate"}));
  // The line reads loss 5, parameter 2, then the deviations 1 and 2.
  EXPECT_EQ(file_lines(t.run.job_directory / "1store.csv"),
            std::vector<std::string>{"5,2,1,2"});
  // rfind with position 0 matches at the start of the text only, so a result of 0 means the output
  // begins with this prefix.
  EXPECT_EQ(t.out.str().rfind("completed estimation iteration 1 with loss function    5.000000 in",
                              0),
            0u)
      << t.out.str();
  EXPECT_NE(t.out.str().find(" minutes.\n"), std::string::npos);

  // Evaluation 12: the iteration number between exactly one blank on each side.
  state.estimation_iteration = 11;
  // Clears the first progress line, since the check below again looks at the start of the output.
  t.out.str("");
  estimation_loss(t.job, state, services, 1, x);
  EXPECT_EQ(t.out.str().rfind("completed estimation iteration 12 with loss function ", 0), 0u);
}

TEST(EstimationLoss, ThousandthEvaluationEndsFileOneTheNextStartsFileTwo) {
  EstimationTestJob t;
  t.eo()(11) = 1;
  StandInModel model;
  const EstimationServices services = model.services(false);  // M = 0
  EstimationState state;
  // The count stands at 998, so the three calls below are evaluations 999, 1000 and 1001. The last
  // is row 1 of file 2, as 1001 = 1000 (2 - 1) + 1.
  state.estimation_iteration = 998;
  Vec1<double> x(1);
  x(1) = 3.0;
  // With no moments the quadratic form is an empty sum, so the loss is 0 though W was never sized.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(estimation_loss(t.job, state, services, 1, x), 0.0);
  const auto one = file_lines(t.run.job_directory / "1store.csv");
  ASSERT_EQ(one.size(), 1000u);
  EXPECT_EQ(one[0], "0,0");     // rows never evaluated in this run stay 0
  EXPECT_EQ(one[999], "0,3");   // evaluation 1000: the loss and the parameter only
  EXPECT_EQ(file_lines(t.run.job_directory / "2store.csv"), std::vector<std::string>{"0,3"});
  EXPECT_EQ(state.sample_rows, 0.0);  // no first evaluation in this run
}

TEST(EstimationLoss, GeneralFieldOfTheProgressLine) {
  struct Case {
    double value;
    int width, digits;
    const char* text;
  };
  // Fixed notation ends four characters short of the width: 5.0 in width 15 gives 11 characters.
  // Values below 0.1 other than zero, or with more integer digits than asked for, take the
  // exponent form and fill the whole width, as 0.05 and 12345678 show.
  const Case cases[] = {
      {5.0, 15, 7, "   5.000000"},       {0.0, 15, 7, "   0.000000"},
      {12345678.0, 15, 7, "  1.2345678E+07"}, {0.05, 15, 7, "  5.0000000E-02"},
      {1234567.0, 15, 7, "   1234567."},   {12.3456, 11, 4, "  12.35"},
  };
  for (const Case& c : cases) EXPECT_EQ(general_field(c.value, c.width, c.digits), c.text);
}

}  // namespace
