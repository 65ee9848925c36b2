#include "events/partner_rows.h"

#include <gtest/gtest.h>

#include "events/marital_testing.h"

namespace {

// A couple aged 40 (row 1) and 38 (row 2) with individual consumption; one
// child group of reference age 35 with two places; children aged 0 to 17.
struct PartnerFixture : MaritalFixture {
  PartnerFixture()
      : MaritalFixture(2, {{&JobOptions::ConsumptionOptions, 1}, {&JobOptions::ModelOptions, 19}}) {
    JobOptions& o = options();
    o.DemographicOptions(6) = 17;
    o.DemographicOptions(7) = 1;
    o.DemographicOptions(8) = 2;
    o.DemographicOptions(9) = 35;
    job().settings.child_place_count = 2;
    reshape_child_records();
    person(1, 40, 2, 1);
    person(2, 38, 2, 1);
    couple(1, 2, 2);
    pop().cons(1, 2) = 90;
    pop().comexot(1, 2) = 10;
    pop().cons_ind(1, 2) = 40;
  }
};

TEST(PartnerRows, PartnerConsumptionIsTheRemainderAfterTheChildren) {
  {  // Without children: the unit total less the reference adult's share.
    PartnerFixture f;
    copy_partner_current_year(f.job(), 1, 2, 2, 40);
    EXPECT_EQ(f.pop().cons_ind(2, 2), 60);
    EXPECT_EQ(f.pop().cons(2, 2), 90);
  }
  {  // Two children aged 5 with their shares recorded.
    PartnerFixture f;
    f.pop().nk(1, 2) = 2;
    f.pop().child_birth_periods(1, 6, 1) = 20;
    f.pop().child_birth_periods(1, 6, 2) = 15;
    copy_partner_current_year(f.job(), 1, 2, 2, 40);
    EXPECT_EQ(f.pop().cons_ind(2, 2), 25);
    EXPECT_EQ(f.pop().nk(2, 2), 2);
  }
  {  // A child counted but not found in the records.
    PartnerFixture f;
    f.pop().nk(1, 2) = 2;
    f.pop().child_birth_periods(1, 6, 1) = 20;
    EXPECT_EQ(fatal_lines([&] { copy_partner_current_year(f.job(), 1, 2, 2, 40); }),
              (std::vector<std::string>{"problem evaluating individual consumption for spouse"}));
  }
  {  // A remainder between -0.01 and 0 is kept; below -0.01 the run stops.
    PartnerFixture f;
    f.pop().cons_ind(1, 2) = 100.005;
    copy_partner_current_year(f.job(), 1, 2, 2, 40);
    EXPECT_NEAR(f.pop().cons_ind(2, 2), -0.005, 1e-9);
    f.pop().cons_ind(1, 2) = 100.02;
    EXPECT_EQ(fatal_lines([&] { copy_partner_current_year(f.job(), 1, 2, 2, 40); }),
              (std::vector<std::string>{"problem in evaluation of spouse consumption"}));
  }
}

TEST(PartnerRows, PartnersReceiptAgeFollowsTheReferenceAdult) {
  const struct {
    double prec_r, prec_s, expected;
  } cases[] = {
      {40, 999, 38},  // the reference adult starts receipt this year
      {39, 999, 38},  // already in receipt, the partner's age ahead of its own
      {39, 37, 37},   // the partner already past its receipt age
      {45, 999, 999},
  };
  for (const auto& c : cases) {
    PartnerFixture f;
    f.pop().prec(1, 1) = c.prec_r;
    f.pop().prec(2, 1) = c.prec_s;
    copy_partner_current_year(f.job(), 1, 2, 2, 40);
    EXPECT_EQ(f.pop().prec(2, 1), c.expected) << c.prec_r << " " << c.prec_s;
  }
}

}  // namespace
