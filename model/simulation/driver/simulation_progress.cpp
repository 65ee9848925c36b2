/*
 * Reports the stages of a simulation on the job's console. Whatever is written passes through
 * `line` or `open`, which both test `on_`, so with messages off the calls leave no output. Early
 * trials and iterations get full lines of their own. From the 11th on, their text stays unended
 * and the dots of the age loop continue it, so the order of the calls shapes the layout.
 */
#include "simulation/driver/simulation_progress.h"

#include "core/nint.h"

namespace {

std::string number(long long n) { return std::to_string(n); }

}  // namespace

void SimulationProgress::line(const std::string& text) {
  if (on_) console_.line(text);
}

void SimulationProgress::open(const std::string& text) {
  if (on_) console_.text(text);
}

void SimulationProgress::initialisation_start() {
  line("initialising the cross-section: histories, benefit units, carers and labour status");
}

void SimulationProgress::initialisation_complete() { line("completed population initialisation"); }

void SimulationProgress::forward_pass_start() { line("simulating population forward through time"); }

// Trial 1 only announces the pass. Trial t reports the value (t - 1) * step rounded to a whole
// number: trial 3 with a step of 5000 shows 10000.
void SimulationProgress::backward_trial(int trial, int previous_count, double inheritance_step) {
  if (trial <= 1) {
    line("simulating population backward through time");
    return;
  }
  const std::string testing = number(previous_count) + " households at inheritance value " +
                              number(nint((trial - 1) * inheritance_step));
  if (trial <= 10) {
    line("inheritance trial iteration " + number(trial));
    line("testing " + testing);
  } else {
    open("trial iteration " + number(trial) + " testing " + testing);
  }
}

void SimulationProgress::forward_iteration(int iteration, int remaining) {
  // The count shown is what an earlier iteration left, so iteration 1 has nothing to report.
  if (iteration < 2) return;
  const std::string head = "forward projection iteration " + number(iteration);
  const std::string count = number(remaining) + " benefit units require forward projections";
  if (iteration <= 10) {
    line(head);
    line(count);
  } else {
    // One blank between the two numbers, which would otherwise run together.
    open(head + " " + count);
  }
}

void SimulationProgress::period_start(int calendar_year) {
  open("projecting data for " + number(calendar_year));
}

void SimulationProgress::further_period_iteration() { open("|"); }

void SimulationProgress::period_end() { line(" "); }

void SimulationProgress::age(AgeProgressStyle style, int age_index, int age, bool first, bool last) {
  if (!on_) return;
  switch (style) {
    case AgeProgressStyle::kPeriodByPeriod:
      // Odd indices from 1 to 49 give 25 dots, and index 70 adds the last one.
      if ((age_index % 2 == 1 && age_index >= 1 && age_index <= 49) || age_index == 70) open(".");
      return;
    case AgeProgressStyle::kSparseDots:
      // The dot of index 1 ends the line that the trial or iteration text left open; the later
      // dots start the next line.
      if (age_index == 1)
        line(".");
      else if (age_index == 20 || age_index == 30 || age_index == 50 || age_index == 70 ||
               age_index == 90)
        open(".");
      return;
    case AgeProgressStyle::kAgeByAge: {
      if (first) {
        open("simulating age " + number(age));
      } else {
        // The dots shrink as the age gains digits, which keeps each entry five characters wide:
        // "....9", "...10", "..100".
        const char* dots = age < 10 ? "...." : age < 100 ? "..." : "..";
        open(dots + number(age));
      }
      if (last) line("");
      return;
    }
  }
}
