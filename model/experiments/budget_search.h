#pragma once
#include "core/job.h"

void budget_search(Job& job);
