/*
 * Runs the model on the console streams and returns its result as the exit code.
 */
#include <iostream>

#include "jobs/job_loop.h"

int main() { return run_model(std::cout, std::cin); }
