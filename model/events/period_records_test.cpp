#include "events/period_records.h"

#include <gtest/gtest.h>

#include "events/family_events_testing.h"

namespace {

// Ten years held, reference period 8; the pension window 60 < a <= 65 uses
// retirement-path columns up to T - O + P + 2 = 17.
struct PathFixture : FamilyStoreFixture {
  static constexpr int T = 10, O = 60, P = 65;
  PathFixture()
      : FamilyStoreFixture(2, T, 8, 8,
                           {{&JobOptions::ModelOptions, 47},
                            {&JobOptions::ModelOptions, 11},
                            {&JobOptions::ConsumptionOptions, 1},
                            {&JobOptions::IndirectTaxParameters, 1}}) {}
  // Column c of every money array of row 1 holds 1000 c + k for array k.
  void fill_columns() {
    PopulationStore& p = pop();
    int k = 0;
    for_each_store_array(p, [&](const char*, auto& a) {
      ++k;
      if (!a.present() || a.extent(1) != rows) return;
      using A = std::decay_t<decltype(a)>;
      if constexpr (A::rank >= 2) {
        if (a.extent(2) != T + extra) return;
        for (long long c = 1; c <= a.extent(2); ++c) {
          if constexpr (A::rank == 2)
            a(1, c) = static_cast<typename A::value_type>(1000 * c + k);
          else
            for (long long j = 1; j <= a.extent(3); ++j)
              a(1, c, j) = static_cast<typename A::value_type>(1000 * c + k + 0.01 * j);
        }
      }
    });
  }
};

TEST(PeriodRecords, RecordOpensThePathAtTheNextAgeAndRangeRestoresIt) {
  PathFixture f;
  PopulationStore& p = f.pop();
  f.fill_columns();
  // Reference adult aged 63 in column 6: column 7 (age 64) is saved in R(64).
  const int q = 6, a = 63, R64 = PathFixture::T - PathFixture::O + 64 + 1;
  p.ret(1, q + 1) = 0.0;
  copy_bu_period_record(f.job(), 1, q, PathFixture::T - PathFixture::O + a + 1);
  EXPECT_EQ(p.ret(1, R64), 1.0);
  EXPECT_EQ(p.w(1, R64), p.w(1, q + 1));
  EXPECT_EQ(p.ben(1, R64, 7), p.ben(1, q + 1, 7));
  EXPECT_EQ(p.OPcont(1, R64), p.OPcont(1, q + 1));
  EXPECT_EQ(p.isa(1, R64), p.isa(1, q + 1));
  EXPECT_NE(p.cons_ind(1, R64), p.cons_ind(1, q + 1));  // not saved
  EXPECT_NE(p.alc_dy(1, R64), p.alc_dy(1, q + 1));
  EXPECT_EQ(p.w(1, R64 - 1), 1000.0 * (R64 - 1) + 47);  // neighbours untouched

  // Adopting the path at age 63 with the adult aged 64 in the reference
  // period brings R(64) back into column 7.
  p.age(1, p.reference_period) = 64;
  for (int c = 1; c <= 17; ++c) p.ret(1, c) = 0.0;
  p.ret(1, R64 + 1) = 1.0;
  const double saved_w = p.w(1, R64), isa_before = p.isa(1, q + 1);
  p.w(1, q + 1) = -5;
  f.options().EmploymentOptions(8) = 1;
  f.options().PolicyParameters(44) = 1;
  copy_bu_period_range(f.job(), 1, q, a, PathFixture::O, PathFixture::P);
  EXPECT_EQ(p.w(1, q + 1), saved_w);
  EXPECT_EQ(p.cons_ind(1, q + 1), p.cons_ind(1, R64));
  EXPECT_EQ(p.alc_dy(1, q + 1), p.alc_dy(1, R64));
  EXPECT_EQ(p.isa(1, q + 1), isa_before);  // isa is never restored
  EXPECT_EQ(p.ret(1, q + 1), 1.0);         // read one column further on
  EXPECT_EQ(p.ret(1, p.reference_period), 1.0);
  EXPECT_EQ(p.prec(1, 1), a);
}

TEST(PeriodRecords, RangeLengthFollowsTheReferenceAgeAndTheLatestPensionAge) {
  const struct {
    double reference_age;
    int a, restored;
  } cases[] = {{62, 60, 2}, {70, 63, 2}, {60, 60, 0}, {58, 60, 0}};
  for (const auto& c : cases) {
    PathFixture f;
    PopulationStore& p = f.pop();
    f.fill_columns();
    p.age(1, p.reference_period) = c.reference_age;
    const int q = 3, s = PathFixture::T - PathFixture::O + c.a + 2;
    f.options().EmploymentOptions(8) = 1;
    PopulationStore before = p;
    copy_bu_period_range(f.job(), 1, q, c.a, PathFixture::O, PathFixture::P);
    for (int j = 1; j <= 5; ++j) {
      const double expected =
          j <= c.restored ? before.humcap(1, s + j - 1) : before.humcap(1, q + j);
      EXPECT_EQ(p.humcap(1, q + j), expected) << c.reference_age << " " << j;
    }
    EXPECT_EQ(p.ret(1, p.reference_period), 1.0);
    EXPECT_EQ(p.prec(1, 1), 999.0);  // flexible timing off
  }
}

TEST(PeriodRecords, MissingRetirementColumnsStopNamingTheRow) {
  // A saved population holds only the years held.
  FamilyStoreFixture f(2, 10, 8, 0);
  const auto lines = fatal_lines([&] { copy_bu_period_record(f.job(), 2, 6, 14); });
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0],
            "copy_bu_period_record of row 2 needs columns 7 to 15 of the money arrays, which "
            "hold 10 columns (rows 2)");
}

}  // namespace
