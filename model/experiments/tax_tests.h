#pragma once
#include "core/job.h"

void run_tax_test1(Job& job);
void run_tax_test2(Job& job);
