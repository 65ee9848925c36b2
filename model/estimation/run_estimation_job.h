#pragma once
#include "core/job.h"

void run_estimation_job(Job& job);
