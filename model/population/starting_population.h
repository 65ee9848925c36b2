#pragma once
#include "core/job.h"

void initialise_starting_population(Job& job);
