#pragma once
// The grid slice file and the value-function link file of a slice, in the
// text form (".dat", one value per line) or the stream form (".uft", 8-byte
// little-endian reals back to back), with no header: a reader recomputes
// which vectors are present, and how long they are, from the solution layout
// and the ages of the stored slice.
//
// Slice file: the present vectors 1 to 11 in order, each whole. In the text
// form a whole number within the 32-bit range is written as a bare integer,
// any other value in the 24-character real field. Link file: columns 1 to L,
// P' values each, every value in the real field in the text form.
//
// Both files are written under a temporary name and renamed into place, so a
// shorter new file never keeps the tail of an old one. A reader stops with
// its own message when the file cannot be opened, holds a value that is not a
// finite number (a positive read status) or ends before the values it needs
// (a negative one), each followed by a line naming the file and the value.
//
// Beside every slice file and every link file its solve writes a record,
// "<file>.grid": "grid <fingerprint of the grid's axes table and the form>"
// and "values <count written>". The record is removed before the file is
// written and written after it, so a file of an unfinished solve has none. A
// reader of either file stops, naming both files, when the record is missing,
// names another grid than the job's, or the file does not hold the count
// recorded; a file longer than the reader needs is accepted only so, as the
// same grid's.

#include <cstdint>
#include <filesystem>
#include <string>

#include "decisions/expectations/value_function_link.h"
#include "decisions/solution/grid_solution.h"
#include "decisions/solution/solution_layout.h"

enum class GridFileForm { kText, kStream };

// GridOptions element 19: below 0.5 the text form, otherwise the stream form.
GridFileForm grid_file_form(const JobOptions& options);

// <grids directory>/<slice>.dat or .uft, and <slice>a.dat or a.uft for the link.
std::filesystem::path slice_file_path(const std::filesystem::path& grids_directory, int slice,
                                      GridFileForm form);
std::filesystem::path link_file_path(const std::filesystem::path& grids_directory, int slice,
                                     GridFileForm form);

// "<slice or link file>.grid", the record of the grid the file was solved on.
std::filesystem::path slice_grid_record_path(const std::filesystem::path& slice_file);
// The fingerprint the record gives: FNV-1a over the form and the axes table.
std::string slice_grid_fingerprint(const Array3<double>& grid_axes, GridFileForm form);

// The text of one value in a text slice file (no line end), appended or alone.
void append_slice_text_value(std::string& out, double value);
std::string slice_text_value(double value);

void write_slice_file(const std::filesystem::path& file, GridFileForm form,
                      const GridSolution& solution, const Array3<double>& grid_axes);
void write_link_file(const std::filesystem::path& file, GridFileForm form,
                     const ValueFunctionLink& link, const Array3<double>& grid_axes);

// The link of the youngest age of the older slice, from its link file:
// `point_count` values of each of `columns` columns.
ValueFunctionLink read_link_file(const std::filesystem::path& file, GridFileForm form,
                                 std::int64_t point_count, int columns,
                                 const Array3<double>& grid_axes);

// The link of the one age that the older slice holds, from its slice file:
// column 1 from vector 1, and with three columns 2 and 3 from vectors 10 and 11.
ValueFunctionLink read_link_from_one_age_slice(const std::filesystem::path& file, GridFileForm form,
                                               const SolutionLayout& layout, int age_index,
                                               std::int64_t point_count, int columns,
                                               const Array3<double>& grid_axes);

// Reads a stored slice file whole into the allocated vectors of `solution`,
// each present vector in full, in file order.
void restore_slice_file(const std::filesystem::path& file, GridFileForm form,
                        GridSolution& solution, const Array3<double>& grid_axes);

// The outcome of reading a slice file for a reader that reports its own
// failures: whether the file opened, the read status (0 every value read,
// positive a value that is not a number or a failed read, negative the end of
// the file before the values were all read) and the vector being read when the
// status turned non-zero.
struct SliceReadOutcome {
  bool opened = false;
  int status = 0;
  int failed_vector = 0;
  std::int64_t failed_value = 0;  // position in the file of the value that failed
};

// Reads the allocated vectors of `solution` numbered up to `last_vector`
// whole, in file order, and stops at the first failure.
// The grid record and the file's length are checked as for every reader.
SliceReadOutcome read_slice_vectors(const std::filesystem::path& file, GridFileForm form,
                                    GridSolution& solution, const Array3<double>& grid_axes,
                                    int last_vector = kSolutionVectorCount);
