/*
 * Moves each present array of the job's population store into a shared holder, leaving an empty
 * array in its place, and passes the holders on with the byte range of each array's data.
 */
#include "jobs/background_population_release.h"

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/page_release.h"
#include "population/population_store.h"

void release_population_in_background(Job& job) {
  // One holder for every array, destroyed on one thread of its own once
  // the arrays' pages are given back.
  std::vector<std::shared_ptr<void>> held;
  std::vector<PageRange> pages;
  for_each_store_array(job.population, [&](const char*, auto& array) {
    using Array = std::decay_t<decltype(array)>;
    if (!array.present()) return;
    auto taken = std::make_shared<Array>(std::exchange(array, Array{}));
    // Has to come before the move below, which leaves taken null. An array of 1,000 eight-byte
    // elements gives a range of 8,000 bytes.
    pages.push_back({taken->data(), static_cast<std::size_t>(taken->size()) * sizeof(*taken->data())});
    held.push_back(std::move(taken));
  });
  if (job.kept_starting_population) held.push_back(std::move(job.kept_starting_population));
  job.kept_starting_population.reset();
  job.run.background_release.hand_over(std::move(held),
                                       [&pages](const auto&) { return std::move(pages); });
}
