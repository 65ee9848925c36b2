#pragma once
// The objective of the optimiser: what every trial point of the search
// routines is valued by. The search routines see one callable, ObjectiveRef;
// FN_OBJECTIVE turns an objective kind into that value:
//   kind 1  minus the value of a candidate decision, 1.0 when it is infeasible
//           (the life-cycle solution supplies the decision evaluation);
//   kind 2  Rosenbrock's test function 100 (x2 - x1^2)^2 + (1 - x1)^2;
//   kind 3  the estimation loss, when the estimation supplies it;
//   kind 4  the test function 100 (x1^2 + ... + xn^2).
// Nothing here allocates or dispatches virtually: a reference is an object
// pointer and a function pointer, bound once per search.

#include <concepts>
#include <type_traits>
#include <cstdint>

#include "core/arrays.h"

inline constexpr std::int32_t kObjectiveDecisionValue = 1;
inline constexpr std::int32_t kObjectiveRosenbrock = 2;
inline constexpr std::int32_t kObjectiveEstimationLoss = 3;
inline constexpr std::int32_t kObjectiveSumOfSquares = 4;

// The candidate-decision status that makes a trial infeasible, and the value
// an infeasible trial scores.
inline constexpr std::int32_t kInfeasibleCandidate = 1;
inline constexpr double kInfeasibleObjective = 1.0;

// A non-owning reference to any callable double(const Vec1<double>& x). The
// callable must outlive the reference. x holds the n choices, x(1) first.
class ObjectiveRef {
 public:
  ObjectiveRef() = default;
  template <typename F>
    requires(!std::same_as<std::remove_cvref_t<F>, ObjectiveRef> &&
             std::invocable<F&, const Vec1<double>&>)
  ObjectiveRef(F& callable)  // NOLINT: implicit, like a function reference
      : object_(static_cast<void*>(&callable)), call_(&call<F>) {}

  double operator()(const Vec1<double>& x) const { return call_(object_, x); }
  bool bound() const { return call_ != nullptr; }

 private:
  template <typename F>
  static double call(void* object, const Vec1<double>& x) {
    return (*static_cast<F*>(object))(x);
  }
  void* object_ = nullptr;
  double (*call_)(void*, const Vec1<double>&) = nullptr;
};

// What the life-cycle solution implements for objective kind 1, on the work
// arrays of one grid point and option combination (which it captures):
//   trial_status(x): evaluate_candidate_decision of the choices x with
//     first_call 0 and scratch consumption bounds; returns its status
//     (0 feasible, 1 infeasible consumption, other values as the outcome
//     evaluation left them);
//   trial_value(x): interpolate_decision_value of x with int_state element
//     201 as its point count; returns the decision value.
template <typename T>
concept CandidateDecisionEvaluation = requires(T& evaluation, const Vec1<double>& x) {
  { evaluation.trial_status(x) } -> std::convertible_to<std::int32_t>;
  { evaluation.trial_value(x) } -> std::convertible_to<double>;
};

class CandidateDecisionRef {
 public:
  CandidateDecisionRef() = default;
  template <CandidateDecisionEvaluation T>
  explicit CandidateDecisionRef(T& evaluation)
      : object_(static_cast<void*>(&evaluation)),
        status_(&status_of<T>),
        value_(&value_of<T>) {}

  std::int32_t trial_status(const Vec1<double>& x) const { return status_(object_, x); }
  double trial_value(const Vec1<double>& x) const { return value_(object_, x); }
  bool bound() const { return status_ != nullptr; }

 private:
  template <typename T>
  static std::int32_t status_of(void* object, const Vec1<double>& x) {
    return static_cast<std::int32_t>(static_cast<T*>(object)->trial_status(x));
  }
  template <typename T>
  static double value_of(void* object, const Vec1<double>& x) {
    return static_cast<T*>(object)->trial_value(x);
  }
  void* object_ = nullptr;
  std::int32_t (*status_)(void*, const Vec1<double>&) = nullptr;
  double (*value_)(void*, const Vec1<double>&) = nullptr;
};

// The objective of one optimisation: its kind (element 1 of the evaluation's
// integer state vector) and the callers' parts for the kinds they serve.
struct Objective {
  std::int32_t kind = 0;
  CandidateDecisionRef decision;  // kind 1
  ObjectiveRef estimation_loss;   // kind 3; unbound in the life-cycle solution
};

// The kinds an instance of the optimiser serves: the life-cycle solution's
// table has kinds 1 to 4, the estimation's kinds 1 to 3.
enum class ObjectiveTable { kLifeCycleSolution, kEstimation };

// The value of the objective at x(1..n). An unknown kind, or kind 3 without a
// loss, stops the run ("function optimisation not recognised - ...").
double FN_OBJECTIVE(std::int32_t n, const Vec1<double>& x, const Objective& objective,
                    ObjectiveTable table = ObjectiveTable::kLifeCycleSolution);

// The two test functions, on x(1..n).
double rosenbrock_function(const Vec1<double>& x);
double sum_of_squares_function(std::int32_t n, const Vec1<double>& x);
