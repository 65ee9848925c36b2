#pragma once
// Objectives and a captured console for the optimiser's tests.

#include <cstdint>
#include <functional>
#include <sstream>
#include <vector>

#include "core/arrays.h"
#include "core/console.h"
#include "decisions/optimiser/objective.h"
#include "decisions/optimiser/search_context.h"

inline Vec1<double> vec(std::initializer_list<double> values) {
  Vec1<double> v(static_cast<std::int64_t>(values.size()));
  std::int64_t k = 1;
  for (double value : values) v(k++) = value;
  return v;
}

struct CapturedConsole {
  std::ostringstream out;
  std::istringstream in;
  Console console{out, in};
  std::vector<std::string> lines() const {
    std::vector<std::string> result;
    std::istringstream text(out.str());
    for (std::string line; std::getline(text, line);) result.push_back(line);
    return result;
  }
};

// Any function of the point, counting its evaluations and keeping the points.
struct RecordingObjective {
  RecordingObjective() = default;
  explicit RecordingObjective(std::function<double(const Vec1<double>&)> f, bool keep = false)
      : function(std::move(f)), keep_points(keep) {}
  std::function<double(const Vec1<double>&)> function;
  bool keep_points = false;
  std::int64_t evaluations = 0;
  std::vector<std::vector<double>> points;
  double operator()(const Vec1<double>& x) {
    ++evaluations;
    if (keep_points) points.emplace_back(x.data(), x.data() + x.size());
    return function(x);
  }
};

// A stand-in for the life-cycle solution's candidate evaluation: a decision
// is infeasible where `infeasible` says so, and is worth minus `cost`.
struct FakeCandidateEvaluation {
  std::function<double(const Vec1<double>&)> cost;
  std::function<bool(const Vec1<double>&)> infeasible = [](const Vec1<double>&) { return false; };
  std::int64_t status_calls = 0, value_calls = 0;
  std::int32_t trial_status(const Vec1<double>& x) {
    ++status_calls;
    return infeasible(x) ? kInfeasibleCandidate : 0;
  }
  double trial_value(const Vec1<double>& x) {
    ++value_calls;
    return -cost(x);
  }
};

inline double rosenbrock(const Vec1<double>& x) { return rosenbrock_function(x); }
