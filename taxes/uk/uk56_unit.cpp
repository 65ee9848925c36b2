#include "uk56_unit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "tax_stop.h"
#include "uk56_rules.h"

namespace taxes {
namespace {

using uk56::ChildCounts;
using uk56::TaxRecord;

// A quantity that is a whole number or a mixture of two whole states with
// linear weights.
struct TwoPoint {
  int state[2] = {0, 0};
  double weight[2] = {1.0, 0.0};
  int count = 1;
};

enum class Mixture { kAdults, kChildren, kProbability };

// Values too large to be a count, and NaN, give NaN weights: the pass's
// weight check then stops the program instead of a count overflowing.
TwoPoint two_point(double value, Mixture kind) {
  TwoPoint p;
  if (!(std::fabs(value) < 1.0e6)) {
    p.state[0] = 0;
    p.state[1] = 1;
    p.weight[0] = p.weight[1] = std::nan("");
    p.count = 2;
    return p;
  }
  const double whole = std::round(value);
  if (std::fabs(value - whole) <= 1e-4) {
    p.state[0] = static_cast<int>(whole);
    return p;
  }
  p.count = 2;
  switch (kind) {
    case Mixture::kAdults:
      p.state[0] = 1;
      p.state[1] = 2;
      p.weight[0] = 2.0 - value;
      p.weight[1] = value - 1.0;
      break;
    case Mixture::kChildren: {
      const int k = static_cast<int>(std::trunc(value));
      p.state[0] = k;
      p.state[1] = k + 1;
      p.weight[0] = (k + 1) - value;
      p.weight[1] = 1.0 - p.weight[0];
      break;
    }
    case Mixture::kProbability:
      p.state[0] = 0;
      p.state[1] = 1;
      p.weight[0] = 1.0 - value;
      p.weight[1] = value;
      break;
  }
  return p;
}

// The health states of one adult above probability 0.01, rescaled to sum to 1.
struct HealthList {
  int state[10] = {};
  double weight[10] = {};
  int count = 0;
};

HealthList health_list(const double* inputs, int first_slot) {
  // The entry point has checked the probabilities and their sum.
  HealthList list;
  double kept = 0.0;
  for (int k = 0; k < 10; ++k) {
    const double p = inputs[first_slot - 1 + k];
    if (p > 0.01) {
      list.state[list.count] = k + 1;
      list.weight[list.count] = p;
      kept += p;
      ++list.count;
    }
  }
  for (int k = 0; k < list.count; ++k) list.weight[k] /= kept;
  return list;
}

// Take-up: X multiplies every benefit, the second probability in addition
// council tax benefit and housing benefit.
struct TakeUp {
  double x = 0;
  double second = 0;  // s[35] after the draw
};

TakeUp take_up(const Uk6RegimeParameters& rec, const PolicyView& policy) {
  double d = 0.0;
  const int working = std::max(rec.employment_1, rec.employment_2);
  const double children = rec.s(20);
  if (working != 0) {
    const double band_income = rec.s(3) + rec.s(4) + rec.s(107) + rec.s(108) + rec.s(15) + rec.s(16);
    const int bands = round_code(policy(149), "a take-up band count in policy parameter 149");
    for (int band = 1; band <= bands; ++band) {
      const int value_at = children < 0.5 ? 149 + 2 * band : 160 + 2 * band;
      if (band == bands || policy(value_at + 1) * rec.growth > band_income) {
        d = policy(value_at);
        break;
      }
    }
  } else if (rec.age < rec.working_age_limit) {
    d = children < 0.5 ? policy(175) : policy(176);
  } else {
    d = rec.s(19) < 1.5 ? policy(178) : policy(179);
  }
  TakeUp t;
  double draw = rec.s(34);
  t.second = rec.s(35);
  if (draw >= 0.0) {
    if (d > draw) {
      t.x = 1.0;
      draw /= d;
    } else {
      t.x = 0.0;
      if (d < 1.0) draw = (draw - d) / (1.0 - d);
    }
    t.second = draw < rec.s(35) ? 1.0 : 0.0;
  } else {
    t.x = d;
  }
  return t;
}

struct Results {
  double net = 0, childcare = 0, health = 0, housing = 0;
  double benefits[8] = {};
  double taxes[9] = {};
  double weight_sum = 0;
};

// Health states that every rule treats alike: the same disability living
// allowance and attendance allowance amounts (bit for bit) and the same side
// of every health threshold. first_alike[h] is the lowest state alike to h;
// pairs of states with the same first alike states have the same effect.
struct AlikeHealthStates {
  int first_alike[11] = {};
};

AlikeHealthStates alike_health_states(const Uk6RegimeParameters& rec, bool needed) {
  AlikeHealthStates alike;
  for (int h = 1; h <= 10; ++h) alike.first_alike[h] = h;
  if (!needed) return alike;
  struct Signature {
    double disability = 0, attendance = 0;
    unsigned sides = 0;
  };
  Signature sig[11];
  const int limits[6] = {rec.care_state_2,         rec.care_state_3,
                         rec.esa_state,            rec.esa_component_state,
                         rec.attendance_low_state, rec.attendance_high_state};
  for (int h = 1; h <= 10; ++h) {
    sig[h].disability = rec.disability_value[h];
    sig[h].attendance = uk56::attendance_amount(rec, h);
    for (int k = 0; k < 6; ++k) sig[h].sides |= (h >= limits[k] ? 1u : 0u) << k;
    for (int g = 1; g < h; ++g) {
      if (sig[g].sides == sig[h].sides &&
          std::memcmp(&sig[g].disability, &sig[h].disability, sizeof(double)) == 0 &&
          std::memcmp(&sig[g].attendance, &sig[h].attendance, sizeof(double)) == 0) {
        alike.first_alike[h] = alike.first_alike[g];
        break;
      }
    }
  }
  return alike;
}

// The states of one call, and what the better-off and pension passes tell
// the bedroom count, housing support and the benefit cap about children:
// tax function 5 no children and no childcare, tax function 6 the lower
// children state and the childcare costs.
struct UnitStates {
  TwoPoint adults, children, owner, mortgage, renting;
  HealthList health_1, health_2;
  TakeUp take_up;
  int side_children = 0;
  double side_childcare = 0;
  AlikeHealthStates alike;
};

double child_benefit(const Uk6RegimeParameters& rec, int children) {
  return children < 1 ? 0.0
                      : rec.child_benefit_first + (children - 1) * rec.child_benefit_other;
}

// The amounts one state adds to the pass totals, each to be multiplied by
// the state's weight: net income, the three costs, benefits 1-7, tax items
// 1-8 and the weight itself. Kept in one array so the per-state sum is one
// short loop the compiler turns into packed arithmetic.
enum Lane {
  kNet = 0,
  kChildcare = 1,
  kHealth = 2,
  kHousing = 3,
  kBenefit = 4,  // benefits 1-7 at lanes 4-10
  kTax = 11,     // tax items 1-8 at lanes 11-18
  kWeight = 19,
  kLanes = 20
};
// The lanes a state adds, packed to the front, then a lane of 0 that pads
// an odd count to an even one, then a slot that takes the lanes left out.
constexpr int kUnusedLane = kLanes + 1;
using StateAmounts = double[kLanes + 2];

// What a pair of health states tells the rest of a state's rules: the
// disability amounts, the two employment and support allowance tests and
// the health-related cost.
struct HealthEffect {
  uk56::Disability dis;
  double disability_benefit = 0;
  double health_cost = 0;
  bool esa_eligible = false;
  bool esa_high = false;
};

// The effect as plain bits, for finding pairs of health states with one
// effect: -0 and 0 count apart.
struct EffectKey {
  double value[6];
  bool operator==(const EffectKey& o) const { return std::memcmp(value, o.value, sizeof value) == 0; }
  // A mix of the bits, to find a key among many without comparing each.
  unsigned hash() const {
    std::uint64_t h = 1469598103934665603ull;
    for (double v : value) {
      std::uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      h = (h ^ bits) * 1099511628211ull;
      h ^= h >> 29;
    }
    return static_cast<unsigned>(h ^ (h >> 32));
  }
};

EffectKey key_of(const HealthEffect& he) {
  return EffectKey{{he.dis.benefit, he.dis.elements, he.dis.premium, he.disability_benefit,
                    he.health_cost, (he.esa_eligible ? 1.0 : 0.0) + (he.esa_high ? 2.0 : 0.0)}};
}

// The amounts of every children, ownership and housing state of one adults
// state and one health effect, [children][owner][inner].
struct EffectAmounts {
  StateAmounts amounts[2][2][2];
};

// sum[j] += amounts[s][j] x weight[s] for the states s in order and the
// lanes j below N, with the sums held in registers across the states.
// Packed or not, each lane sees the same products and additions in the same
// order, so the sums are the same bit for bit.
template <int N>
void add_weighted_states(const double* const* amounts, const double* weight, int states,
                         double* sum) {
#ifdef __SSE2__
  __m128d acc[N / 2];
  for (int j = 0; j < N / 2; ++j) acc[j] = _mm_loadu_pd(sum + 2 * j);
  for (int s = 0; s < states; ++s) {
    const __m128d w = _mm_set1_pd(weight[s]);
    const double* v = amounts[s];
    for (int j = 0; j < N / 2; ++j) acc[j] = _mm_add_pd(acc[j], _mm_mul_pd(_mm_loadu_pd(v + 2 * j), w));
  }
  for (int j = 0; j < N / 2; ++j) _mm_storeu_pd(sum + 2 * j, acc[j]);
#else
  for (int s = 0; s < states; ++s) {
    for (int j = 0; j < N; ++j) sum[j] += amounts[s][j] * weight[s];
  }
#endif
}

// The same for an even lane count from 2 to 20 known only at run time.
void add_weighted_states(int lanes, const double* const* amounts, const double* weight,
                         int states, double* sum) {
  switch (lanes) {
    case 2: return add_weighted_states<2>(amounts, weight, states, sum);
    case 4: return add_weighted_states<4>(amounts, weight, states, sum);
    case 6: return add_weighted_states<6>(amounts, weight, states, sum);
    case 8: return add_weighted_states<8>(amounts, weight, states, sum);
    case 10: return add_weighted_states<10>(amounts, weight, states, sum);
    case 12: return add_weighted_states<12>(amounts, weight, states, sum);
    case 14: return add_weighted_states<14>(amounts, weight, states, sum);
    case 16: return add_weighted_states<16>(amounts, weight, states, sum);
    case 18: return add_weighted_states<18>(amounts, weight, states, sum);
    default: return add_weighted_states<20>(amounts, weight, states, sum);
  }
}

// Every pair of health states can have an effect of its own.
constexpr int kMostEffects = 100;

// One pass: 1 main, 2 better-off, 3 pension. The states are visited adults,
// health of adult 1, health of adult 2, children, ownership, housing; the
// totals are summed in that order, state by state, so the result does not
// depend on which amounts are computed once and reused.
template <int pass>
Results run_pass(const Uk6RegimeParameters& rec, const ChildCounts& kids, const UnitStates& st) {
  using namespace uk56;
  TwoPoint children = st.children;
  if (pass != 1) children = TwoPoint{{st.side_children, 0}, {1.0, 0.0}, 1};
  const double s3 = rec.s(3), s4 = rec.s(4), s11 = rec.s(11), s12 = rec.s(12);
  const double fixed_outgoings = -s11 - s12 - rec.s(13) - rec.s(14) - rec.s(29) +
                                 std::min(0.0, rec.s(7)) + std::min(0.0, rec.s(8));
  const double x = st.take_up.x;
  const double second = st.take_up.second;
  double total[kLanes] = {};

  for (int ai = 0; ai < st.adults.count; ++ai) {
    const int a = st.adults.state[ai];
    const double wa = st.adults.weight[ai];
    const Carers carers = carers_allowance(rec, a);
    const double pension =
        pass == 3 ? (a == 1 ? rec.state_pension_single : rec.state_pension_couple) : 0.0;
    // Tax depends on the adults state only: once per adults state.
    TaxRecord tax;
    const double tax1 = income_tax_and_ni(rec, rec.taxable_1 + pension, s3,
                                          std::max(0.0, rec.s(7)), s11, rec.s(13), pass, tax);
    double tax2 = 0.0;
    if (a == 2) {
      tax2 = income_tax_and_ni(rec, rec.taxable_2, s4, std::max(0.0, rec.s(8)), s12, rec.s(14),
                               pass, tax);
    }
    const double y1 = rec.taxable_1 + pension + s11 - tax1;
    const double y2 = a == 2 ? rec.taxable_2 + s12 - tax2 : 0.0;
    const double net_earnings = s3 - tax1 - 0.5 * s11 + (a == 2 ? s4 - tax2 - 0.5 * s12 : 0.0);
    const double means_income = y1 + y2 + rec.s(29);

    // What depends on the adults, children, ownership and housing states but
    // not on health: once per adults state.
    struct Place {  // every field is set below for the states that exist
      double capital, housing_return, mortgage, rent;
      Support support;
    };
    Place place[2][2][2];
    for (int ci = 0; ci < children.count; ++ci) {
      for (int oi = 0; oi < st.owner.count; ++oi) {
        const bool owner = st.owner.state[oi] >= 1;
        const TwoPoint& inner = owner ? st.mortgage : st.renting;
        for (int ii = 0; ii < inner.count; ++ii) {
          Place& pl = place[ci][oi][ii];
          const bool paying = inner.state[ii] >= 1;
          pl.capital = rec.s(5) + rec.s(6) + (owner ? 0.0 : rec.s(30));
          pl.housing_return = owner ? rec.s(31) / 52.0 : 0.0;
          pl.mortgage = owner && paying ? rec.s(40) : 0.0;
          pl.rent = !owner && paying ? rec.s(39) : 0.0;
          // Income support and pension credit do not depend on health.
          pl.support = income_support_and_pension_credit(
              rec, kids, pass, carers.addition, a, pass == 1 ? children.state[ci] : 0,
              pl.mortgage, means_income, pl.capital);
        }
      }
    }
    struct ChildPart {
      int c = 0;
      double benefit_3 = 0;
      Rooms rooms;
      double applicable = 0;
    };
    ChildPart child_part[2];
    for (int ci = 0; ci < children.count; ++ci) {
      const int c = children.state[ci];
      child_part[ci] = ChildPart{
          c, pass == 1 ? child_benefit(rec, c) : 0.0, council_tax_by_bedrooms(rec, kids, a, c),
          housing_applicable_amount(rec, kids, pass, pass == 1 ? rec.s(38) : st.side_childcare,
                                    a, c)};
    }

    // Tax credits depend on health only through the disability elements:
    // once per children state and distinct elements.
    constexpr int kKeptCredits = 16;
    double kept_elements[2][kKeptCredits];
    struct KeptCredits {  // no initialisers: filled before it is read
      double total, childcare_element, child_maximum;
    };
    KeptCredits kept_credits[2][kKeptCredits];
    int kept_credit_count[2] = {0, 0};
    auto credits_of = [&](int ci, int c, double elements) {
      for (int k = 0; k < kept_credit_count[ci]; ++k) {
        if (std::memcmp(&kept_elements[ci][k], &elements, sizeof(double)) == 0) {
          const KeptCredits& kc = kept_credits[ci][k];
          Credits credits;
          credits.total = kc.total;
          credits.childcare_element = kc.childcare_element;
          credits.child_maximum = kc.child_maximum;
          return credits;
        }
      }
      const Credits credits = working_and_child_tax_credit(rec, kids, a, c, elements);
      if (kept_credit_count[ci] < kKeptCredits) {
        kept_elements[ci][kept_credit_count[ci]] = elements;
        kept_credits[ci][kept_credit_count[ci]++] =
            KeptCredits{credits.total, credits.childcare_element, credits.child_maximum};
      }
      return credits;
    };

    // Lanes that are 0 in every state of this adults state add nothing
    // (x + 0 = x, and a total is never -0): the tax items the adults do not
    // pay, childcare outside the main pass, housing costs when nobody pays
    // rent or a mortgage. The rest are packed to the front of each state's
    // amounts and summed alone.
    bool used[kLanes];
    std::fill(std::begin(used), std::end(used), true);
    for (int e = 1; e <= 8; ++e) used[kTax + e - 1] = tax.e[e] != 0.0;
    used[kChildcare] = pass == 1 && rec.s(38) != 0.0;  // NaN counts as used
    bool housing_cost = false;
    for (int ci = 0; ci < children.count; ++ci) {
      for (int oi = 0; oi < st.owner.count; ++oi) {
        const int inner = (st.owner.state[oi] >= 1 ? st.mortgage : st.renting).count;
        for (int ii = 0; ii < inner; ++ii) {
          const Place& pl = place[ci][oi][ii];
          housing_cost = housing_cost || pl.rent + pl.mortgage != 0.0;
        }
      }
    }
    used[kHousing] = housing_cost;
    int at[kLanes];   // where each lane is packed, or kUnusedLane
    int lane[kLanes];  // which lane each packed position holds
    int lanes = 0;
    for (int j = 0; j < kLanes; ++j) {
      at[j] = used[j] ? lanes : kUnusedLane;
      if (used[j]) lane[lanes++] = j;
    }
    const int packed = lanes + lanes % 2;

    // The amounts of every children, ownership and housing state under one
    // health effect.
    auto fill_amounts = [&](const HealthEffect& he, StateAmounts (&out)[2][2][2]) {
      const Disability& dis = he.dis;
      for (int ci = 0; ci < children.count; ++ci) {
        const ChildPart& cp = child_part[ci];
        const int c = cp.c;
        Credits credits;
        if (pass == 1) credits = credits_of(ci, c, dis.elements);
        for (int oi = 0; oi < st.owner.count; ++oi) {
          const TwoPoint& inner = st.owner.state[oi] >= 1 ? st.mortgage : st.renting;
          for (int ii = 0; ii < inner.count; ++ii) {
            const Place& pl = place[ci][oi][ii];
            double k[8] = {};
            double carers_paid = 0.0;
            if constexpr (pass == 1) {
              const Support& is = pl.support;
              const Support es = employment_support_allowance(
                  rec, a, he.esa_eligible, he.esa_high, carers.addition, dis.premium,
                  pl.mortgage, means_income, pl.capital);
              Support s = is.amount < es.amount - 0.01 ? es : is;
              if (carers.allowance > s.amount) {
                carers_paid = carers.allowance;
                s = Support{};
              }
              const Housing hb = council_tax_and_housing_benefit(
                  rec, cp.applicable, pl.rent, cp.rooms, credits.total + means_income);
              k[1] = s.amount;
              k[2] = credits.total;
              k[5] = hb.housing_benefit;
              if (rec.integrated_credit) {
                k[1] = means_tested_top_up(rec, a, c, s.applicable, hb.eligible_rent,
                                           pl.mortgage, credits, dis.elements, net_earnings,
                                           pl.capital);
                k[2] = 0.0;
                k[5] = 0.0;
              }
              k[3] = cp.benefit_3;
              k[4] = hb.council_tax_benefit;
            } else if constexpr (pass == 2) {
              const double is = pl.support.amount;
              const double es =
                  employment_support_allowance(rec, a, he.esa_eligible, he.esa_high,
                                               carers.addition, dis.premium, pl.mortgage,
                                               means_income, pl.capital)
                      .amount;
              double s = std::max(is, es);
              if (carers.allowance > s) {
                carers_paid = carers.allowance;
                s = 0.0;
              }
              const Housing hb = council_tax_and_housing_benefit(rec, cp.applicable, pl.rent,
                                                                 cp.rooms, means_income);
              k[1] = s;
              k[4] = hb.council_tax_benefit;
              k[5] = hb.housing_benefit;
            } else {
              double credit = pl.support.amount;
              if (carers.allowance > credit) {
                carers_paid = carers.allowance;
                credit = 0.0;
              }
              const Housing hb = council_tax_and_housing_benefit(rec, cp.applicable, pl.rent,
                                                                 cp.rooms, means_income);
              k[1] = rec.winter_payment + credit;
              k[4] = hb.council_tax_benefit;
              k[5] = hb.housing_benefit;
            }
            k[6] = he.disability_benefit;
            k[7] = carers_paid;
            if (pass != 3) benefit_cap(rec, k, a, c);

            const double ct_net = k[4] * second * x - cp.rooms.council_tax;
            const double hb_paid = k[5] * second * x;
            double* v = out[ci][oi][ii];
            v[at[kNet]] = (k[1] + k[2] + k[3] + k[6] + k[7]) * x + ct_net + hb_paid +
                          means_income + fixed_outgoings + pl.housing_return;
            v[at[kChildcare]] = pass == 1 ? rec.s(38) : 0.0;
            v[at[kHealth]] = he.health_cost;
            v[at[kHousing]] = pl.rent + pl.mortgage;
            v[at[kBenefit + 0]] = k[1] * x + pension;
            v[at[kBenefit + 1]] = k[2] * x;
            v[at[kBenefit + 2]] = k[3] * x;
            v[at[kBenefit + 3]] = ct_net;
            v[at[kBenefit + 4]] = hb_paid;
            v[at[kBenefit + 5]] = k[6] * x;
            v[at[kBenefit + 6]] = k[7] * x;
            for (int e = 1; e <= 8; ++e) v[at[kTax + e - 1]] = tax.e[e];
            v[at[kWeight]] = 1.0;
            v[lanes] = 0.0;  // the pad lane when the count is odd
          }
        }
      }
    };

    // First the amounts of each distinct health effect, found through the
    // first alike states of each pair of health states, then compared by
    // value, since pairs of states that differ can still have one effect.
    EffectAmounts kept[kMostEffects];
    EffectKey kept_key[kMostEffects];
    int kept_count = 0;
    // With one pair of health states there is nothing to look up.
    const bool one_pair = st.health_1.count * st.health_2.count == 1;
    int effect_of[11][11];
    int pair_effect[10][10];
    // Open addressing over twice the most effects, so a free slot is near.
    constexpr unsigned kEffectSlots = 2 * kMostEffects + 1;
    int effect_at_slot[kEffectSlots];
    if (one_pair) {
      effect_of[st.alike.first_alike[st.health_1.state[0]]]
               [st.alike.first_alike[st.health_2.state[0]]] = -1;
    } else {
      for (auto& row : effect_of) std::fill(std::begin(row), std::end(row), -1);
      std::fill(std::begin(effect_at_slot), std::end(effect_at_slot), -1);
    }
    for (int i1 = 0; i1 < st.health_1.count; ++i1) {
      const int h1 = st.health_1.state[i1];
      for (int i2 = 0; i2 < st.health_2.count; ++i2) {
        const int h2 = st.health_2.state[i2];
        int& effect = effect_of[st.alike.first_alike[h1]][st.alike.first_alike[h2]];
        if (effect < 0) {
          HealthEffect he;
          if (pass != 3) {
            he.dis = disability_living_allowance(rec, kids, a, h1, h2);
            he.disability_benefit = he.dis.benefit;
          } else {
            const double attendance = attendance_allowance(rec, a, h1, h2);
            he.disability_benefit = attendance;
            if (rec.s(85) > 0.5) {
              he.dis = disability_living_allowance(rec, kids, a, h1, h2);
              he.disability_benefit = std::max(he.dis.benefit, attendance);
            }
          }
          he.health_cost = rec.s(86) >= -1.0 ? rec.s(86) : he.disability_benefit;
          const int health = std::max(h1, h2);
          he.esa_eligible = health >= rec.esa_state;
          he.esa_high = health >= rec.esa_component_state;
          const EffectKey key = key_of(he);
          unsigned slot = 0;
          if (!one_pair) {
            slot = key.hash() % kEffectSlots;
            while (effect_at_slot[slot] >= 0 && !(kept_key[effect_at_slot[slot]] == key)) {
              slot = (slot + 1) % kEffectSlots;
            }
            effect = effect_at_slot[slot];
          }
          if (effect < 0) {
            effect = kept_count++;
            if (!one_pair) effect_at_slot[slot] = effect;
            kept_key[effect] = key;
            fill_amounts(he, kept[effect].amounts);
          }
        }
        pair_effect[i1][i2] = effect;
      }
    }

    double sum[kLanes + 1] = {};
    for (int j = 0; j < lanes; ++j) sum[j] = total[lane[j]];

    // The states in their order, each with its amounts and its weight.
    const double* state_amounts[kMostEffects * 8];
    double state_weight[kMostEffects * 8];
    int states = 0;
    for (int i1 = 0; i1 < st.health_1.count; ++i1) {
      for (int i2 = 0; i2 < st.health_2.count; ++i2) {
        const double wh = wa * st.health_1.weight[i1] * st.health_2.weight[i2];
        const EffectAmounts& found = kept[pair_effect[i1][i2]];
        for (int ci = 0; ci < children.count; ++ci) {
          const double wc = wh * children.weight[ci];
          for (int oi = 0; oi < st.owner.count; ++oi) {
            const double wo = wc * st.owner.weight[oi];
            const TwoPoint& inner = st.owner.state[oi] >= 1 ? st.mortgage : st.renting;
            for (int ii = 0; ii < inner.count; ++ii) {
              state_amounts[states] = found.amounts[ci][oi][ii];
              state_weight[states++] = wo * inner.weight[ii];
            }
          }
        }
      }
    }
    add_weighted_states(packed, state_amounts, state_weight, states, sum);
    for (int j = 0; j < lanes; ++j) total[lane[j]] = sum[j];
  }

  Results out;
  out.net = total[kNet];
  out.childcare = total[kChildcare];
  out.health = total[kHealth];
  out.housing = total[kHousing];
  for (int k = 1; k <= 7; ++k) out.benefits[k] = total[kBenefit + k - 1];
  for (int e = 1; e <= 8; ++e) out.taxes[e] = total[kTax + e - 1];
  out.weight_sum = total[kWeight];
  if (!(std::fabs(out.weight_sum - 1.0) <= 1e-5)) {
    tax_fatal_stop({"problem in evaluating weights for calculating taxes and benefits",
                    "please contact the TOVEK for support"});
  }
  return out;
}

}  // namespace

void uk56_tax_benefit_unit(Uk56Variant variant, int age, int year, int input_count,
                           const double* inputs, int table_rows, const double* table,
                           int parameter_count, const double* parameters, double& net_income,
                           double& childcare_cost, double& health_cost, double& housing_cost,
                           BenefitVector& benefits, TaxVector& taxes) {
  check_tax_input_count(input_count);
  UnitStates st;
  st.health_1 = health_list(inputs, 87);
  st.health_2 = health_list(inputs, 97);

  const Uk6RegimeParameters& rec = uk6_parameter_setup(variant, age, year, inputs, table_rows,
                                                       table, parameter_count, parameters);
  const PolicyView policy{parameters, parameter_count};
  const ChildCounts kids = uk56::count_children(rec);

  st.take_up = take_up(rec, policy);
  st.adults = two_point(rec.s(19), Mixture::kAdults);
  st.children = two_point(rec.s(20), Mixture::kChildren);
  st.owner = two_point(rec.s(32), Mixture::kProbability);
  st.mortgage = two_point(rec.s(33), Mixture::kProbability);
  st.renting = two_point(st.take_up.second, Mixture::kProbability);
  st.alike = alike_health_states(rec, st.health_1.count > 1 || st.health_2.count > 1);
  if (variant == Uk56Variant::kUk6) {
    st.side_children = st.children.state[0];
    st.side_childcare = rec.s(38);
  }

  Results r;
  if (age < rec.working_age_limit) {
    r = run_pass<1>(rec, kids, st);
    const bool nobody_works = rec.employment_1 + rec.employment_2 == 0;
    if (nobody_works && (age >= rec.pension_age_a || age >= rec.pension_age_b)) {
      const Results better_off = run_pass<2>(rec, kids, st);
      // A tie keeps the better-off pass.
      if (!(r.net > better_off.net)) r = better_off;
    }
  } else {
    r = run_pass<3>(rec, kids, st);
  }

  const double deduction = (rec.s(3) + rec.s(4)) * policy(66);
  double net = r.net - deduction;
  net += (rec.s(15) + rec.s(16)) * (1.0 - rec.taxable_share);
  if (net > policy(14)) net += rec.residual_addition;
  // A cost that is not a number is left as it is, for the entry point's
  // check of the outputs to name its cause.
  for (double cost : {r.childcare, r.health, r.housing}) {
    if (cost < -1e-5) {
      tax_fatal_stop({"Non-discretionary costs are negative", "check tax parameters or associated code"},
                     "Press Enter to terminate");
    }
  }
  auto floored = [](double cost) { return std::isnan(cost) ? cost : std::max(0.0, cost); };
  net_income = net;
  childcare_cost = floored(r.childcare);
  health_cost = floored(r.health);
  housing_cost = floored(r.housing);
  for (int k = 1; k <= 7; ++k) benefits(k) = r.benefits[k];
  for (int k = 1; k <= 8; ++k) taxes(k) = r.taxes[k];
  taxes(9) = deduction;
}

}  // namespace taxes
