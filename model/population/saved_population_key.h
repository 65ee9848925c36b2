#pragma once
// The key to a saved population: what each variable file holds, in words an
// analyst can use without the source. The variable files themselves carry no
// header (readers of earlier sets rely on that), so the key is written beside
// them as variables_key.csv, one line per file of the set, from the one table
// here; docs/reference.md ("Key to the variable files") gives
// the same table.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "population/saved_population_catalogue.h"

struct SavedVariableKey {
  const char* name;     // the variable, as the catalogue spells it
  const char* meaning;  // what the value is
  const char* unit;     // weekly or stock money (prices of the header's line 5), code, age, ...
  const char* holder;   // per adult, or per benefit unit (on which row)
  const char* codes;    // the codes of a coded variable, else empty
};

// One entry per catalogue variable, in the catalogue's order.
std::span<const SavedVariableKey> saved_variable_keys();

// The key entry of a variable; an unknown name is an internal error.
const SavedVariableKey& saved_variable_key(std::string_view name);

inline constexpr const char* kVariablesKeyFileName = "variables_key.csv";

// One written file of a set: its variable and, for a text file of a variable
// with a third index, the slice it holds (0 otherwise).
struct SavedFileEntry {
  const SavedVariable* variable;
  std::string file_name;
  int slice;
};

// The text of variables_key.csv for the files of a set, in writing order:
// a header line, then one line per file (file, variable, slice, meaning,
// unit, per, codes, rows, columns). Cells are quoted where they hold a comma
// or a quote, as R, Python and Stata read them.
std::string variables_key_text(std::span<const SavedFileEntry> files, StorageForm form);
