/*
 * Checks that slice and link files come out byte for byte as specified, read back to the same
 * values, and are refused with the right message when damaged or left by an unfinished solve. The
 * small builders turn literal lists into a link or a solution, the writers put them under the
 * grids directory of a fixture job, and the tests then alter the file, its record or the job's
 * axes before reading. Stops are caught as lists of message lines. The later tests run the solver
 * itself twice, so the second run meets what the first one stored. The order write, alter, read
 * matters, since each write replaces both the file and its record.
 */
#include "decisions/solution/slice_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <limits>

#include <sys/resource.h>

#include "core/file_replacement.h"
#include "core/real_text.h"
#include "decisions/solution/solution_test_job.h"
#include "decisions/solution/solve_life_cycle_model.h"
#include "testing/child_process.h"
#include "testing/fatal_lines.h"
#include "testing/thread_count.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Turns one list per column into a link whose values are addressed from 1 as (point, column). The
// length of the first list sets the point count for all columns, so there must be at least one
// list and none may be longer than the first. For {{3, 0}, {-999, 0.5}, {1, 2}} the array is 2
// points by 3 columns and values(2, 2) is 0.5.
ValueFunctionLink link_of(std::vector<std::vector<double>> columns) {
  ValueFunctionLink link;
  link.values.resize(static_cast<std::int64_t>(columns[0].size()), static_cast<int>(columns.size()));
  for (std::size_t c = 0; c < columns.size(); ++c)
    for (std::size_t p = 0; p < columns[c].size(); ++p)
      link.values(static_cast<std::int64_t>(p + 1), static_cast<int>(c + 1)) = columns[c][p];
  return link;
}

// Builds a solution in which vectors 1 and 2 are marked present and no other vector is touched;
// the two may differ in length. It serves both as the source of a write and, filled with zeros, as
// the target of a read, where the sizes set here tell the reader how many values to take.
GridSolution two_vectors(std::vector<double> first, std::vector<double> second) {
  GridSolution s;
  const std::vector<double>* sources[] = {&first, &second};
  for (std::size_t k = 0; k < 2; ++k) {
    const std::vector<double>& values = *sources[k];
    // The array of vectors counts from 0 but the elements of each vector count from 1, so vector 1
    // of the file format is vectors[0] and its first value is v(1).
    Vec1<double>& v = s.vectors[k];
    v.resize(static_cast<std::int64_t>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) v(static_cast<std::int64_t>(i + 1)) = values[i];
    s.exists[k] = true;
  }
  return s;
}

// The record a solve on the fixture's grid writes beside a slice file of
// `values` values.
void write_record(const SolutionTestJob& t, const std::string& name, GridFileForm form,
                  std::int64_t values) {
  // `name` carries the extension, so "4a.uft" gives grids/4a.uft.grid. The count is taken on the
  // caller's word and not measured, which lets a test pair a hand-made file with a matching or a
  // different count. The form goes into the fingerprint, so it must be the one the file is later
  // read with.
  t.root.write_file("grids/" + name + ".grid",
                    "grid " + slice_grid_fingerprint(t.job.state_grid.grid_axes, form) +
                        "\nvalues " + std::to_string(values) + "\n");
}

// The first line of a stop and whether the second names `file`.
std::pair<std::string, bool> first_and_named(const Lines& lines, const fs::path& file) {
  // When nothing stopped there is no first line to look at; the empty pair then makes the caller's
  // comparison fail instead of indexing past the end.
  if (lines.empty()) return {"", false};
  return {lines[0], lines.size() > 1 && lines[1].find(file.string()) != std::string::npos};
}

}  // namespace

// Both ends of the 32-bit range are still bare integers, and the next whole number above it moves
// to the real field. Negative zero counts as whole and loses its sign. In the real field the last
// five characters are blank unless an exponent such as E+020 fills them, so the width stays 24.
TEST(SliceFiles, TextValuesAreBareIntegersWhenWhole) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {-999.0, "-999"},
      {0.0, "0"},
      {-0.0, "0"},
      {3.0, "3"},
      {2147483647.0, "2147483647"},
      {-2147483648.0, "-2147483648"},
      {0.25, "  0.250000000000000     "},
      {-0.25, " -0.250000000000000     "},
      {2147483648.0, "   2147483648.00000     "},  // past the 32-bit range: a real
      {1.0e20, "  1.000000000000000E+020"},
      {62001.5, "   62001.5000000000     "},
  };
  for (const auto& c : cases) EXPECT_EQ(slice_text_value(c.value), c.text) << c.value;
}

TEST(SliceFiles, NamesBySliceNumberAndForm) {
  const fs::path dir = "grids   ";  // trailing blanks of the directory are dropped
  EXPECT_EQ(slice_file_path(dir, 9, GridFileForm::kText), fs::path("grids/9.dat"));
  EXPECT_EQ(link_file_path(dir, 9, GridFileForm::kText), fs::path("grids/9a.dat"));
  EXPECT_EQ(slice_file_path(dir, 10, GridFileForm::kText), fs::path("grids/10.dat"));
  EXPECT_EQ(link_file_path(dir, 10, GridFileForm::kStream), fs::path("grids/10a.uft"));
  EXPECT_EQ(slice_file_path(dir, 100, GridFileForm::kStream), fs::path("grids/100.uft"));
  JobOptions o;
  o.GridOptions = OptionRecord("GridOptions", 19);
  EXPECT_EQ(grid_file_form(o), GridFileForm::kText);
  // The boundary value itself belongs to the stream form; the record as created, with element 19
  // left alone, must give the text form.
  o.GridOptions(19) = 0.5;
  EXPECT_EQ(grid_file_form(o), GridFileForm::kStream);
}

// The expected text also fixes the order: two points by three columns are written column by
// column, so 3 and 0 of column 1 come before -999 and 0.5 of column 2. A slice file would hold 3
// as a bare "3"; here it fills the field. Each line is therefore 25 bytes, a length that a later
// test relies on to cut link files between values.
TEST(SliceFiles, LinkTextWritesWholeValuesAsReals) {
  SolutionTestJob t;
  write_link_file(t.grids("3a.dat"), GridFileForm::kText, link_of({{3, 0}, {-999, 0.5}, {1, 2}}),
                  t.job.state_grid.grid_axes);
  EXPECT_EQ(t.read("3a.dat"),
            "   3.00000000000000     \n"
            "   0.00000000000000     \n"
            "  -999.000000000000     \n"
            "  0.500000000000000     \n"
            "   1.00000000000000     \n"
            "   2.00000000000000     \n");
}

// Text files long enough to be formatted in several rounds of blocks, on
// one thread or eight: each value on its own line, in order, the same bytes.
TEST(SliceFiles, LongTextFilesAreTheSameOnAnyThreadCount) {
  SolutionTestJob t;
  const Array3<double>& axes = t.job.state_grid.grid_axes;
  const std::size_t n = 280001;
  std::vector<double> first(n), second(5, 1.5);
  // Lines of different lengths follow each other: index 0 gives -999, index 1 gives 1, index 2
  // gives 1/9 in the 24-character field. The place of a line in the slice file thus cannot be
  // computed from its index, and a block joined in the wrong order or place changes the bytes. The
  // short second vector checks the step from one vector to the next.
  for (std::size_t i = 0; i < n; ++i)
    first[i] = i % 3 == 0 ? -999.0 : i % 3 == 1 ? static_cast<double>(i) : 1.0 / (i + 7.0);
  std::string slice_text, link_text;
  for (const std::vector<double>* v : {&first, &second})
    for (double x : *v) slice_text += slice_text_value(x) + "\n";
  // The expected link text puts the same numbers through the real field without exception, so the
  // whole ones differ from their form in the slice text.
  for (double x : first) link_text += format_real_field(x) + "\n";
  for (int threads : {1, 8}) {
    ScopedThreadCount scoped(threads);
    write_slice_file(t.grids("1.dat"), GridFileForm::kText, two_vectors(first, second), axes);
    write_link_file(t.grids("1a.dat"), GridFileForm::kText, link_of({first}), axes);
    // The strings are compared inside EXPECT_TRUE so that a mismatch prints the thread count and
    // not the texts themselves; the link text alone is 280001 lines of 25 bytes, about 7 MB.
    EXPECT_TRUE(t.read("1.dat") == slice_text) << threads;
    EXPECT_TRUE(t.read("1a.dat") == link_text) << threads;
  }
}

// The first slice holds six values in 48 bytes and the second two in 16. Written over the old file
// in place, the second would leave four old values behind it, and the file would read as six
// values. The records must follow the newer write as well, with counts 2 and 1.
TEST(SliceFiles, ShorterStreamFileLeavesNoOldTail) {
  SolutionTestJob t;
  const Array3<double>& axes = t.job.state_grid.grid_axes;
  write_slice_file(t.grids("1.uft"), GridFileForm::kStream, two_vectors({1, 2, 3}, {4, 5, 6}), axes);
  write_slice_file(t.grids("1.uft"), GridFileForm::kStream, two_vectors({7}, {8}), axes);
  EXPECT_EQ(t.read_reals("1.uft"), (std::vector<double>{7, 8}));
  write_link_file(t.grids("1a.uft"), GridFileForm::kStream, link_of({{1, 2, 3}}), axes);
  write_link_file(t.grids("1a.uft"), GridFileForm::kStream, link_of({{9}}), axes);
  EXPECT_EQ(t.read_reals("1a.uft"), (std::vector<double>{9}));
  EXPECT_EQ(t.read("1.uft.grid"),
            "grid " + slice_grid_fingerprint(axes, GridFileForm::kStream) + "\nvalues 2\n");
  EXPECT_EQ(t.read("1a.uft.grid"),
            "grid " + slice_grid_fingerprint(axes, GridFileForm::kStream) + "\nvalues 1\n");
  for (const auto& entry : fs::directory_iterator(t.run.grids_directory))
    EXPECT_TRUE(entry.path().extension() == ".uft" || entry.path().extension() == ".grid")
        << entry.path();  // no temporary left
}

TEST(SliceFiles, WritingIntoAMissingDirectoryStops) {
  SolutionTestJob t;
  // The parent directory does not exist, so opening the output fails before a value is written.
  // The missing extension does not matter, because the form is passed separately from the name.
  const fs::path nowhere = t.grids("missing") / "1";
  const struct {
    GridFileForm form;
    bool link;
    const char* message;
  } cases[] = {
      {GridFileForm::kText, false, "problem opening file to save grids data (1)"},
      {GridFileForm::kStream, false, "problem opening file to save grids data (2)"},
      {GridFileForm::kText, true, "problem opening auxilliary file for saving grids data"},
      {GridFileForm::kStream, true, "problem opening file to save grids data (3)"},
  };
  for (const auto& c : cases) {
    const Lines lines = fatal_lines([&] {
      if (c.link)
        write_link_file(nowhere, c.form, link_of({{1}}), t.job.state_grid.grid_axes);
      else
        write_slice_file(nowhere, c.form, two_vectors({1}, {2}), t.job.state_grid.grid_axes);
    });
    // Every combination of form and file kind has its own first line, and the second line gives
    // the final name the caller asked for, not the temporary one. The system's reason closes the
    // message.
    EXPECT_EQ(lines, (Lines{c.message, "file \"" + nowhere.string() + "\"",
                            "the system reports: No such file or directory"}));
  }
}

TEST(SliceFiles, LinkReaderAcceptsLongerFilesAndStopsOnShortOrBadOnes) {
  SolutionTestJob t;
  const Array3<double>& axes = t.job.state_grid.grid_axes;
  const auto read = [&](const char* name, GridFileForm form, std::int64_t points, int columns) {
    return read_link_file(t.grids(name), form, points, columns, axes);
  };
  // For a file that cannot be opened the second line is the bare path, without the quotes and the
  // word "file" that the other stops use.
  const fs::path missing = t.grids("7a.uft");
  EXPECT_EQ(fatal_lines([&] { read("7a.uft", GridFileForm::kStream, 2, 1); }),
            (Lines{"problem opening file: ", missing.string()}));

  // Three values are stored and two are asked for. The result is sized by the request, so
  // point_count() is 2 and the third value is left out; the record's count of 3 still matches the
  // file, which is what lets the longer file pass.
  write_link_file(t.grids("2a.uft"), GridFileForm::kStream, link_of({{1.5, 2.5, 3.5}}), axes);
  const ValueFunctionLink longer = read("2a.uft", GridFileForm::kStream, 2, 1);
  EXPECT_EQ(longer.values(2, 1), 2.5);
  EXPECT_EQ(longer.point_count(), 2);
  const auto where = [&t](const char* name) { return "file \"" + t.grids(name).string() + "\": "; };
  const auto records = [&t](const char* name, int count) {
    return "; file \"" + t.grids(std::string(name) + ".grid").string() + "\" records " +
           std::to_string(count) + " written by its solve";
  };
  // Two points in three columns need six values and the file has three. The message gives the
  // number of whole values found and, beside it, the number the solve recorded.
  EXPECT_EQ(fatal_lines([&] { read("2a.uft", GridFileForm::kStream, 2, 3); }),
            (Lines{"Insufficient data to fill value function expectations",
                   where("2a.uft") + "the file ends after 3 values" + records("2a.uft", 3)}));

  // A stream file cut inside its last real is short too.
  t.root.write_file("grids/4a.uft", std::string(15, '\0'));
  // Fifteen bytes are one whole real and seven bytes of a second, so one value counts as read
  // although the record says two. The shortage is reported with the reader's own message, with the
  // recorded count added to the second line.
  write_record(t, "4a.uft", GridFileForm::kStream, 2);
  EXPECT_EQ(fatal_lines([&] { read("4a.uft", GridFileForm::kStream, 2, 1); }),
            (Lines{"Insufficient data to fill value function expectations",
                   where("4a.uft") + "the file ends after 1 values" + records("4a.uft", 2)}));

  // Text written by hand need not have the 24-character layout: a short "1.5" and an exponent
  // without sign or padding, "2.5E0", both read.
  t.root.write_file("grids/2a.dat", "1.5\n2.5E0\n");
  write_record(t, "2a.dat", GridFileForm::kText, 2);
  const ValueFunctionLink text = read("2a.dat", GridFileForm::kText, 2, 1);
  EXPECT_EQ(text.values(2, 1), 2.5);
  EXPECT_EQ(fatal_lines([&] { read("2a.dat", GridFileForm::kText, 3, 1); }),
            (Lines{"Insufficient data to fill value function expectations",
                   where("2a.dat") + "the file ends after 2 values" + records("2a.dat", 2)}));
  // One record serves all the bad texts below, because it depends on the name, form, axes and
  // count but not on the values. Each text has two entries, and the message counts from 1, so the
  // bad one is value 2. The spellings of NaN and infinity are included because common number
  // parsers accept them.
  write_record(t, "3a.dat", GridFileForm::kText, 2);
  for (const char* bad : {"x", "nan", "inf", "-Infinity"}) {
    t.root.write_file("grids/3a.dat", std::string("1.5\n") + bad + "\n");
    EXPECT_EQ(fatal_lines([&] { read("3a.dat", GridFileForm::kText, 2, 1); }),
              (Lines{"Error in reading stored value function link - check code",
                     where("3a.dat") + "value 2 is not a finite number"}))
        << bad;
  }
}

// A link file is read only as its solve left it: beside its record, on this
// job's grid, whole. A longer link than the reader needs passes only so.
TEST(SliceFiles, LinkReaderTakesOnlyTheLinkOfAFinishedSolveOnTheJobsGrid) {
  SolutionTestJob t;
  const Array3<double>& axes = t.job.state_grid.grid_axes;
  Array3<double> other_axes = axes;
  // The dimensions of the table stay the same and one entry moves, which must be enough to change
  // the fingerprint.
  other_axes(1, 3, 1) += 1.0;
  const std::string no_record = "have no record of the grid they were solved on";
  const std::string other_grid = "were solved on another grid than this job's";
  const std::string short_read = "Insufficient data to fill value function expectations";
  // What happens to the link after its solve has written three values and recorded them. Apart
  // from kRecordRemoved, the changes touch the link alone and leave the record at 3, so a file of
  // four or two values disagrees with it.
  enum class Change { kNone, kRecordRemoved, kValueAdded, kCutToTwo, kCutToOne };
  struct Case {
    const Array3<double>* solved_on;
    Change change;
    std::string stop;  // empty: read
  } cases[] = {
      {&axes, Change::kNone, ""},
      {&other_axes, Change::kNone, other_grid},
      {&axes, Change::kRecordRemoved, no_record},
      {&axes, Change::kValueAdded, "hold 4 values"},
      {&axes, Change::kCutToTwo, "hold 2 values"},  // enough for the reader, but cut
      {&axes, Change::kCutToOne, short_read},
  };
  for (const GridFileForm form : {GridFileForm::kText, GridFileForm::kStream}) {
    for (const Case& c : cases) {
      const fs::path file = link_file_path(t.run.grids_directory, 2, form);
      SCOPED_TRACE(file.string() + " " + c.stop);
      write_link_file(file, form, link_of({{1.5, 2.5, 3.5}}), *c.solved_on);
      const std::string whole = t.read(file.filename().string());
      // A text value is 24 characters and a line end, a stream value 8 bytes, so the whole link is
      // 75 or 24 bytes. Cutting at multiples of this size ends the file exactly between values,
      // and appending the first such piece repeats 1.5 as a fourth value.
      const std::size_t value_bytes = form == GridFileForm::kText ? 25 : 8;
      if (c.change == Change::kRecordRemoved) fs::remove(slice_grid_record_path(file));
      if (c.change == Change::kValueAdded)
        t.root.write_file("grids/" + file.filename().string(), whole + whole.substr(0, value_bytes));
      if (c.change == Change::kCutToTwo || c.change == Change::kCutToOne)
        t.root.write_file("grids/" + file.filename().string(),
                          whole.substr(0, value_bytes * (c.change == Change::kCutToTwo ? 2 : 1)));
      if (c.stop.empty()) {
        EXPECT_EQ(read_link_file(file, form, 2, 1, axes).values(2, 1), 2.5);
        continue;
      }
      const Lines lines = fatal_lines([&] { read_link_file(file, form, 2, 1, axes); });
      ASSERT_EQ(lines.size(), 2u);
      // The two lines are searched together because the stops place their parts differently: a
      // short read names the file on the second line, a refusal by the record on the first. The
      // record's own path is on the second line in every case here.
      EXPECT_NE((lines[0] + lines[1]).find(c.stop), std::string::npos) << lines[0];
      EXPECT_NE((lines[0] + lines[1]).find(file.string()), std::string::npos) << lines[0];
      EXPECT_NE(lines[1].find(slice_grid_record_path(file).string()), std::string::npos)
          << lines[1];
    }
  }
}

// A solve killed while it rewrites a slice or a link, or stopped by a full
// disk, leaves the earlier file without its record: no reader takes it, and
// the failed write says why and leaves no temporary file.
TEST(SliceFiles, AFileLeftByAKilledOrFailedWriteIsRefused) {
  SolutionTestJob t;
  const Array3<double>& axes = t.job.state_grid.grid_axes;
  // Far more than the 64-byte limit set below in both forms and kinds: the smallest of these
  // writes, a stream link, is 200 values of 8 bytes, or 1600.
  const std::vector<double> long_column(200, 4.25);
  struct Kind {
    bool link;
    const char* write_failure;
  } kinds[] = {{true, "error in writing temporary grid file"}, {false, "problem writing grid output"}};
  for (const Kind& kind : kinds) {
    for (const GridFileForm form : {GridFileForm::kText, GridFileForm::kStream}) {
      const fs::path file = kind.link ? link_file_path(t.run.grids_directory, 3, form)
                                      : slice_file_path(t.run.grids_directory, 3, form);
      const auto write = [&](const std::vector<double>& values) {
        if (kind.link)
          write_link_file(file, form, link_of({values}), axes);
        else
          write_slice_file(file, form, two_vectors(values, values), axes);
      };
      // Returns the second value of the first column or vector, so one expected number, 2.5, fits
      // both kinds. The outcome of the slice reader is not looked at, because a missing record
      // ends the read with a stop and is not handed back as a status.
      const auto read = [&] {
        if (kind.link) return read_link_file(file, form, 2, 1, axes).values(2, 1);
        GridSolution target = two_vectors({0, 0}, {0, 0});
        read_slice_vectors(file, form, target, axes);
        return target.vectors[0](2);
      };
      for (const bool killed : {true, false}) {
        SCOPED_TRACE(file.string() + (killed ? " killed" : " full disk"));
        write({1.5, 2.5});
        const std::string earlier = t.read(file.filename().string());
        // The write runs in a child process, since a lowered file size limit and a changed signal
        // handling would otherwise stay in force for the rest of the tests.
        const Lines child = in_child([&] {
          // The file size limit ends the run by its signal, as a kill would,
          // or with the signal ignored makes the write fail as a full disk.
          if (killed)
            std::signal(SIGXFSZ, SIG_DFL);
          else
            report_file_size_limit_as_write_failure();
          const rlimit limit{64, 64};
          ::setrlimit(RLIMIT_FSIZE, &limit);
          write(long_column);
        });
        if (killed) {
          // A child ended by the signal gets no chance to report, while a failed write must give
          // its reason.
          EXPECT_EQ(child, Lines{});
        } else {
          EXPECT_EQ(child, (Lines{kind.write_failure, "file \"" + file.string() + "\"",
                                  "the system reports: File too large"}));
        }
        // The new values went to the temporary file and the rename was never reached, so the
        // earlier file keeps its bytes. Its record was removed before the write began, and that
        // absence alone makes the readers refuse a file that is otherwise complete.
        EXPECT_EQ(t.read(file.filename().string()), earlier);
        EXPECT_FALSE(fs::exists(slice_grid_record_path(file)));
        const Lines lines = fatal_lines(read);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_NE(lines[0].find("have no record of the grid they were solved on"), std::string::npos);
        EXPECT_NE(lines[0].find(file.string()), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find(slice_grid_record_path(file).string()), std::string::npos);
        int temporaries = 0;
        for (const auto& entry : fs::directory_iterator(t.run.grids_directory))
          temporaries += entry.path().string().find(".tmp") != std::string::npos;
        // A killed process cannot clean up after itself, so its temporary stays; a write that
        // fails and reports removes its own. The full-disk turn comes second and can count zero
        // only if a write in between cleared what the killed turn left.
        EXPECT_EQ(temporaries, killed ? 1 : 0);
        // The next write removes the dead run's temporary and leaves a file
        // that reads.
        write({1.5, 2.5});
        EXPECT_EQ(read(), 2.5);
      }
    }
  }
}

TEST(SliceFiles, SliceReadersStopWithTheirOwnMessages) {
  SolutionTestJob t;
  const SolutionLayout layout = solution_layout(t.job);
  const Array3<double>& axes = t.job.state_grid.grid_axes;
  // Returns a call to be made later from the table of cases. The name and form are copied into it
  // because they are parameters of this lambda and are gone once it returns; the job, layout and
  // axes outlive the table and are held by reference. The reader is asked for two values of one
  // column.
  const auto neighbour = [&](const char* name, GridFileForm form) {
    return [&t, &layout, &axes, name, form] {
      read_link_from_one_age_slice(t.grids(name), form, layout, 2, 2, 1, axes);
    };
  };
  // Restoring needs four values, two for each vector. That is why 1.uft with two values is too
  // short, and why "abc" as the fourth value of 2.dat falls within what is read.
  GridSolution target = two_vectors({0, 0}, {0, 0});
  const auto restore = [&](const char* name, GridFileForm form) {
    return [&t, &target, &axes, name, form] { restore_slice_file(t.grids(name), form, target, axes); };
  };
  t.root.write_file("grids/1.dat", "1\n");
  t.root.write_file("grids/2.dat", "1\n2\n3\nabc\n");
  t.root.write_file("grids/3.dat", "1\nabc\n");
  // The counts equal the number of entries in each file, so the record gives no cause to refuse
  // and the stop comes from the values themselves.
  write_record(t, "1.dat", GridFileForm::kText, 1);
  write_record(t, "2.dat", GridFileForm::kText, 4);
  write_record(t, "3.dat", GridFileForm::kText, 2);
  write_slice_file(t.grids("1.uft"), GridFileForm::kStream, two_vectors({1}, {2}), axes);
  const struct {
    std::function<void()> read;
    const char* message;
  } cases[] = {
      {neighbour("5.dat", GridFileForm::kText), "problem opening file for reading grids auxilliary data (1)"},
      {neighbour("5.uft", GridFileForm::kStream), "problem opening file for reading grids auxilliary data (2)"},
      {neighbour("1.dat", GridFileForm::kText), "Insufficient data to complete grid results"},
      {neighbour("3.dat", GridFileForm::kText), "Error in reading stored grid results - check code"},
      {restore("5.dat", GridFileForm::kText), "problem opening file to read grids data for global variables (1)"},
      {restore("5.uft", GridFileForm::kStream), "problem opening file to read grids data for global variables (2)"},
      {restore("1.uft", GridFileForm::kStream), "Insufficient data to complete grid results 2"},
      {restore("2.dat", GridFileForm::kText), "Error in reading stored grid results 2 - check code"},
  };
  // Only the first line is compared. The "2" in the messages of the restoring reader is what tells
  // them from the nearly identical ones of the reader that takes a link from a slice.
  for (const auto& c : cases) EXPECT_EQ(fatal_lines(c.read).front(), c.message);
}

// A slice file is read only as its solve left it: beside its record, on
// this job's grid, whole, every value finite. A longer file than a reader
// needs passes only so.
TEST(SliceFiles, SliceReadersTakeOnlyTheFilesOfAFinishedSolveOnTheJobsGrid) {
  SolutionTestJob t;
  const Array3<double>& axes = t.job.state_grid.grid_axes;
  Array3<double> other_axes = axes;
  other_axes(1, 3, 1) += 1.0;  // another upper bound: the same points, another grid
  const std::string no_record = "have no record of the grid they were solved on";
  const std::string other_grid = "were solved on another grid than this job's";
  const std::string not_finite = "hold a value that is not a finite number";
  // One written file, what is done to it afterwards, and the stop expected. The appended "nan"
  // also makes the count wrong, yet the message must be about the value. The infinity was written
  // and counted by the solve itself, so the record agrees with the file; it lies fifth, past the
  // four values the target needs, and is refused all the same.
  struct Case {
    GridFileForm form;
    std::vector<double> file;  // vector 1 as a solve on `solved_on` wrote it
    const Array3<double>* solved_on;
    bool record;
    int extra;  // text lines added after the solve
    const char* extra_text;
    std::string stop;  // empty: read
  } cases[] = {
      {GridFileForm::kText, {1, 2, 3, 4}, &axes, true, 0, "", ""},
      {GridFileForm::kStream, {1, 2, 3, 4}, &axes, true, 0, "", ""},
      {GridFileForm::kText, {1, 2, 3, 4}, &axes, false, 0, "", no_record},
      {GridFileForm::kStream, {1, 2, 3, 4}, &axes, false, 0, "", no_record},
      {GridFileForm::kText, {1, 2, 3, 4}, &other_axes, true, 0, "", other_grid},
      {GridFileForm::kStream, {1, 2, 3, 4}, &other_axes, true, 0, "", other_grid},
      {GridFileForm::kText, {1, 2, 3, 4, 5, 6}, &axes, true, 0, "", ""},  // longer, same grid
      {GridFileForm::kText, {1, 2, 3, 4}, &axes, true, 1, "7\n", "hold 5 values"},
      {GridFileForm::kText, {1, 2, 3, 4}, &axes, true, 1, "nan\n", not_finite},
      {GridFileForm::kStream, {1, 2, 3, 4, std::numeric_limits<double>::infinity()}, &axes, true,
       0, "", not_finite},
  };
  for (const Case& c : cases) {
    const char* name = c.form == GridFileForm::kText ? "1.dat" : "1.uft";
    const fs::path file = t.grids(name);
    GridSolution solved;
    solved.vectors[0].resize(static_cast<std::int64_t>(c.file.size()));
    for (std::size_t i = 0; i < c.file.size(); ++i)
      solved.vectors[0](static_cast<std::int64_t>(i + 1)) = c.file[i];
    // One vector is written but two are read. The file has no header, so the target's sizes alone
    // divide it: 1 and 2 go to vector 1, 3 and 4 to vector 2, which is why the check below expects
    // 4 there.
    solved.exists[0] = true;
    write_slice_file(file, c.form, solved, *c.solved_on);
    if (!c.record) fs::remove(slice_grid_record_path(file));
    if (c.extra > 0) {
      // Appending goes past the writer, so the record keeps its count of 4. The stream object is a
      // temporary and closes at the end of this statement, which puts the text in the file before
      // it is read.
      std::ofstream(file, std::ios::app) << c.extra_text;
    }
    GridSolution target = two_vectors({0, 0}, {0, 0});
    const auto read = [&] { return read_slice_vectors(file, c.form, target, axes); };
    if (c.stop.empty()) {
      EXPECT_EQ(read().status, 0) << c.extra_text;
      EXPECT_EQ(target.vectors[1](2), 4.0);
      continue;
    }
    const Lines lines = fatal_lines([&] { read(); });
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[0].find(c.stop), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(file.string()), std::string::npos) << lines[0];
    if (c.stop == no_record || c.stop == other_grid) {
      EXPECT_NE(lines[1].find(slice_grid_record_path(file).string()), std::string::npos);
    }
  }
}

TEST(SliceFiles, ATruncatedOlderSliceStopsTheNextSlice) {
  // Two slices solved, then the link of slice 2 cut short: the re-solve of
  // slice 1 alone (a limited analysis of its ages) stops reading it.
  SolutionTestJob t;
  t.options().GridOptions(6) = 2;
  t.options().GridOptions(19) = 1;
  solve_life_cycle_model(t.job, stub_services());
  // One stream value is left of the link, while the record beside it still describes the whole
  // one. The reader runs out of values and reports that.
  t.root.write_file("grids/2a.uft", std::string(8, '\0'));
  t.options().ModelOptions(23) = 1;
  t.options().ModelOptions(24) = 61;
  t.options().ModelOptions(25) = 60;
  EXPECT_EQ(first_and_named(fatal_lines([&] { solve_life_cycle_model(t.job, stub_services()); }),
                            t.grids("2a.uft")),
            std::make_pair(std::string("Insufficient data to fill value function expectations"), true));
  // The same stop is provoked again to check that its second line names the record as well as the
  // link.
  EXPECT_EQ(first_and_named(fatal_lines([&] { solve_life_cycle_model(t.job, stub_services()); }),
                            t.grids("2a.uft.grid"))
                .second,
            true);
  // The record stays behind without its link, and the stop is still the plain one for a file that
  // cannot be opened.
  fs::remove(t.grids("2a.uft"));
  EXPECT_EQ(fatal_lines([&] { solve_life_cycle_model(t.job, stub_services()); }),
            (Lines{"problem opening file: ", t.grids("2a.uft").string()}));
}

// The chain: slices solved by the solver itself, then read back by a limited
// re-solve of one age (which restores its stored slice): a slice
// left without its record (a solve killed between the two) and a job whose
// grid changed since the solve are refused; the untouched solve is read.
TEST(SliceFiles, ALimitedResolveTakesOnlySlicesOfAFinishedSolveOnItsGrid) {
  for (const char* change : {"none", "record removed", "grid changed"}) {
    SCOPED_TRACE(change);
    SolutionTestJob t;
    t.options().GridOptions(6) = 2;
    t.options().GridOptions(19) = 1;
    solve_life_cycle_model(t.job, stub_services());
    // Removing a file that does not exist passes silently, so this makes sure there was a record
    // to remove and that the refusal below comes from its removal.
    ASSERT_TRUE(fs::exists(t.grids("1.uft.grid")));
    if (std::string(change) == "record removed") fs::remove(t.grids("1.uft.grid"));
    // The job changes after its files were written, so their records keep the fingerprint of the
    // former axes. The later solve compares them with the axes as they are now.
    if (std::string(change) == "grid changed") t.job.state_grid.grid_axes(1, 3, 1) += 5.0;
    // A limited analysis of age 61 alone keeps the stored results of age 60,
    // restoring slice 1 from its file.
    t.options().ModelOptions(23) = 1;
    t.options().ModelOptions(24) = 61;
    t.options().ModelOptions(25) = 61;
    // With nothing changed, returning from the second solve is the whole check, since a refusal
    // would stop the run.
    if (std::string(change) == "none") {
      solve_life_cycle_model(t.job, stub_services());
      continue;
    }
    const Lines lines = fatal_lines([&] { solve_life_cycle_model(t.job, stub_services()); });
    ASSERT_GE(lines.size(), 2u);
    const bool removed = std::string(change) == "record removed";
    const std::string expected = removed ? "have no record of the grid they were solved on"
                                         : "were solved on another grid than this job's";
    // On another grid the link of slice 2, read first, is refused first.
    const fs::path refused = t.grids(removed ? "1.uft" : "2a.uft");
    EXPECT_NE(lines[0].find(expected), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(refused.string()), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(slice_grid_record_path(refused).string()), std::string::npos) << lines[1];
  }
}

// The chain for the link: two slices solved by the solver, then a limited
// re-solve of slice 1 starting from the link of slice 2. A link left without
// its record (a solve killed after writing it) and a job whose grid changed
// since the solve are refused, naming the link and its record; the untouched
// solve is read and gives the results of the whole solve.
TEST(SliceFiles, ALimitedResolveTakesOnlyTheLinkOfAFinishedSolveOnItsGrid) {
  for (const GridFileForm form : {GridFileForm::kText, GridFileForm::kStream}) {
    for (const char* change : {"none", "link record removed", "grid changed"}) {
      SCOPED_TRACE(change);
      SolutionTestJob t;
      t.options().GridOptions(6) = 2;
      t.options().GridOptions(19) = form == GridFileForm::kText ? 0 : 1;
      solve_life_cycle_model(t.job, stub_services());
      const fs::path link = link_file_path(t.run.grids_directory, 2, form);
      ASSERT_TRUE(fs::exists(slice_grid_record_path(link)));
      // An empty directory leaves the bare file name, "1.dat" or "1.uft", which the fixture looks
      // up among the grids. The bytes are taken before the second solve replaces them.
      const std::string slice_one = t.read(slice_file_path("", 1, form).string());
      if (std::string(change) == "link record removed") fs::remove(slice_grid_record_path(link));
      if (std::string(change) == "grid changed") t.job.state_grid.grid_axes(1, 3, 1) += 5.0;
      t.options().ModelOptions(23) = 1;
      t.options().ModelOptions(24) = 61;
      // Both ages of slice 1 are solved again here, unlike the test above, which keeps age 60 and
      // so has to restore the slice.
      t.options().ModelOptions(25) = 60;
      if (std::string(change) == "none") {
        solve_life_cycle_model(t.job, stub_services());
        // Equal bytes show that starting from the stored link loses nothing that reaches the
        // results, in the text form too, where the link has gone through decimal digits.
        EXPECT_EQ(t.read(slice_file_path("", 1, form).string()), slice_one);
        continue;
      }
      const Lines lines = fatal_lines([&] { solve_life_cycle_model(t.job, stub_services()); });
      ASSERT_EQ(lines.size(), 2u);
      const std::string expected = std::string(change) == "link record removed"
                                       ? "have no record of the grid they were solved on"
                                       : "were solved on another grid than this job's";
      EXPECT_NE(lines[0].find(expected), std::string::npos) << lines[0];
      EXPECT_NE(lines[0].find(link.string()), std::string::npos) << lines[0];
      EXPECT_NE(lines[1].find(slice_grid_record_path(link).string()), std::string::npos) << lines[1];
    }
  }
}

// A text slice file of many values, its separators mixed (blanks, tabs,
// commas, line ends of both kinds) and shifted against the pieces the text
// is cut into, the last value without a line end: every value reads back as
// the text says, on one thread or eight; a value deep in the file that is
// not a number is found at its place.
TEST(SliceFiles, LongTextSliceReadsEveryValueAsTheTextSaysOnAnyThreadCount) {
  SolutionTestJob t;
  const Array3<double>& axes = t.job.state_grid.grid_axes;
  const int n = 12000;
  std::vector<double> first(n), second(n);
  for (int i = 0; i < n; ++i) {
    first[static_cast<std::size_t>(i)] = i % 7 == 0 ? i : i * 1.37e-3 - 5.0;
    second[static_cast<std::size_t>(i)] = i % 5 == 0 ? -1.0e7 * i : 1.0 / (i + 3.0);
  }
  const fs::path file = t.grids("1.dat");
  write_slice_file(file, GridFileForm::kText, two_vectors(first, second), axes);
  // The entries are taken back from the written file and become the reference. The real field
  // holds fewer digits than some doubles need, so the original numbers could differ in their last
  // bits, while the text converted by strtod must match exactly.
  std::vector<std::string> tokens;
  {
    std::ifstream in(file);
    for (std::string token; in >> token;) tokens.push_back(token);
  }
  ASSERT_EQ(tokens.size(), 2u * n);
  std::vector<double> expected;
  for (const std::string& token : tokens) expected.push_back(std::strtod(token.c_str(), nullptr));
  const char* separators[] = {" ", "\n", "\r\n", "\t", ",", "  \n\t", ", "};
  // Rewrites the file from the same entries, with `shift` blanks in front to move every byte and
  // an "x" added to entry `bad`, counted from 0, where -1 spoils none. The number of entries stays
  // 24000, so the record left by the writer above remains valid. Steps of 3 modulo 7 go through
  // all seven separators: with shift 0 the order is 0, 3, 6, 2, 5, 1, 4.
  auto write = [&](int shift, int bad) {
    std::string text(static_cast<std::size_t>(shift), ' ');
    for (std::size_t k = 0; k < tokens.size(); ++k) {
      text += static_cast<int>(k) == bad ? tokens[k] + "x" : tokens[k];
      if (k + 1 < tokens.size()) text += separators[(k * 3 + static_cast<std::size_t>(shift)) % 7];
    }
    // Keeps the text above 196608 bytes, so a smaller n or shorter entries cannot quietly weaken
    // the test. The macro leaves by a bare return, so this lambda must not return a value, and a
    // failure here ends the lambda but not the test.
    ASSERT_GT(text.size(), 3u * 65536);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
  };
  for (int threads : {1, 8}) {
    ScopedThreadCount scoped(threads);
    for (int shift : {0, 1, 5, 13}) {
      write(shift, -1);
      GridSolution target = two_vectors(std::vector<double>(n, 0.0), std::vector<double>(n, 0.0));
      const SliceReadOutcome outcome = read_slice_vectors(file, GridFileForm::kText, target, axes);
      ASSERT_TRUE(outcome.opened);
      ASSERT_EQ(outcome.status, 0) << shift;
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(target.vectors[0](i + 1), expected[static_cast<std::size_t>(i)])
            << threads << " " << shift << " " << i;
        ASSERT_EQ(target.vectors[1](i + 1), expected[static_cast<std::size_t>(n + i)])
            << threads << " " << shift << " " << i;
      }
    }
    // Entry n + 777 counted from 0 is the 778th value of vector 2 and value n + 778, or 12778, of
    // the file. A bad value among those the target needs comes back in the outcome, so the test
    // reads the status and place directly instead of catching a stop.
    write(3, n + 777);
    GridSolution target = two_vectors(std::vector<double>(n, 0.0), std::vector<double>(n, 0.0));
    const SliceReadOutcome outcome = read_slice_vectors(file, GridFileForm::kText, target, axes);
    EXPECT_EQ(outcome.status, 1) << threads;
    EXPECT_EQ(outcome.failed_vector, 2) << threads;
    EXPECT_EQ(outcome.failed_value, n + 778) << threads;
    EXPECT_EQ(target.vectors[1](777), expected[static_cast<std::size_t>(n + 776)]) << threads;
    // The target started at zero, so the 0 here shows that nothing was stored for the bad value,
    // while the one just before it, 777, had already arrived. This must hold on eight threads as
    // on one.
    EXPECT_EQ(target.vectors[1](778), 0.0) << threads;
  }
}
