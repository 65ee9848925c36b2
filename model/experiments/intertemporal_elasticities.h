#pragma once
#include "core/job.h"

void compute_intertemporal_elasticities(Job& job);
