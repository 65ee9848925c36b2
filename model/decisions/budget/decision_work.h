#pragma once
// The work buffer of one thread's decision evaluations: the caller's integer
// and real state arrays (the decision, the caches and the stored expectation
// points, at the fixed offsets below) and the evaluation's own vectors (node
// vectors, expectation points, tax vectors). A thread allocates one buffer
// and sizes it once per cell with `reserve`, which only ever grows it, so an
// evaluation allocates nothing.

#include <cstdint>

#include "core/arrays.h"
#include "decisions/budget/decision_context.h"

// Fixed offsets of the integer state array.
namespace int_slot {
inline constexpr int kObjective = 1;
inline constexpr int kFlagA = 11, kFlagB = 12, kFlagC = 13;
inline constexpr int kStateCount = 21;
inline constexpr int kEmployment1 = 22, kEmployment2 = 23, kTraining = 24;
inline constexpr int kContributionRegime = 25, kTakeUpNow = 26, kUnemploymentPass = 27;
inline constexpr int kHousehold = 101;     // 101..104
inline constexpr int kIsa = 111;           // 111..112
inline constexpr int kContribution = 116;  // 116..119
inline constexpr int kNodeCount = 199;
inline constexpr int kPointCount = 201;
inline constexpr int kPointsPerOutturn = 301;  // 301 .. 300 + O
}  // namespace int_slot

// Fixed offsets of the real state array.
namespace real_slot {
inline constexpr int kChosen = 2;  // 2..4
inline constexpr int kState = 11;  // 11 .. 10 + v
inline constexpr int kCompanionRate = 31, kTrainingState = 32, kLeisure = 33, kHours = 34;
inline constexpr int kEarningsFactor1 = 35, kEarningsFactor2 = 36, kTrainingShare = 38;
inline constexpr int kFixedA = 51, kFixedB = 52, kFixedC = 53;
inline constexpr int kHousehold = 101;   // 101..119
inline constexpr int kIsaAtEntry = 131, kIsaEntryCost = 132, kIsaReturns = 136;
inline constexpr int kContribution = 153;  // 153..159
inline constexpr int kStatusChangeCost = 156;
inline constexpr int kHouseholdNodes = 501;
inline constexpr int kIsaNodes = 751;
inline constexpr int kContributionNodes = 1001;
inline constexpr int kPoints = 1501;
}  // namespace real_slot

// The node vectors: the nine that every cached block holds, in this order,
// then the ISA return and the four results of the budget.
enum NodeVector : int {
  kNodeWeight = 0,
  kWealthNodes,
  kOpNodes,
  kPpNodes,
  kBusinessNodes,
  kCp1Nodes,
  kCp2Nodes,
  kIsaNodes,
  kUiNodes,
  kCachedNodeVectorCount,  // 9
  kIsaReturnNodes = kCachedNodeVectorCount,
  kResourceNodes,
  kCommittedNodes,
  kInterceptNodes,
  kSlopeNodes,
  kNodeVectorCount
};

// The per-point quantities that the expectation points carry besides their
// state row.
enum PointQuantity : int {
  kPointProbability = 0,
  kPointResources,
  kPointCommitted,
  kPointIntercept,
  kPointSlope,
  kPointWealth,
  kPointOp,
  kPointPp,
  kPointCp1,
  kPointCp2,
  kPointIsa,
  kPointBusiness,
  kPointUi,
  kPointQuantityCount
};

// The values one evaluation computes, phase by phase.
struct DecisionEvaluation {
  double A = 0.0, B = 0.0, C = 0.0;
  int nodes_in_use = 1;
  int full = 0;  // full evaluation of the expectation points
  double node[kNodeVectorCount][kMaxEvaluationNodes + 1] = {};

  // Set-up.
  int graduate = 0;
  double companion_rate = 0.0, training_state = 0.0, hours = 0.0, earnings_factor1 = 0.0,
         earnings_factor2 = 0.0, training_share = 0.0;
  // Household block.
  double standard_hours = 0.0;
  int annuity_option = 0, in_payment_now = 0, leaving = 0;
  double op_cap = 0.0, pp_cap = 0.0, training_cost1 = 0.0, training_cost2 = 0.0;
  double k0 = 0.0, k1 = 0.0, k2 = 0.0;
  double wage_rate1 = 0.0, wage_rate2 = 0.0, earnings1 = 0.0, earnings2 = 0.0,
         unit_earnings = 0.0, relative_hours = 0.0;
  double ui_contribution1 = 0.0, ui_contribution2 = 0.0, insurance_credit = 0.0;
  double pension_income = 0.0, state_pension_income = 0.0;
  // ISA block.
  int stochastic_isa = 0;
  double isa_at_entry = 0.0, isa_entry_cost = 0.0;
  // Contribution block.
  int exclusion = 0, stochastic_pension = 0, pp_eligible = 0, contribution_nodes = 1;
  double op_total = 0.0, op_employee = 0.0, pp_total = 0.0, pp_employee = 0.0,
         status_change_cost = 0.0;
  // Tax calls of the last budget (for tests and benchmarks).
  int tax_calls = 0;
};

// What the candidate gate keeps of the last evaluation of the outcome: its
// status, the consumption bounds it gave, and how many trials ran the
// outcome evaluation or reused the last one.
struct CandidateGateMemory {
  bool evaluated = false;   // a first call has been made on these arrays
  int outcome_status = 0;   // status of the last outcome evaluation
  double lower = 0.0, upper = 0.0;
  int bounds_status = 0;
  long evaluations = 0;     // outcome evaluations run by the gate
  long reused = 0;          // trials that changed consumption only
};

struct DecisionWork {
  Vec1<std::int32_t> int_state;
  Vec1<double> real_state;
  Vec1<double> state_copy;
  DecisionEvaluation ev;
  CandidateGateMemory gate;
  // Expectation points: (point, quantity) and the state rows (point, position).
  Array2<double> points;
  Array2<double> point_state;
  Vec1<double> tax_inputs, tax_outputs;

  // Sizes every vector for `int_length` and `real_length` state elements,
  // `max_points` points of `next_count` positions and `tax_output_count`
  // tax outputs; grows, never shrinks, and clears nothing.
  void reserve(int int_length, int real_length, int max_points, int next_count,
               int tax_output_count);
};

// The work lengths an age needs: K + 300 integers and (L + 8) M + 1500 reals.
int decision_int_length(int outturn_count);
int decision_real_length(int next_dimension_count, int max_points);
