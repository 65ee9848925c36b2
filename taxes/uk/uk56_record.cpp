#include "uk56_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "tax_views.h"

namespace taxes {
namespace {

// The highest schedule-table row the rules read; a shorter table is refused
// once, so the reads below need no check of their own.
constexpr int kLastRowRead = 204;
// The first and last of the rows of a column, or of the policy parameters,
// that a call read.
struct ReadSpan {
  int first = std::numeric_limits<int>::max();
  int last = 0;
  void note(int k) {
    first = std::min(first, k);
    last = std::max(last, k);
  }
  int count() const { return last >= first ? last - first + 1 : 0; }
};

// Every read of the table and the parameters notes what it read, so that a
// later call compares only that with what the kept values were built from.
struct Cells {
  ScheduleView table;
  PolicyView parameters;
  mutable ReadSpan rows_read[3];
  mutable ReadSpan parameters_read;
  double cell(int r, int c) const {
    rows_read[c - 1].note(r);
    return table.values[(c - 1) * table.rows + (r - 1)];
  }
  double policy(int k) const {
    parameters_read.note(k);
    return parameters(k);
  }
  double t1(int r) const { return cell(r, 1); }
  double t2(int r) const { return cell(r, 2); }
  double t3(int r) const { return cell(r, 3); }
  int nint_t(int r, int c) const {
    const double v = cell(r, c);
    if (representable_as_int(v)) return round_half_away(v);
    return round_code(v, "a tax schedule table threshold that should be a whole number");
  }
};

// A pension-age schedule: pairs of (year row, age row) of column 2. The first
// three hold when the reference adult has reached the age by that year, the
// next three when it had reached it a year earlier; the default row decides
// when none holds.
struct PensionSchedule {
  int steps[6][2];
  int default_row;
};
constexpr PensionSchedule kScheduleA = {
    {{76, 77}, {74, 75}, {72, 73}, {79, 70}, {81, 80}, {83, 82}}, 84};
constexpr PensionSchedule kScheduleB = {
    {{96, 97}, {94, 95}, {92, 93}, {99, 90}, {101, 100}, {103, 102}}, 104};

int pension_age(const Cells& cells, int age, int year, const PensionSchedule& schedule) {
  for (int step = 0; step < 6; ++step) {
    const int step_year = cells.nint_t(schedule.steps[step][0], 2);
    const int step_age = cells.nint_t(schedule.steps[step][1], 2);
    const int offset = step < 3 ? 0 : 1;
    if (step_year + age - year - offset >= step_age) return step_age;
  }
  return cells.nint_t(schedule.default_row, 2);
}

// A schedule with its cells rounded once per parameter set: a step holds when
// the unit's age less the year reaches the step's age less its year plus
// its offset. Kept only when every cell is a whole number of modest size
// (years and ages); any other schedule is read from the table at each call,
// which stops where it always did.
struct KeptSchedule {
  bool kept = false;
  long long reach[6] = {};
  int age[6] = {};
  int default_age = 0;
};

KeptSchedule kept_schedule(const Cells& c, const PensionSchedule& schedule) {
  auto modest = [](double v) { return std::fabs(v) < 1.0e6; };  // false for NaN
  KeptSchedule k;
  for (int step = 0; step < 6; ++step) {
    const double step_year = c.t2(schedule.steps[step][0]);
    const double step_age = c.t2(schedule.steps[step][1]);
    if (!modest(step_year) || !modest(step_age)) return KeptSchedule{};
    const int offset = step < 3 ? 0 : 1;
    k.age[step] = round_half_away(step_age);
    k.reach[step] = static_cast<long long>(k.age[step]) - round_half_away(step_year) + offset;
  }
  const double default_age = c.t2(schedule.default_row);
  if (!modest(default_age)) return KeptSchedule{};
  k.default_age = round_half_away(default_age);
  k.kept = true;
  return k;
}

int pension_age(const Cells& cells, const KeptSchedule& k, int age, int year,
                const PensionSchedule& schedule) {
  if (!k.kept) return pension_age(cells, age, year, schedule);
  const long long reached = static_cast<long long>(age) - year;
  for (int step = 0; step < 6; ++step) {
    if (reached >= k.reach[step]) return k.age[step];
  }
  return k.default_age;
}

// A table cell taken as a whole number, rounded once per parameter set. A
// cell that is not a whole number within range is read again by the rule
// that reaches it, which stops with the table's message there.
struct KeptWhole {
  int value = 0;
  bool whole = false;
};

KeptWhole kept_whole(const Cells& c, int r, int col) {
  const double v = c.cell(r, col);
  return representable_as_int(v) ? KeptWhole{round_half_away(v), true} : KeptWhole{};
}

int whole(const Cells& c, const KeptWhole& kept, int r, int col) {
  return kept.whole ? kept.value : c.nint_t(r, col);
}

// What the pension ages and the integrated credit read at every call.
struct PensionCells {
  KeptSchedule schedule_a, schedule_b;
  KeptWhole schedule_b_until;  // row 105 of column 2
  KeptWhole credit_from;       // row 120 of column 1
};

PensionCells pension_cells(const Cells& c) {
  return PensionCells{kept_schedule(c, kScheduleA), kept_schedule(c, kScheduleB),
                      kept_whole(c, 105, 2), kept_whole(c, 120, 1)};
}

// The uprating factors of the year: slots 109-112.
struct Uprating {
  double u9, u10, u11, u12;
};

// Disability living allowance of one health state: the care level and the
// mobility level the state reaches, levels sharing a threshold mixed by the
// weight table from weight_base. Weights that sum to zero give no allowance
// rather than 0/0.
void fill_disability_values(double (&values)[11], const Cells& c, int weight_base, double u11) {
  const int care_state[4] = {0, c.nint_t(157, 1), c.nint_t(159, 1), c.nint_t(161, 1)};
  const double care_amount[4] = {0.0, c.t1(156), c.t1(158), c.t1(160)};
  const int mobility_state[3] = {0, c.nint_t(164, 1), c.nint_t(166, 1)};
  const double mobility_amount[3] = {0.0, c.t1(163), c.t1(165)};
  const int top_state = round_code(std::fmax(c.t1(161), c.t1(166)),
                                   "a disability threshold of the tax schedule table");
  for (int state = 1; state <= 10; ++state) {
    if (state > top_state && state > 1) {
      values[state] = values[state - 1];
      continue;
    }
    int care = 0;
    for (int level = 1; level <= 3; ++level) {
      if (state >= care_state[level]) care = level;
    }
    int mobility = 0;
    for (int level = 1; level <= 2; ++level) {
      if (state >= mobility_state[level]) mobility = level;
    }
    if (care == 0 && mobility == 0) {
      values[state] = 0.0;
      continue;
    }
    double total = 0.0;
    double weight_sum = 0.0;
    for (int k = care == 0 ? 0 : 1; k <= care; ++k) {
      if (k >= 1 && care_state[k] != care_state[care]) continue;
      for (int l = mobility == 0 ? 0 : 1; l <= mobility; ++l) {
        if (l >= 1 && mobility_state[l] != mobility_state[mobility]) continue;
        const double w = c.t2(weight_base + k + 5 * l);
        total += (care_amount[k] + mobility_amount[l]) * w;
        weight_sum += w;
      }
    }
    values[state] = weight_sum != 0.0 ? total / weight_sum * u11 : 0.0;
  }
}

void fill_unit(Uk6RegimeParameters& rec, const Cells& c) {
  const double* in = rec.inputs;
  auto s = [in](int k) { return in[k - 1]; };
  rec.employment_1 = round_code(s(1), "an employment code in input element 1");
  rec.employment_2 = round_code(s(2), "an employment code in input element 2");
  rec.contracted_out = round_code(s(21), "a contracted-out flag in input element 21");
  rec.full_time = round_code(s(22), "a full-time code in input element 22");
  rec.working_age_limit = round_code(s(24), "an age limit in input element 24");
  rec.u9 = s(109);
  rec.u10 = s(110);
  rec.u11 = s(111);
  rec.u12 = s(112);
  rec.growth = s(114);

  const double p49 = c.policy(49), p54 = c.policy(54);
  if (rec.age < round_code(p49, "an age limit in policy parameter 49")) {
    rec.taxable_share = c.policy(47);
  } else if (rec.age < round_code(p54, "an age limit in policy parameter 54")) {
    rec.taxable_share = c.policy(52);
  } else {
    rec.taxable_share = c.policy(57);
  }
  const double r = rec.taxable_share;
  rec.taxable_1 = s(3) + s(107) - s(11) + std::fmax(0.0, s(7)) + r * s(15);
  rec.taxable_2 = s(4) + s(108) - s(12) + std::fmax(0.0, s(8)) + r * s(16);
  rec.gross = rec.taxable_1 + rec.taxable_2 + s(11) + s(12);
  rec.unearned = s(107) + s(108) + s(15) + s(16);
  rec.residual_addition = s(23) * rec.u11;
}

// What the unit's age and the year decide: the integrated credit and the
// two pension ages.
void fill_pension_ages(Uk6RegimeParameters& rec, const Cells& c, const PensionCells& kept) {
  rec.integrated_credit = c.t1(119) > 0.5 && rec.year >= whole(c, kept.credit_from, 120, 1);
  rec.pension_age_a =
      c.t2(1) > 0.5 ? pension_age(c, kept.schedule_a, rec.age, rec.year, kScheduleA) : 999;
  rec.pension_age_b = c.t2(2) > 0.5 && rec.year < whole(c, kept.schedule_b_until, 105, 2)
                          ? pension_age(c, kept.schedule_b, rec.age, rec.year, kScheduleB)
                          : 999;
}

void fill_pensions(Uk56ScheduleValues& rec, const Cells& c, int year, const Uprating& u) {
  const double years = year - c.policy(9);
  const double g = std::pow(1.0 + c.t3(36), years);
  const double g1 = std::pow(1.0 + c.t3(34), years);
  const double g2 = std::pow(1.0 + c.t3(35), years);
  rec.state_pension_growth = g;
  rec.state_pension_base_single = c.t3(14);
  rec.state_pension_base_couple = c.t3(15);
  rec.winter_payment_under_80 = c.t3(51) * u.u11 / 52.0;
  rec.winter_payment_from_80 = c.t3(52) * u.u11 / 52.0;

  rec.credit_taper = c.t3(24);
  rec.credit_taper_upper = c.t3(25);
  rec.credit_guarantee_single = g1 * c.t3(19);
  rec.credit_guarantee_couple = g1 * c.t3(22);
  rec.credit_threshold_single = g1 * c.t3(19) - (c.t3(19) - c.t3(20)) * g2;
  rec.credit_threshold_couple = g1 * c.t3(22) - (c.t3(22) - c.t3(23)) * g2;
  rec.credit_capital_taper = c.t3(41);
  rec.credit_disregard_single = c.t3(39) * u.u10;
  rec.credit_disregard_couple = c.t3(40) * u.u10;
}

void fill_income_tax(Uk56ScheduleValues& rec, const Cells& c, const Uprating& u) {
  const double u9 = u.u9, u11 = u.u11;
  const int rate_rows[7] = {0, 11, 12, 13, 105, 106, 107};
  const bool floor_rates = c.policy(68) < 0.5;
  for (int band = 1; band <= 6; ++band) {
    double rate = c.t1(rate_rows[band]) + c.policy(67);
    if (floor_rates && rate < 0.0) rate = 0.0;
    rec.band_rate[band] = rate;
  }
  const int limit_rows[6] = {0, 9, 10, 102, 103, 104};
  for (int band = 1; band <= 5; ++band) rec.band_limit[band] = c.t1(limit_rows[band]) * u9;

  rec.allowance_1 = c.t1(6) * u9;
  rec.taper_start_1 = c.t1(7) * u9;
  rec.taper_1 = c.t1(14);
  rec.allowance_2 = c.t2(6) * u9;
  rec.taper_start_2 = c.t2(7) * u9;
  rec.taper_2 = c.t2(8) * u9;  // the rate cell itself is uprated in this schedule
  rec.allowance_3 = c.t3(6) * u9;
  rec.taper_start_3 = c.t3(7) * u9;
  rec.taper_mid_3 = c.t3(8) * u9;
  rec.taper_rate_3 = c.t3(9);
  rec.taper_upper_3 = c.t3(10) * u9;
  rec.taper_rate_upper_3 = c.t3(11);
  rec.savings_limit_1 = c.t1(200) * u11;
  rec.savings_limit_2 = c.t1(201) * u11;
  rec.savings_amount_2 = c.t1(202) * u11;
  rec.savings_limit_3 = c.t1(203) * u11;
  rec.savings_amount_3 = c.t1(204) * u11;
  rec.relief_low_rate = c.policy(21);
  rec.relief_high_rate = c.policy(22);
  rec.relief_lowers_ni_base = c.policy(23) > 0.5;
  rec.charge_within = c.policy(25);
  rec.charge_above = c.policy(33);
  rec.ni_lower = c.t1(17) * u9;
  rec.ni_upper = c.t1(18) * u9;
  rec.ni_main_rate = c.t1(19);
  rec.ni_upper_rate = c.t1(20);
  rec.ni_rebate = c.t1(100);
}

void fill_disability_and_carers(Uk56ScheduleValues& rec, const Cells& c, const Uprating& u) {
  const double u10 = u.u10, u11 = u.u11;
  rec.carer_earnings_limit = c.t1(194) * u10;
  rec.carer_full = c.t1(191) * u11;
  rec.carer_taper_start = c.t1(192) * u10;
  rec.carer_taper = c.t1(193);
  rec.carer_addition = c.t1(196) * u11;
  rec.attendance_high = c.t1(183) * u11;
  rec.attendance_high_state = c.nint_t(184, 1);
  rec.attendance_low = c.t1(181) * u11;
  rec.attendance_low_state = c.nint_t(182, 1);
  fill_disability_values(rec.disability_values[0], c, 142, u11);
  fill_disability_values(rec.disability_values[1], c, 159, u11);
  rec.care_state_2 = c.nint_t(159, 1);
  rec.care_state_3 = c.nint_t(161, 1);
  rec.disability_element_1 = c.t1(170) * u11 / 52.0;
  rec.disability_element_2 = c.t1(171) * u11 / 52.0;
  rec.premium_single = c.t1(174) * u11;
  rec.premium_couple = c.t1(175) * u11;
  rec.premium_couple_both = c.t1(177) * u11;
}

void fill_support(Uk56ScheduleValues& rec, const Cells& c, const Uprating& u) {
  const double u10 = u.u10, u11 = u.u11;
  rec.housing_cost_cap = c.t1(72) / 52.0 * u10 * c.t1(73);
  rec.support_single = c.t1(69) * u11;
  rec.support_single_children = c.t1(70) * u11;
  rec.support_couple = c.t1(71) * u11;
  rec.support_child_0 = c.t1(75) * u11;
  rec.support_child_1_5 = c.t1(74) * u11;
  rec.support_child_6_10 = c.t1(76) * u11;
  rec.support_taper = c.t1(116);
  rec.capital_disregard_single = c.t1(114) * u10;
  rec.capital_disregard_couple = c.t1(115) * u10;
  rec.better_off_single = c.t2(12) * u11;
  rec.better_off_couple = c.t2(13) * u11;
  rec.better_off_taper = c.t2(41);
  rec.better_off_disregard_single = c.t2(39) * u10;
  rec.better_off_disregard_couple = c.t2(40) * u10;

  rec.esa_state = c.nint_t(147, 1);
  rec.esa_component_state = c.nint_t(149, 1);
  rec.esa_single = c.t1(143) * u11;
  rec.esa_couple = c.t1(144) * u11;
  rec.esa_component_low = c.t1(146) * u11;
  rec.esa_component_high = c.t1(148) * u11;
  rec.esa_taper = c.t1(153);
  rec.esa_disregard_single = c.t1(151) * u10;
  rec.esa_disregard_couple = c.t1(152) * u10;
}

void fill_credits(Uk56ScheduleValues& rec, const Cells& c, const Uprating& u) {
  const double u9 = u.u9, u10 = u.u10, u11 = u.u11;
  rec.childcare_child_limit = c.t1(108) + 0.5;
  rec.childcare_share = c.t1(28);
  rec.childcare_cap_1 = c.t1(26) * u11;
  rec.childcare_cap_2 = c.t1(27) * u11;
  rec.wtc_age = c.nint_t(34, 1);
  rec.wtc_basic = c.t1(23) * u11;
  rec.wtc_couple = c.t1(24) * u11;
  rec.wtc_full_time = c.t1(25) * u11;
  rec.wtc_threshold_1 = c.t1(29) * u10;
  rec.wtc_taper_1 = c.t1(30);
  rec.wtc_threshold_2 = c.t1(31) * u10;
  rec.wtc_taper_2 = c.t1(32);
  rec.ctc_family = c.t1(36) * u11;
  rec.ctc_child = c.t1(38) * u11;
  rec.ctc_max_children = c.t1(109);
  rec.ctc_threshold = c.t1(39) * u10;
  rec.ctc_taper_1 = c.t1(40);
  rec.ctc_threshold_2 = c.t1(41) * u10;
  rec.ctc_taper_2 = c.t1(42);
  rec.credits_minimum = c.t1(33) * u11;
  rec.child_benefit_first = c.t1(64) * u11;
  rec.child_benefit_other = c.t1(65) * u11;

  const int work_allowance_rows[2][2][2] = {{{123, 124}, {130, 131}}, {{126, 127}, {133, 134}}};
  for (int couple = 0; couple < 2; ++couple)
    for (int housing = 0; housing < 2; ++housing)
      for (int children = 0; children < 2; ++children)
        rec.work_allowance[couple][housing][children] =
            c.t1(work_allowance_rows[couple][housing][children]) * u10;
  rec.uc_taper = c.t1(121);
  rec.uc_childcare_earnings_low = c.t1(136) * u9;
  rec.uc_childcare_earnings_high = c.t1(137) * u9;
  rec.uc_childcare_share = c.t1(138);
  rec.uc_childcare_per_child = c.t1(139) * u11 / 52.0;

  rec.cap_high = c.t1(110) * u10;
  rec.cap_low = c.t1(111) * u10;
  rec.carers_exempt_from_cap = c.nint_t(198, 1) != 0;
}

void fill_housing(Uk56ScheduleValues& rec, const Cells& c, const Uprating& u, Uk56Variant variant) {
  const double u10 = u.u10, u11 = u.u11, u12 = u.u12;
  const int council_tax_rows[5][2] = {{0, 0}, {81, 82}, {87, 88}, {93, 94}, {97, 98}};
  const int rent_rows[5] = {0, 80, 86, 92, 96};
  for (int rooms = 1; rooms <= 4; ++rooms) {
    rec.council_tax[rooms][1] = c.t1(council_tax_rows[rooms][0]) * u12;
    rec.council_tax[rooms][2] = c.t1(council_tax_rows[rooms][1]) * u12;
    rec.maximum_rent[rooms] = c.t1(rent_rows[rooms]) * u12;
  }
  rec.hb_single = c.t1(45) * u10;
  rec.hb_single_children = c.t1(46) * u10;
  rec.hb_couple = c.t1(47) * u10;
  rec.hb_child = c.t1(48) * u10;
  rec.hb_family = c.t1(49) * u10;
  rec.hb2_single = c.t2(16) * u10;
  rec.hb2_couple = c.t2(17) * u10;
  rec.hb2_child = c.t2(18) * u10;
  rec.hb2_family = c.t2(19) * u10;
  rec.hb3_single = c.t3(29) * u10;
  rec.hb3_couple = c.t3(30) * u10;
  rec.hb_premium_single = c.t1(52) * u10;
  rec.hb_premium_couple = c.t1(53) * u10;
  rec.hb_premium_lone_parent = c.t1(54) * u10;
  rec.hb_premium_work = c.t1(55) * u10;
  rec.council_tax_benefit_on = c.t1(51) > 0.5;
  rec.hb_taper = c.t1(56);
  rec.ctb_taper = c.t1(57);
  rec.hb_minimum = c.t1(60) * u11;
  rec.ctb_minimum = c.t1(61) * u11;
  const double minimum_age = c.t1(112);
  if (!representable_as_int(minimum_age)) {
    round_code(minimum_age, "a minimum age of housing support in the tax schedule table");
  }
  // Tax function 6 drops the fraction of the age limit; 5 rounds it.
  rec.housing_minimum_age = variant == Uk56Variant::kUk6 ? static_cast<int>(std::trunc(minimum_age))
                                                         : round_half_away(minimum_age);
}

// What the kept schedule values were built from: the spans of the table's
// columns and of the parameters that the build read, and their values.
struct ScheduleSource {
  bool built = false;
  Uk56Variant variant = Uk56Variant::kUk5;
  int year = 0;
  Uprating uprating = {};
  ReadSpan rows[3];
  ReadSpan parameter_span;
  std::vector<double> table[3];
  std::vector<double> parameters;
};

// The values of a span, from its first element on at `first_element`,
// equal bit for bit to the kept ones: a value that changes only its sign of
// zero or its NaN payload counts as changed.
bool same_values(const std::vector<double>& kept, const double* first_element,
                 const ReadSpan& span) {
  if (span.count() == 0) return true;
  return std::memcmp(kept.data(), first_element + span.first - 1,
                     span.count() * sizeof(double)) == 0;
}

void keep_values(std::vector<double>& kept, const double* first_element, const ReadSpan& span) {
  kept.clear();
  if (span.count() > 0) {
    kept.assign(first_element + span.first - 1, first_element + span.first - 1 + span.count());
  }
}

// Given the same values where it read, a build reads the same cells and
// builds the same values.
bool built_from(const ScheduleSource& source, Uk56Variant variant, int year, const Uprating& u,
                int table_rows, const double* table, int parameter_count,
                const double* parameters) {
  if (!source.built || source.variant != variant || source.year != year) return false;
  if (std::memcmp(&source.uprating, &u, sizeof u) != 0) return false;
  // A shorter vector is built afresh, which stops with its message.
  if (parameter_count < source.parameter_span.last) return false;
  if (!same_values(source.parameters, parameters, source.parameter_span)) return false;
  for (int column = 0; column < 3; ++column) {
    if (source.rows[column].last > table_rows) return false;
    if (!same_values(source.table[column], table + column * table_rows, source.rows[column])) {
      return false;
    }
  }
  return true;
}

void keep_source(ScheduleSource& source, const Cells& cells, Uk56Variant variant, int year,
                 const Uprating& u) {
  source.variant = variant;
  source.year = year;
  source.uprating = u;
  source.parameter_span = cells.parameters_read;
  keep_values(source.parameters, cells.parameters.values, cells.parameters_read);
  for (int column = 0; column < 3; ++column) {
    source.rows[column] = cells.rows_read[column];
    keep_values(source.table[column], cells.table.values + column * cells.table.rows,
                cells.rows_read[column]);
  }
  source.built = true;
}

// In the order of the rules, so that a table with several faults stops on
// the same one as ever.
void build_schedule_values(Uk56ScheduleValues& rec, const Cells& cells, Uk56Variant variant,
                           int year, const Uprating& u) {
  rec = Uk56ScheduleValues{};
  fill_pensions(rec, cells, year, u);
  fill_income_tax(rec, cells, u);
  fill_disability_and_carers(rec, cells, u);
  fill_support(rec, cells, u);
  fill_credits(rec, cells, u);
  fill_housing(rec, cells, u, variant);
}

// The calling thread's record and what its schedule values were built from,
// on the heap so that the library's static thread storage stays small.
struct KeptRecord {
  ScheduleSource source;
  PensionCells pension_cells;
  Uk6RegimeParameters record;
};

thread_local std::unique_ptr<KeptRecord> thread_kept_record;

// The thread's copy is reached through this one look-up, made once by each
// routine that holds it: the compiler would repeat a look-up of the
// thread_local at every use, which for a library loaded at run time is a call.
[[gnu::noinline]] std::unique_ptr<KeptRecord>& kept_record_slot() { return thread_kept_record; }

KeptRecord& kept_record() {
  std::unique_ptr<KeptRecord>& kept = kept_record_slot();
  if (!kept) [[unlikely]]
    kept = std::make_unique<KeptRecord>();
  return *kept;
}

}  // namespace

const Uk6RegimeParameters& uk6_parameter_setup(Uk56Variant variant, int age, int year,
                                               const double* inputs, int table_rows,
                                               const double* table, int parameter_count,
                                               const double* parameters) {
  const Cells cells{ScheduleView{table, table_rows}, PolicyView{parameters, parameter_count}, {},
                    {}};
  cells.table(kLastRowRead, 3);
  KeptRecord& kept = kept_record();
  Uk6RegimeParameters& rec = kept.record;
  rec.inputs = inputs;
  rec.age = age;
  rec.year = year;
  fill_unit(rec, cells);
  const Uprating u{rec.u9, rec.u10, rec.u11, rec.u12};
  const bool rebuild =
      !built_from(kept.source, variant, year, u, table_rows, table, parameter_count, parameters);
  // The pension ages come between the unit and the schedule values, so that
  // of several faults a call stops on the one it always stopped on.
  if (rebuild) {
    kept.source.built = false;
    kept.pension_cells = pension_cells(cells);
  }
  fill_pension_ages(rec, cells, kept.pension_cells);
  if (rebuild) {
    build_schedule_values(rec, cells, variant, year, u);
    keep_source(kept.source, cells, variant, year, u);
  }
  const double growth = rec.state_pension_growth;
  rec.state_pension_single = (rec.state_pension_base_single + rec.s(115)) * growth;
  rec.state_pension_couple = (rec.state_pension_base_couple + rec.s(116)) * growth;
  rec.winter_payment = rec.age < 80 ? rec.winter_payment_under_80 : rec.winter_payment_from_80;
  rec.disability_value = rec.disability_values[rec.age < rec.working_age_limit ? 0 : 1];
  return rec;
}

}  // namespace taxes
