#pragma once
// Earnings and human capital of the working branch of a unit's backward
// step: the wage factors and status codes of the year, the human capital of
// the target column recovered from that of the next column by inverting the
// human-capital process, the wage rate and earnings of both adults with the
// minimum-wage test, leisure and labour income, and the business wealth of a
// self-employed unit. Each writes only the unit's own row.

#include "simulation/backward/backward_step_context.h"

// Once per step: training cleared, the status codes, the retirement penalty
// and the year, education and health wage factors.
void prepare_backward_earnings(BackwardStep& b);

// Every evaluation attempt: hours and shares, human capital, wage rate,
// earnings, minimum-wage test, `leis` and `labinc` of the target column.
void compute_backward_earnings(BackwardStep& b);

// Every evaluation attempt: `obw` of a self-employed unit.
void compute_backward_business_wealth(BackwardStep& b);
