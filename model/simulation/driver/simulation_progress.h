#pragma once
// The progress lines of a population simulation, written only when progress
// messages are on. Numbers take exactly as many digits as they need; an "open"
// text leaves the line unended, so the next output continues it.

#include <string>

#include "core/job.h"

// How the ages of one age loop are shown.
enum class AgeProgressStyle {
  kAgeByAge,         // "simulating age 20...21...22" ended after the last age
  kSparseDots,       // a trial or iteration from the 11th on: a few dots
  kPeriodByPeriod,   // a period of a period-by-period forward sweep
};

class SimulationProgress {
 public:
  explicit SimulationProgress(Job& job)
      : console_(job.console()), on_(job.settings.progress_messages_on == 1) {}

  // The cross-sectional initialisation takes seconds on a small job.
  void initialisation_start();
  void initialisation_complete();
  void forward_pass_start();
  // Trial t of a backward pass; `previous_count` is the trial counter that
  // trial t - 1 left, `inheritance_step` EconomyOptions element 53.
  void backward_trial(int trial, int previous_count, double inheritance_step);
  // Iteration j >= 2 of a forward sweep that is not run period by period;
  // `remaining` is the count the previous iteration left.
  void forward_iteration(int iteration, int remaining);
  void period_start(int calendar_year);
  void further_period_iteration();
  void period_end();
  // Age index a (age `age`) of an age loop; `first` and `last` in the loop's
  // own order.
  void age(AgeProgressStyle style, int age_index, int age, bool first, bool last);
  void line(const std::string& text);

 private:
  void open(const std::string& text);
  Console& console_;
  bool on_;
};
