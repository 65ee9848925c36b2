#pragma once
#include "core/job.h"

void run_population_analyses(Job& job);
