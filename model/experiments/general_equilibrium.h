#pragma once
#include "core/job.h"

void solve_general_equilibrium(Job& job);
