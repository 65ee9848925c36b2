// A program that was not linked against the library loads it while running,
// as any other program may (a Python script through ctypes, a plug-in host),
// and calls TAX_VARS on its own thread and on threads started before and
// after the load: every call gives the same result as the program's own.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "tax_call.h"

namespace {

using TaxVarsFn = void (*)(const int*, const int*, const int*, const double*, const int*,
                           const double*, const int*, const double*, double*, const int*);

// A single adult with earnings of 100 and other income of 20 under a flat
// policy: net income -60, costs 60 (as the linked program's test finds).
double net_income(TaxVarsFn tax_vars) {
  taxes_testing::TaxCall call;
  call.P(8) = 2.0;
  call.P(66) = 0.5;
  call.in(3) = 100.0;
  call.in(4) = 20.0;
  tax_vars(&call.age, &call.year, &call.input_count, call.inputs.data(), &call.parameter_count,
           call.policy.data(), &call.table_rows, call.table.data(), call.outputs.data(),
           &call.output_count);
  return call.out(1);
}

TEST(TaxLibraryLateLoad, LoadsAfterStartAndCallsOnEveryThread) {
  // The library is not in the process yet: this program does not link it.
  ASSERT_EQ(dlopen(TAXES_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);

  std::mutex mutex;
  std::condition_variable loaded_signal;
  TaxVarsFn tax_vars = nullptr;
  bool loaded = false;
  double early_result = 0.0;
  std::thread early([&] {
    std::unique_lock lock(mutex);
    loaded_signal.wait(lock, [&] { return loaded; });
    if (tax_vars != nullptr) early_result = net_income(tax_vars);
  });

  void* library = dlopen(TAXES_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  {
    std::lock_guard lock(mutex);
    loaded = true;
    if (library != nullptr) tax_vars = reinterpret_cast<TaxVarsFn>(dlsym(library, "TAX_VARS"));
  }
  loaded_signal.notify_all();
  if (library == nullptr) {
    early.join();
    FAIL() << dlerror();
  }
  ASSERT_NE(tax_vars, nullptr) << dlerror();

  EXPECT_DOUBLE_EQ(net_income(tax_vars), -60.0);
  std::vector<double> late_results(4, 0.0);
  std::vector<std::thread> late;
  for (std::size_t t = 0; t < late_results.size(); ++t)
    late.emplace_back([&, t] {
      for (int call = 0; call < 100; ++call) late_results[t] = net_income(tax_vars);
    });
  for (std::thread& thread : late) thread.join();
  early.join();
  EXPECT_DOUBLE_EQ(early_result, -60.0);
  for (double result : late_results) EXPECT_DOUBLE_EQ(result, -60.0);
  dlclose(library);
}

}  // namespace
