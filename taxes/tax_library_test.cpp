// The exported interface itself: load the built library as the program's
// loader would, find TAX_VARS by its C name and call it.

#include <dlfcn.h>

#include "tax_call.h"

namespace {

using TaxVarsFn = void (*)(const int*, const int*, const int*, const double*, const int*,
                           const double*, const int*, const double*, double*, const int*);

TEST(TaxLibrary, ExportsTaxVarsByName) {
  void* library = dlopen(TAXES_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  auto tax_vars = reinterpret_cast<TaxVarsFn>(dlsym(library, "TAX_VARS"));
  ASSERT_NE(tax_vars, nullptr) << dlerror();
  // Nothing but the entry is exported.
  EXPECT_EQ(dlsym(library, "unpack_tax_inputs"), nullptr);

  taxes_testing::TaxCall call;
  call.P(8) = 2.0;
  call.P(66) = 0.5;
  call.in(3) = 100.0;
  call.in(4) = 20.0;
  tax_vars(&call.age, &call.year, &call.input_count, call.inputs.data(), &call.parameter_count,
           call.policy.data(), &call.table_rows, call.table.data(), call.outputs.data(),
           &call.output_count);
  EXPECT_DOUBLE_EQ(call.out(1), -60.0);
  EXPECT_DOUBLE_EQ(call.out(20), 60.0);
  dlclose(library);
}

}  // namespace
