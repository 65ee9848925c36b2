#pragma once
#include "core/job.h"

// Builds the job's state grid for all ages and writes its description.
void AXES_SU(Job& job);
