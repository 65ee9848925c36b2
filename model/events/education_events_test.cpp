#include "events/education_events.h"

#include <gtest/gtest.h>

#include "events/labour_events_testing.h"

namespace {

// Three education levels with graduates distinguished; tertiary study ends at
// 22 (share 0.5) or 24; 20% of entrants fail. Row 1 is aged 20 in column 1
// (born 1987 for the cohort counts: birth-year index 5, the highest).
struct EducationFixture : LabourFixture {
  EducationFixture() {
    OptionRecord& eo = o().EducationOptions;
    eo(1) = 3;
    eo(2) = 1;
    eo(103) = 0.5;
    eo(104) = 22;
    eo(105) = 24;
    eo(106) = 0.2;
    PopulationStore& p = pop();
    p.education.allocate(rows, 5);
    p.educndage.allocate(rows, 4);
    p.educndage.fill(999);
    p.education.fill(1);
    p.student.allocate(rows, years);
    for (int c = 1; c <= 11; ++c) p.age(1, c) = 19 + c;
    draws().education_draws.resize(rows, 11);
    draws().education_draws.fill(0.5);
    counts.resize(5, 2);
  }
  double& study_end() { return draws().education_age_bound_1(1); }
  double& graduate_age() { return draws().education_age_bound_2(1); }
  double& draw(int age) { return draws().education_draws(1, age - 19); }
  Array2<std::int32_t> counts;
};

TEST(EducationEvents, FailureShareOfTheBirthYearImputesFailedStudy) {
  const struct {
    int non_graduates, graduates;
    double D, draw;
    double study_end;
  } cases[] = {
      {10, 10, 0.2, 0.2, 22},  // C = 10 x 0.2 / 0.8 / 10 = 0.25: failed, study to 22
      {10, 10, 0.2, 0.3, -1},  // above C: never studied
      {0, 10, 0.2, 0.01, -1},  // no non-graduates: C = 0
      {5, 10, 0.5, 0.01, -1},  // C = 2 is replaced by 0
      {5, 10, 1.0, 0.01, -1},  // D = 1 would divide by zero: C = 0
  };
  for (const auto& c : cases) {
    EducationFixture f;
    f.o().EducationOptions(106) = c.D;
    f.counts(5, 1) = c.non_graduates;
    f.counts(5, 2) = c.graduates;
    // Aged 23 at the reference column 4: the draw of index 23 - 20 = 3 (age
    // 22) picks the shorter study, the draw of index 22 - 20 = 2 is the test.
    f.draw(22) = 0.4;
    f.draw(21) = c.draw;
    impute_failed_tertiary_education(f.job(), 1, 2010, f.counts);
    EXPECT_EQ(f.study_end(), c.study_end) << c.non_graduates << " " << c.D;
    EXPECT_EQ(f.graduate_age(), 999);
    EXPECT_EQ(f.pop().student(1, 1), c.study_end > 0 ? 1.0 : 0.0);
  }
}

// Without cohort counts (not asked for by SimulationFrameOptions element 91)
// no one fails, whatever the draws and with no study ages set at all; a job
// that imputes failures with a study ending before the life course stops.
TEST(EducationEvents, NoCohortCountsImputeNoFailureAndAStudyAgeBelowTheLifeCourseStops) {
  EducationFixture f;
  f.o().EducationOptions(104) = 0;
  f.o().EducationOptions(105) = 0;
  f.draw(21) = 0.01;
  const Array2<std::int32_t> none;
  impute_failed_tertiary_education(f.job(), 1, 2010, none);
  EXPECT_EQ(f.study_end(), -1);

  f.counts(5, 1) = 10;
  f.counts(5, 2) = 10;
  EXPECT_EQ(fatal_lines([&] { impute_failed_tertiary_education(f.job(), 1, 2010, f.counts); }),
            (std::vector<std::string>{
                "failed tertiary study is imputed (EducationOptions element 106 above 0) with "
                "study ending at age 0",
                "expected EducationOptions elements 104 and 105 above the first age of the life "
                "course (ModelOptions element 6 = 20)"}));
}

TEST(EducationEvents, FailureShareBelowZeroStops) {
  EducationFixture f;
  f.o().EducationOptions(106) = 1.5;
  f.counts(5, 1) = 10;
  f.counts(5, 2) = 10;
  EXPECT_EQ(fatal_lines([&] { impute_failed_tertiary_education(f.job(), 1, 2010, f.counts); }),
            (std::vector<std::string>{
                "problem evaluating fraction of population that failed tertiary education",
                kContactSupport}));
}

TEST(EducationEvents, MarkedGraduateBelowTheLongerStudyGetsTheShorterOneAndAFirstStage) {
  EducationFixture f;
  f.study_end() = 980;
  f.pop().education(1, 1) = 3;
  f.pop().educndage(1, 1) = 40;
  impute_failed_tertiary_education(f.job(), 1, 2010, f.counts);
  EXPECT_EQ(f.study_end(), 22);
  EXPECT_EQ(f.graduate_age(), 22);
  EXPECT_EQ(f.pop().education(1, 1), 2);
  EXPECT_EQ(f.pop().educndage(1, 1), 21);
  EXPECT_EQ(f.pop().education(1, 2), 3);
  EXPECT_EQ(f.pop().educndage(1, 2), 40);
  EXPECT_EQ(f.pop().student(1, 1), 1.0);  // aged 20 and 21: the shorter study
  EXPECT_EQ(f.pop().student(1, 2), 1.0);
  EXPECT_EQ(f.pop().student(1, 3), 0.0);  // 22 is not below the end of study
}

TEST(EducationEvents, StudentStatusCarriedForwardToTheGraduationDraw) {
  const struct {
    double draw;
    int recorded_ends;
    double graduate_age, end1, level2;
  } cases[] = {
      {0.5, 0, 22, 21, 3},    // graduates: stage 1 ends at 21, level 3 from then
      {0.1, 0, 999, 999, 1},  // fails: no graduate rates
      {0.5, 4, 22, 20, 1},    // all four ends recorded: no stage left to append
  };
  for (const auto& c : cases) {
    EducationFixture f;
    f.job().settings.fresh_population_flag = 0;
    f.study_end() = 22;
    for (int h = 1; h <= c.recorded_ends; ++h) f.pop().educndage(1, h) = 20;
    PopulationStore& p = f.pop();
    p.age(1, 4) = 20;  // the first walked column
    p.age(1, 5) = 21;
    p.age(1, 6) = 22;
    p.student(1, 4) = 2;
    for (int k = 6; k <= 12; ++k) p.student(1, k) = 7;
    f.draw(21) = c.draw;
    impute_failed_tertiary_education(f.job(), 1, 2010, f.counts);
    EXPECT_EQ(p.student(1, 5), 2);  // copied from column 4
    for (int k = 6; k <= 12; ++k) EXPECT_EQ(p.student(1, k), 0) << k;
    EXPECT_EQ(f.graduate_age(), c.graduate_age) << c.draw;
    EXPECT_EQ(p.educndage(1, 1), c.end1) << c.draw;
    EXPECT_EQ(p.education(1, 2), c.level2) << c.draw;
  }
}

TEST(EducationEvents, StepwiseUpgradeTakesEffectInTheSameYear) {
  EducationFixture f;
  OptionRecord& eo = f.o().EducationOptions;
  eo(115) = 0.5;
  eo(116) = 2;
  eo(117) = 1;
  eo(118) = 1;
  eo(121) = 30;
  f.draw(25) = 0.3;
  upgrade_education_stepwise(f.job(), 1, 6, 25, 2005);
  EXPECT_EQ(f.pop().educndage(1, 1), 24);
  EXPECT_EQ(f.pop().education(1, 2), 2);
  EXPECT_EQ(education_stage_at(f.pop(), 1, 25), 2);

  // Already at the target level: nothing more happens.
  upgrade_education_stepwise(f.job(), 1, 6, 25, 2005);
  EXPECT_EQ(f.pop().educndage(1, 2), 999);
}

TEST(EducationEvents, UpgradeTriggers) {
  const struct {
    int column;
    double humcap, net;
    bool upgraded;
  } cases[] = {
      {1, 100, 1.0, false},  // the low-income trigger never fires in the first column
      {6, 100, 1.0, true},   // net 1 over scale 1 at most 2
      {6, 100, 3.0, false},
      {6, 8.0, 3.0, true},  // 8 per adult at most 0.2 x 40 x 1
  };
  for (const auto& c : cases) {
    EducationFixture f;
    OptionRecord& eo = f.o().EducationOptions;
    eo(115) = 1;
    eo(116) = 2;
    eo(119) = 1;
    eo(120) = 1;
    eo(121) = 30;
    eo(122) = 1;
    eo(123) = 2;
    f.o().EmploymentOptions(36) = 40;
    f.o().EmploymentOptions(46) = 0.2;
    PopulationStore& p = f.pop();
    p.na(1, c.column) = 1;
    p.humcap(1, c.column) = c.humcap;
    p.net.allocate(f.rows, f.years);
    p.eqs(1, 5) = 1;
    p.net(1, 5) = c.net;
    upgrade_education_stepwise(f.job(), 1, c.column, 25, 2005);
    EXPECT_EQ(p.education(1, 2), c.upgraded ? 2 : 1) << c.column << " " << c.humcap;
  }
}

TEST(EducationEvents, UpgradeFromTheFourthStageStops) {
  EducationFixture f;
  OptionRecord& eo = f.o().EducationOptions;
  eo(115) = 1;
  eo(116) = 3;
  eo(117) = 1;
  eo(118) = 2;
  eo(121) = 30;
  for (int h = 1; h <= 3; ++h) f.pop().educndage(1, h) = 20;
  EXPECT_EQ(fatal_lines([&] { upgrade_education_stepwise(f.job(), 1, 6, 25, 2005); }),
            (std::vector<std::string>{"problem implementing step-wise up-grading of education",
                                      "contact TOVEK for support"}));
}

}  // namespace
