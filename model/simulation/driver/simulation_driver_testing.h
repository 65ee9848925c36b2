#pragma once
// A small simulation job for the driver's tests, with every routine the driver
// calls replaced by a recorder: ages 20 to 22 (three age indices), four year
// columns with the reference period in column 2 (calendar year 2015), one year
// back and three forward, and a store of six rows of which four are in use:
//   row 1 present in columns 2 to 4 (ages 20 to 22),
//   row 2 present in every column (ages 19 to 22),
//   row 3 present from column 3 (ages 20, 21),
//   row 4 never present.
// The recorders write one line per call into `trace` (the block loop also
// its arguments into `blocks`); the block loop's stand-in clears the forward projection flags
// of its window at the last age of a forward age loop, so that a forward pass
// ends after one iteration unless a test puts its own stand-in in place.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fatal.h"
#include "core/job.h"
#include "simulation/driver/simulation_services.h"
#include "simulation/simulation_work.h"
#include "testing/test_job.h"

struct BlockCall {
  int direction, age_index, first_period, last_period, highest_block, block_size;
  int loop;  // age loops begun so far, this one included
  int policy_flag_1, policy_flag_2;
  double lower_wealth, upper_wealth;
};

struct DriverTestJob : TestJob {
  std::vector<std::string> trace;
  std::vector<BlockCall> blocks;
  SimulationServices services;
  int loops_started = 0;  // age loops, counted at their first age

  static constexpr int kAges = 3;
  static constexpr int kRows = 6;
  static constexpr int kYears = 4;

  DriverTestJob() {
    JobOptions& o = job.options;
    o.ModelOptions(6) = 20;
    o.ModelOptions(12) = 2010;
    o.SimulationFrameOptions(3) = 2015;
    o.SimulationFrameOptions(4) = 3;
    o.SimulationFrameOptions(5) = 1;
    o.SimulationFrameOptions(8) = 2012;
    o.SimulationFrameOptions(10) = 1995;
    o.DemographicOptions(9) = 21;  // group 1: children of parents aged 21 at the birth
    o.DemographicOptions(11) = 30;
    JobSettings& js = job.settings;
    js.age_count = kAges;
    js.population_size = kRows;
    js.child_group_count = 2;
    js.demographic_projection_start_year = 2015;
    js.evolving_cross_section_year = 0;
    js.save_output_flag = 1;

    PopulationStore& p = job.population;
    p.years_held = kYears;
    p.reference_period = 2;
    p.history_years = 1;
    p.projection_years = 3;
    p.unit_count = 4;
    p.age.allocate(kRows, kYears);
    p.cons.allocate(kRows, kYears);
    p.psnno.allocate(kRows);
    p.ben_unit.allocate(kRows, kYears);
    for (int r = 1; r <= kRows; ++r) {
      p.psnno(r) = r;
      for (int t = 1; t <= kYears; ++t) p.ben_unit(r, t) = r;
    }
    for (int t = 2; t <= 4; ++t) p.age(1, t) = 18 + t;
    for (int t = 1; t <= 4; ++t) p.age(2, t) = 18 + t;
    for (int t = 3; t <= 4; ++t) p.age(3, t) = 17 + t;
    job.innovations.allocated = true;
    record_every_call();
  }

  void note(const std::string& line) { trace.push_back(line); }
  static std::string n(long long v) { return std::to_string(v); }

  void record_every_call() {
    SimulationServices& s = services;
    s.fill_missing_year_series = [this](Job&) { note("series"); };
    s.complete_person_histories = [this](Job&) { note("histories"); };
    s.cross_sectional_initialisation = [this](Job& j, CrossSectionWork&, std::int32_t flag,
                                              std::int32_t& rows) {
      rows = j.population.unit_count;
      note("cross-section " + n(flag));
    };
    s.update_bu_records_for_period = [this](Job&, std::int32_t flag, int) {
      note("unit records " + n(flag));
    };
    s.initialise_carers = [this](Job&, std::int32_t flag, int) { note("carers " + n(flag)); };
    s.initialise_labour_status = [this](Job&, std::int32_t flag) { note("labour " + n(flag)); };
    s.update_period_income_components = [this](Job&) { note("income components"); };
    s.harmonise_couple_attributes = [this](Job&) { note("harmonise"); };
    s.rebuild_state_grid = [this](Job&) { note("grid"); };
    s.births_and_couples = [this](Job& j, CrossSectionWork&, std::int32_t c, std::int32_t& rows) {
      rows = j.population.unit_count;
      note("births " + n(c));
    };
    s.preallocate_spouse_records = [this](Job&, std::int32_t c) { note("spouses " + n(c)); };
    s.household_composition = [this](Job&, std::int32_t c, std::int32_t rows) {
      note("household " + n(c) + " rows " + n(rows));
    };
    s.reset_child_records = [this](Job&, std::int32_t c, int) { note("children " + n(c)); };
    s.carer_status = [this](Job&, std::int32_t c) { note("carer " + n(c)); };
    s.labour_status = [this](Job&, std::int32_t c) { note("labour status " + n(c)); };
    s.start_decision_rule_pass = [this](Job&, SimulationWork&, int w) {
      note("rules pass " + n(w));
    };
    s.age_decision_rules = [this](Job&, SimulationWork& work, const DecisionRulePassState& st) {
      note("rules age " + n(work.age_index) + " trial " + n(st.trial) + " iteration " +
           n(st.forward_iteration) + " first " + n(st.first_period_of_sweep) + " after back " +
           n(st.backward_pass_ran));
    };
    s.state_bounds = [](const Job&, int age_idx) {
      AgeStateBounds b{};
      b(kLowerNow + 1) = -age_idx;
      b(kUpperNow + 1) = 1000 + age_idx;
      return b;
    };
    s.prepare_unit_decisions = [this](const Job&, SimulationWork& work) {
      note("prepare decisions " + n(work.age_index));
    };
    s.reduced_form_decisions = [this](Job&, SimulationWork& work, std::int32_t p1, std::int32_t p2,
                                      UnitPeriodRecord& record, UnitPeriodFactors&,
                                      const AgeStateBounds&) {
      note("reduced form age " + n(work.age_index) + " periods " + n(p1) + ".." + n(p2) + " w " +
           n(record(1)));
    };
    s.block_loop = [this](Job& j, SimulationWork& work, const BlockLoopArguments& a, int&) {
      blocks.push_back(block_call(work, a));
      note("block " + n(a.direction) + ":" + n(work.age_index));
      if (a.direction > 0 && work.age_index == j.settings.age_count) clear_window(work, a);
    };
    s.deaths = [this](Job&, std::int32_t c, Array2<std::int32_t>* flags) {
      note("deaths " + n(c) + (flags ? "" : " without flags"));
    };
    s.international_migration = [this](Job&, std::int32_t c, Array2<std::int32_t>*) {
      note("emigration " + n(c));
    };
    s.immigration = [this](Job&, CrossSectionWork&, std::int32_t c, std::int32_t& rows) {
      rows += 1;
      note("immigration " + n(c) + " rows " + n(rows));
    };
    s.uprate_to_output_prices = [this](Job&, int from, int to) {
      note("uprate " + n(from) + " to " + n(to));
    };
    s.save_population = [this](Job&) { note("save"); };
    s.release_decision_rules = [this](Job&, SimulationWork&) { note("release rules"); };
  }

  BlockCall block_call(const SimulationWork& work, const BlockLoopArguments& a) {
    if (work.age_index == (a.direction > 0 ? 1 : job.settings.age_count)) ++loops_started;
    return {a.direction,     work.age_index, a.first_period,         a.last_period,
            a.highest_block, a.block_size,   loops_started,          a.policy_flag_1,
            a.policy_flag_2, a.lower_wealth_bound, a.upper_wealth_bound};
  }

  static void clear_window(SimulationWork& work, const BlockLoopArguments& a) {
    Array2<std::int32_t>& f = work.forward_projection_flags;
    for (int t = std::max(a.first_period, 1); t <= a.last_period; ++t)
      for (int r = 1; r <= f.extent(1); ++r) f(r, t) = 0;
  }

  // The trace entries that start with `prefix`, in order.
  std::vector<std::string> traced(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : trace)
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
  }
  // Block calls as "w:age" in call order.
  std::vector<std::string> block_ages() const {
    std::vector<std::string> found;
    for (const BlockCall& b : blocks) found.push_back(n(b.direction) + ":" + n(b.age_index));
    return found;
  }
  std::string console() const { return out.str(); }
};
