/*
 * Tests the mapping between estimation flags, option elements and the parameter vector. Distinct
 * numbers are sent from the options into a vector and other numbers back again, so a swapped or
 * missing slot shows up as a wrong value. The remaining tests pin the exact message of each
 * routine on a wrong count and what first-stage packing does to its slot.
 */
#include "estimation/estimated_parameters.h"

#include <gtest/gtest.h>

#include "testing/fatal_lines.h"
#include "testing/test_job.h"

namespace {

TEST(EstimatedParameters, SlotsFollowTheFlagsInTableOrder) {
  struct Case {
    const char* name;
    std::vector<int> flags;
    // Pairs a record with an element number, spelled out here apart from the table under test, so
    // a change of order there fails the test.
    std::vector<std::pair<OptionRecord JobOptions::*, int>> elements;  // slot order
  };
  const Case cases[] = {
      {"flags 11 and 12: element 2 before element 1", {11, 12},
       {{&JobOptions::ModelOptions, 2}, {&JobOptions::ModelOptions, 1}}},
      {"flag 18 alone: elements 37 and 38", {18},
       {{&JobOptions::ModelOptions, 37}, {&JobOptions::ModelOptions, 38}}},
      {"every flag: nine slots", {11, 12, 13, 14, 15, 16, 17, 18},
       {{&JobOptions::ModelOptions, 2}, {&JobOptions::ModelOptions, 1},
        {&JobOptions::ModelOptions, 8}, {&JobOptions::ModelOptions, 9},
        {&JobOptions::CouplesParameters, 17}, {&JobOptions::ModelOptions, 51},
        {&JobOptions::ModelOptions, 52}, {&JobOptions::ModelOptions, 37},
        {&JobOptions::ModelOptions, 38}}},
      {"no flag: nothing", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestJob t;
    JobOptions& o = t.options();
    for (int flag : c.flags) o.EstimationOptions(flag) = 1;
    o.EstimationOptions(19) = 0.5;  // exactly 0.5 selects nothing (and 19 is no flag here)
    const auto count = static_cast<std::int32_t>(c.elements.size());
    ASSERT_EQ(second_stage_slot_count(o), count);
    // Each expected element gets its own value. For flags 11 and 12, ModelOptions 2 gets 10 and
    // ModelOptions 1 gets 11, so the packed vector must read 10, 11.
    for (std::size_t k = 0; k < c.elements.size(); ++k)
      (o.*c.elements[k].first)(c.elements[k].second) = 10.0 + static_cast<double>(k);
    Vec1<double> packed(count);
    pack_second_stage_params(o, count, packed);
    Vec1<double> trial(count);
    for (std::int32_t k = 1; k <= count; ++k) {
      EXPECT_EQ(packed(k), 10.0 + k - 1) << k;
      // Negative values cannot be mistaken for the ones just packed: slot 1 becomes -1 and slot 2
      // becomes -2, and the loop after unpacking looks for them in the same elements.
      trial(k) = -static_cast<double>(k);
    }
    unpack_second_stage_params(o, count, trial);
    for (std::size_t k = 0; k < c.elements.size(); ++k)
      EXPECT_EQ((o.*c.elements[k].first)(c.elements[k].second), -static_cast<double>(k + 1));
  }
}

TEST(EstimatedParameters, AWrongCountStopsWithTheMessageOfTheRoutine) {
  TestJob t;
  JobOptions& o = t.options();
  // This single flag selects two slots, so the counts 1 and 3 used below miss from either side,
  // while the vector of two has the length the flags call for.
  o.EstimationOptions(18) = 1;
  Vec1<double> v(2);
  EXPECT_EQ(fatal_lines([&] { unpack_second_stage_params(o, 1, v); }),
            std::vector<std::string>{
                "problem with identification of second stage estimated parameters b"});
  EXPECT_EQ(o.ModelOptions(37), 0.0);  // nothing written on a wrong count
  EXPECT_EQ(fatal_lines([&] { pack_second_stage_params(o, 3, v); }),
            std::vector<std::string>{
                "problem with identification of second stage estimated parameters"});
  // The first-stage flag is not set here, so its slot count is 0 and a caller's count of 1 must
  // stop.
  EXPECT_EQ(fatal_lines([&] { pack_first_stage_params(o, 1, v); }),
            std::vector<std::string>{
                "problem with identification of first stage estimated parameters"});
  EXPECT_EQ(fatal_lines([&] { check_first_stage_params(o, 1, v); }),
            std::vector<std::string>{
                "problem with identification of first stage estimated parameters b"});
}

TEST(EstimatedParameters, FirstStagePackingSetsItsSlotToZero) {
  TestJob t;
  JobOptions& o = t.options();
  Vec1<double> v(1);
  v(1) = 4.0;
  o.FirstStageOptions(1) = 0.5;  // absent: the vector is untouched, the count 0
  pack_first_stage_params(o, 0, v);
  EXPECT_EQ(v(1), 4.0);
  o.FirstStageOptions(1) = 1;
  pack_first_stage_params(o, 1, v);
  EXPECT_EQ(v(1), 0.0);
  // A nonzero value shows that the check, unlike packing, leaves the vector alone.
  v(1) = 3.0;
  check_first_stage_params(o, 1, v);
  EXPECT_EQ(v(1), 3.0);
}

}  // namespace
