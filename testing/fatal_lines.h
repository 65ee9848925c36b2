#pragma once
// The lines and prompt of the fatal stop a statement must raise.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fatal.h"

template <typename F>
std::vector<std::string> fatal_lines(F&& f, std::string* prompt = nullptr) {
  try {
    f();
  } catch (const FatalStop& stop) {
    if (prompt) *prompt = stop.prompt();
    return stop.lines();
  }
  ADD_FAILURE() << "no fatal stop";
  return {};
}
