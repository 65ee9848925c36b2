#pragma once
#include "core/job.h"

// Derives the job's parameter arrays from the tables of the parameter workbooks.
void COHORT_ALLOCATE(Job& job);
