#pragma once
// The normal distribution function and its inverse. Both keep all their state
// in locals and run on parallel threads; a fatal stop is thrown as FatalStop.

#include <cstdint>

// Phi((x - mean) / sd).
double compute_normal_cdf(double x, double mean, double sd);

// The x with Phi((x - mean) / sd) = p. p outside [0, 1] (or not a number) stops
// the run; p = 0 and p = 1 give minus and plus infinity.
double INV_CUM_NORM(double p, double mean, double sd);

// The bracketing search of INV_CUM_NORM on its own: value is the first trial
// point (in the standard normal scale) when start_flag is nonzero, otherwise 0;
// it receives mean + sd * z.
void ZERO_INVNORM(double p, double mean, double sd, double& value, std::int32_t start_flag);
