// Random and extreme units through TAX_VARS for every regime: each call
// either returns 20 finite outputs or stops with status 1 and a message that
// names what it refused. No call may crash or return a value that is not
// finite.
//
// The calls of one regime run in a child process, one after another; a call
// that stops ends the child, and the next child carries on after it, so only
// the stops cost a process each.

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "regime_policies.h"
#include "tax_call.h"

namespace {

using taxes_examples::PolicySet;
using taxes_examples::Unit;
using taxes_testing::kRegimes;
using taxes_testing::policy_of;
using taxes_testing::Regime;

constexpr int kCallsPerRegime = 80;

// A sound random unit; four in ten with one to three elements set to
// extreme values.
Unit fuzzed_unit(std::mt19937_64& rng) {
  static const double kExtremes[] = {
      std::nan(""), INFINITY, -INFINITY, 1e300, -1e300, 1e9, -1e9, -1.0, -1.5, 0.5,
      2.5,          3.0,      -1e-7,     1e-300, 0.0,   101.0, 1.00002};
  Unit u = taxes_examples::random_unit(rng);
  const int changes = rng() % 10 < 4 ? 1 + static_cast<int>(rng() % 3) : 0;
  for (int c = 0; c < changes; ++c) {
    const int element = 1 + static_cast<int>(rng() % 119);
    u.s(element) = kExtremes[rng() % (sizeof kExtremes / sizeof kExtremes[0])];
  }
  return u;
}

// The stops that every text above may end in: each names the input element
// or parameter it refused, or is a regime's own fixed text for an amount the
// unit's inputs made negative or a health distribution that is not one.
bool names_what_it_refused(const std::string& text) {
  for (const char* known :
       {"input element", "policy parameter", "tax schedule table",
        "problem with health states loaded into tax module for", "problem evaluating ",
        "Non-discretionary costs are negative"}) {
    if (text.find(known) != std::string::npos) return true;
  }
  return false;
}

struct Child {
  int status = 0;
  int last_finished = -1;  // the last call that returned finite outputs
  bool non_finite = false;
  std::string stop_text;  // what follows the last finished call
};

// Runs calls first..last-1 in a child; reports how far it got.
Child run_calls(const Regime& regime, const PolicySet& policy, const std::vector<Unit>& units,
                int first) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (std::freopen("/dev/null", "r", stdin) == nullptr) _exit(3);
    dup2(fds[1], STDOUT_FILENO);
    const int input_count = 119, parameter_count = 184, rows = 210, output_count = 20;
    for (int i = first; i < static_cast<int>(units.size()); ++i) {
      const Unit& u = units[static_cast<std::size_t>(i)];
      double out[20];
      TAX_VARS(&u.age, &u.year, &input_count, u.inputs.data(), &parameter_count,
               policy.policy.data(), &rows, policy.table.data(), out, &output_count);
      for (double v : out) {
        if (!std::isfinite(v)) {
          const std::string line = "non-finite " + std::to_string(i) + "\n";
          (void)!write(STDOUT_FILENO, line.data(), line.size());
          _exit(2);
        }
      }
      const std::string line = "finished " + std::to_string(i) + "\n";
      (void)!write(STDOUT_FILENO, line.data(), line.size());
    }
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(fds[0]);
  Child child;
  child.last_finished = first - 1;
  waitpid(pid, &child.status, 0);
  std::size_t rest = 0;
  for (std::size_t at = 0; (at = text.find("finished ", rest)) != std::string::npos;) {
    const std::size_t end = text.find('\n', at);
    child.last_finished = std::stoi(text.substr(at + 9, end - at - 9));
    rest = end + 1;
  }
  child.non_finite = text.find("non-finite ", rest) != std::string::npos;
  child.stop_text = text.substr(rest);
  (void)regime;
  return child;
}

TEST(TaxVarsFuzz, EveryCallReturnsFiniteOutputsOrStopsNamingWhatItRefused) {
  for (const Regime& regime : kRegimes) {
    std::mt19937_64 rng(7919 + static_cast<unsigned>(regime.country * 10 + regime.tax_function));
    std::vector<Unit> units;
    for (int i = 0; i < kCallsPerRegime; ++i) units.push_back(fuzzed_unit(rng));
    const PolicySet policy = policy_of(regime);
    int finished = 0, stopped = 0;
    for (int first = 0; first < kCallsPerRegime;) {
      const Child child = run_calls(regime, policy, units, first);
      finished += child.last_finished + 1 - first;
      const int at = child.last_finished + 1;
      if (WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) break;
      ASSERT_TRUE(WIFEXITED(child.status))
          << regime.name << ": call " << at << " ended by signal " << WTERMSIG(child.status);
      ASSERT_FALSE(child.non_finite) << regime.name << ": call " << at
                                     << " returned an output that is not finite";
      ASSERT_EQ(WEXITSTATUS(child.status), 1) << regime.name << ": call " << at;
      EXPECT_TRUE(names_what_it_refused(child.stop_text))
          << regime.name << ": call " << at << " stopped with\n" << child.stop_text;
      ++stopped;
      first = at + 1;
    }
    // Both kinds of call happen in every regime.
    EXPECT_GT(finished, kCallsPerRegime / 10) << regime.name;
    EXPECT_GT(stopped, kCallsPerRegime / 10) << regime.name;
  }
}

}  // namespace
