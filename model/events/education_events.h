#pragma once
// Changes to a person's education history (`education` levels by stage,
// `educndage` the ages at which stages 1-4 end, `student` by year).

#include <cstdint>

#include "core/arrays.h"
#include "core/job.h"

// For a population built from starting data, at the reference year: resolves
// the tertiary study markers of the data (990 a student, 980 a graduate) into
// a study-end age, imputes failed tertiary study among non-graduates so that
// failures match EducationOptions 106 against the graduates of the birth year
// (`tertiary_cohort_counts`, birth-year index x 2: non-graduates, graduates),
// and writes the student history of the years before. Then, from the column
// of `records_complete_year`, carries the student status forward and, in the
// last year of study, decides between graduation and failure. Serial code.
//
// A failure share E D / (1 - D) / B above 1 is taken as 0, and so is the share
// when EducationOptions 106 is 1 (no graduate is left to imply failures). A
// graduation while all four stage ends are already recorded leaves the stage
// history as it is (there is no sixth stage to hold it); the graduate age is
// still recorded.
void impute_failed_tertiary_education(Job& job, std::int32_t row, int records_complete_year,
                                      const Array2<std::int32_t>& tertiary_cohort_counts);

// Raises the education level of a person in a target group (low education,
// low potential wage, low equivalised income of the year before) to the
// target level EducationOptions 116 with the yearly probability of element
// 115, from age `age` on. Writes only the row's `education` and `educndage`:
// safe on parallel threads for different rows.
void upgrade_education_stepwise(Job& job, std::int32_t row, std::int32_t column, std::int32_t age,
                                std::int32_t calendar_year);

// Stage in force at `age` (1..5): the first stage h whose end age the person
// has not passed.
int education_stage_at(const PopulationStore& p, std::int32_t row, std::int32_t age);
