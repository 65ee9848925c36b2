#pragma once
#include "core/job.h"

// Projects the reference cross-section year by year from data.
void STATIC_ANALYSIS(Job& job);
