#pragma once
// A copy of a bundled example root in a test's temporary root, and edits of
// its job workbooks (folders of CSV sheets) in place.

#include <filesystem>
#include <string>

#include "testing/job_workbook.h"  // set_job_table_cell
#include "testing/temp_root.h"

// Copies the job workbooks, base files and analysis templates of
// `example` (a folder of the repository's examples) into `root`.
void copy_example_root(const std::filesystem::path& example, const TempRoot& root);

// The example with children explicit, in two jobs: "Job File1" the
// example's job computing the fertility cache (base_files/uk/fert_probs.dat,
// left out of the copy) and "Job File2" (job uk_children) solving and
// simulating with it. Three birth cohorts, 1995 to 2005, children to 19 in two
// groups; the example's choices of work and its UK tax function 5 stand.
void copy_example_with_children(const std::filesystem::path& example, const TempRoot& root);

// Copies job workbook `from` of `root` to `to`, replacing a workbook there.
void copy_job_workbook(const TempRoot& root, const std::string& from, const std::string& to);


// The row of setting `key` of the settings sheet, "key,cells"; added when
// the sheet has none.
void set_settings_row(const std::filesystem::path& book, const std::string& key,
                      const std::string& cells);
