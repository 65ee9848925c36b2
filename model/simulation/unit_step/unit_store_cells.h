#pragma once
// Access to the store variables that the decisions at a unit's state read and
// write. A variable that the options call for but the store does not hold
// stops the run by name instead of being read out of an empty array.

#include "core/fatal.h"
#include "core/text.h"
#include "population/population_store.h"

[[noreturn]] inline void missing_store_variable(const char* name) {
  internal_error(
      format("the decisions at a unit's state need the store variable %s, which is "
             "not allocated",
             name));
}

template <typename Array>
Array& required(Array& array, const char* name) {
  if (!array.present()) missing_store_variable(name);
  return array;
}
