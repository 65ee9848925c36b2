/*
 * Copies the option elements selected by the estimation flags to and from the optimiser's
 * parameter vector. One static table fixes which flag picks which element and in what order, and
 * counting, packing and unpacking all walk it, so a slot number means the same element in both
 * directions. The first-stage parameter has no option element behind it, so it is only counted,
 * zeroed and checked.
 */
#include "estimation/estimated_parameters.h"

#include "core/fatal.h"

namespace {

struct SlotElement {
  int flag;  // EstimationOptions element
  // A pointer to member, so the constant table names a record without being tied to one job's
  // options.
  OptionRecord JobOptions::*record;
  int element;
};

// In slot order; flag 18 selects two elements.
constexpr SlotElement kSlotElements[] = {
    {11, &JobOptions::ModelOptions, 2},       {12, &JobOptions::ModelOptions, 1},
    {13, &JobOptions::ModelOptions, 8},       {14, &JobOptions::ModelOptions, 9},
    {15, &JobOptions::CouplesParameters, 17}, {16, &JobOptions::ModelOptions, 51},
    {17, &JobOptions::ModelOptions, 52},      {18, &JobOptions::ModelOptions, 37},
    {18, &JobOptions::ModelOptions, 38},
};

// Calls fn(option element) for every selected element in slot order.
template <typename Fn>
int for_each_selected(JobOptions& options, Fn&& fn) {
  // Slots are numbered over selected entries only. With flags 12 and 18 set, slot 1 is
  // ModelOptions 1, slot 2 is ModelOptions 37 and slot 3 is ModelOptions 38. The callback gets a
  // reference to the element, so the same walk serves reading and writing.
  int slots = 0;
  for (const SlotElement& s : kSlotElements) {
    // Written as a negated comparison so that a NaN flag counts as not selected, as it does in
    // second_stage_slot_count.
    if (!(options.EstimationOptions(s.flag) > 0.5)) continue;
    ++slots;
    fn(slots, (options.*s.record)(s.element));
  }
  return slots;
}

void check_count(int slots, std::int32_t count, const char* message) {
  if (slots != count) fatal_stop({message});
}

}  // namespace

int second_stage_slot_count(const JobOptions& options) {
  int slots = 0;
  for (const SlotElement& s : kSlotElements)
    if (options.EstimationOptions(s.flag) > 0.5) ++slots;
  return slots;
}

int first_stage_slot_count(const JobOptions& options) {
  return options.FirstStageOptions(1) > 0.5 ? 1 : 0;
}

// Only reads the options; they are non-const because for_each_selected hands out writable
// references.
void pack_second_stage_params(JobOptions& options, std::int32_t count, Vec1<double>& vector) {
  const int slots = second_stage_slot_count(options);
  // Copies only when both sizes fit, so the callback cannot write past the vector. The count is
  // then checked before the length, so when both are wrong the count's message is the one
  // reported.
  if (slots == count && vector.size() >= count)
    for_each_selected(options, [&](int slot, double& element) { vector(slot) = element; });
  check_count(slots, count, "problem with identification of second stage estimated parameters");
  if (vector.size() < count)
    internal_error("second-stage parameter vector shorter than its count");
}

void unpack_second_stage_params(JobOptions& options, std::int32_t count,
                                const Vec1<double>& vector) {
  // The elements are written only when the count is right: a wrong count
  // stops the run, and a shorter vector is never read past its end.
  const int slots = second_stage_slot_count(options);
  if (slots == count && vector.size() >= count)
    for_each_selected(options, [&](int slot, double& element) { element = vector(slot); });
  check_count(slots, count,
              "problem with identification of second stage estimated parameters b");
  if (vector.size() < count)
    internal_error("second-stage parameter vector shorter than its count");
}

void pack_first_stage_params(const JobOptions& options, std::int32_t first_stage_count,
                             Vec1<double>& vector) {
  const int slots = first_stage_slot_count(options);
  if (slots == 1) {
    // Grows only an empty vector; a longer one keeps its length and its elements after the first.
    if (vector.size() < 1) vector.resize(1);
    vector(1) = 0.0;
  }
  check_count(slots, first_stage_count,
              "problem with identification of first stage estimated parameters");
}

void check_first_stage_params(const JobOptions& options, std::int32_t first_stage_count,
                              const Vec1<double>& /*vector*/) {
  check_count(first_stage_slot_count(options), first_stage_count,
              "problem with identification of first stage estimated parameters b");
}
