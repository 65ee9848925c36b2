#include "innovations/innovation_files.h"

#include <cmath>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/binary_reals.h"
#include "core/fatal.h"
#include "core/file_replacement.h"
#include "core/real_text.h"
#include "core/text.h"

namespace fs = std::filesystem;

std::array<PositionView, kStoredPositions> stored_positions(Innovations& s, bool for_saving) {
  using L = PositionLayout;
  auto view2 = [](const char* name, L layout, Array2<double>& a) {
    return PositionView{name, layout, a.data(), a.extent(1), a.extent(2), 1};
  };
  auto view3 = [](const char* name, Array3<double>& a) {
    return PositionView{name, L::kRowsByTableAgesPlanes, a.data(), a.extent(1), a.extent(2), a.extent(3)};
  };
  auto view1 = [](const char* name, L layout, Vec1<double>& v) {
    return PositionView{name, layout, v.data(), v.extent(1), 1, 1};
  };
  const bool saved_copy = for_saving && s.saved_health_draws.has_value();
  return {{
      view2("wage_shocks", L::kRowsByAges, s.wage_shocks),
      view2("second_wage_shocks", L::kRowsByAges, s.second_wage_shocks),
      view2("pension_rate_category_draws", L::kRowsByAges, s.pension_rate_category_draws),
      view2("labour_status_draws", L::kRowsByAges, s.labour_status_draws),
      view2("pension_contribution_draws", L::kRowsByAges, s.pension_contribution_draws),
      view2("family_event_draws", L::kRowsByTableAges, s.family_event_draws),
      view1("risky_return_shocks", L::kYearVector, s.risky_return_shocks),
      view2("education_draws", L::kRowsByAges, s.education_draws),
      view2("individual_effect_shocks", L::kRows, s.individual_effect_shocks),
      saved_copy ? view2("saved_health_draws", L::kRowsByAges, *s.saved_health_draws)
                 : view2("health_draws", L::kRowsByAges, s.health_draws),
      view2("take_up_draws", L::kRowsByAges, s.take_up_draws),
      view2("home_ownership_draws", L::kRowsByAges, s.home_ownership_draws),
      view2("mortgage_draws", L::kRowsByAges, s.mortgage_draws),
      view2("migration_draws", L::kRowsByAges, s.migration_draws),
      view2("immigration_projection_draws", L::kRowsByAges, s.immigration_projection_draws),
      view2("adults_by_age", L::kRowsByTableAges, s.adults_by_age),
      view3("children_by_age", s.children_by_age),
      view3("disabled_children_by_age", s.disabled_children_by_age),
      view1("education_age_bound_1", L::kRows, s.education_age_bound_1),
      view1("education_age_bound_2", L::kRows, s.education_age_bound_2),
      view2("health_state_by_age", L::kRowsByAges, s.health_state_by_age),
      view1("disability_age_mark", L::kRows, s.disability_age_mark),
      view2("carer_status_by_age", L::kRowsByAges, s.carer_status_by_age),
  }};
}

std::int64_t StoredShape::count(const PositionView& view) const {
  auto nonneg = [](std::int64_t x) { return x < 0 ? std::int64_t{0} : x; };
  const std::int64_t sp = nonneg(rows);
  switch (view.layout) {
    case PositionLayout::kRowsByAges: return sp * nonneg(ages);
    case PositionLayout::kRowsByTableAges: return sp * nonneg(table_ages);
    case PositionLayout::kRowsByTableAgesPlanes: return sp * nonneg(table_ages) * nonneg(planes);
    case PositionLayout::kYearVector: return nonneg(2 * ages - 1);
    case PositionLayout::kRows: return sp * view.columns;
  }
  return 0;
}

// ---------------------------------------------------------------- reading

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n'; }

// One whole integer at the start of a line's first item (list-directed input).
bool parse_integer_item(const std::string& line, int& value) {
  std::size_t b = 0;
  while (b < line.size() && is_separator(line[b])) ++b;
  std::size_t e = b;
  while (e < line.size() && !is_separator(line[e])) ++e;
  if (b == e) return false;
  return parse_number(line.data() + b, line.data() + e, value);
}

}  // namespace

InnovationReference read_innovation_reference(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) fatal_stop({"unable to open file that records innovation population bounds"});
  int values[4];
  std::string line;
  for (int& value : values) {
    // Each read starts on a new line; blank lines are passed over, as
    // list-directed input does.
    bool read = false;
    while (std::getline(in, line)) {
      if (trim(line).empty()) continue;
      read = parse_integer_item(line, value);
      break;
    }
    if (!read) fatal_stop({"problem loading in data for innovation population bounds"});
  }
  return {values[0], values[1], values[2], values[3]};
}

namespace {

// Free-format numbers separated by blanks, commas or line ends. Each read of
// a whole array starts on a new line, the rest of the line it ended in passed over.
class TextValueReader {
 public:
  explicit TextValueReader(std::istream& in) : in_(in) {}

  enum class Status { kOk, kBadValue, kEndOfFile };

  Status read(double* out, std::int64_t count) {
    if (count <= 0) return Status::kOk;
    pos_ = line_.size();  // start on a new line
    for (std::int64_t done = 0; done < count;) {
      std::string_view token;
      if (!next_token(token)) return Status::kEndOfFile;
      if (!parse(token, out[done])) return Status::kBadValue;
      ++done;
    }
    return Status::kOk;
  }

  // Values left after the last read, the rest of its line passed over.
  std::int64_t count_remaining() {
    pos_ = line_.size();
    std::int64_t n = 0;
    std::string_view token;
    while (next_token(token)) ++n;
    return n;
  }

 private:
  bool next_token(std::string_view& token) {
    while (true) {
      while (pos_ < line_.size() && is_separator(line_[pos_])) ++pos_;
      if (pos_ < line_.size()) break;
      if (!std::getline(in_, line_)) return false;
      pos_ = 0;
    }
    const std::size_t b = pos_;
    while (pos_ < line_.size() && !is_separator(line_[pos_])) ++pos_;
    token = std::string_view(line_).substr(b, pos_ - b);
    return true;
  }

  static bool parse(std::string_view token, double& value) {
    char buf[64];
    if (token.size() >= sizeof buf) return false;
    std::size_t n = 0;
    for (char c : token) buf[n++] = (c == 'd' || c == 'D') ? 'E' : c;  // Fortran's D exponent
    return parse_number(buf, buf + n, value);
  }

  std::istream& in_;
  std::string line_;
  std::size_t pos_ = 0;
};

[[noreturn]] void stop_shape_mismatch(const fs::path& file, std::int64_t expected, const std::string& found) {
  fatal_stop({"the stored innovations in \"" + file.string() + "\" hold " + found +
                  " values where their innov_reference.dat, with the child-age planes of "
                  "InnovationOptions element 6 and the job's first age of the demographic tables, "
                  "calls for " + std::to_string(expected),
              "the stored set does not match its reference file"});
}

void check_finite(const fs::path& file, const PositionView& view, std::span<const double> values) {
  for (std::size_t k = 0; k < values.size(); ++k)
    if (!std::isfinite(values[k]))
      fatal_stop({"the stored innovations in \"" + file.string() + "\" hold a value that is not a "
                  "finite number: element " + std::to_string(k + 1) + " of " + view.name});
}

std::vector<double> allocate_stored_copy(std::int64_t count) {
  try {
    return std::vector<double>(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  fatal_stop({"Allocation error in generating simulation innovations 2"});
}

}  // namespace

void read_stored_innovations(const fs::path& directory, const InnovationReference& header,
                             const StoredShape& shape,
                             const std::array<PositionView, kStoredPositions>& positions,
                             const std::function<void(int, std::span<const double>)>& take) {
  std::int64_t expected = 0;
  for (const auto& view : positions) expected += shape.count(view);

  if (header.storage_form != 0) {
    const fs::path file = directory / kInnovationStreamFile;
    std::ifstream in(file, std::ios::binary);
    if (!in) fatal_stop({"unformatted innovations file does not exist"});
    // The size is known before any read, so a header that asks for more than
    // the file holds never leads to a huge allocation.
    std::error_code ec;
    const auto bytes = fs::file_size(file, ec);
    if (!ec && bytes < 8 * static_cast<std::uintmax_t>(expected))
      fatal_stop({"error reading unformatted innovations"});
    for (int k = 0; k < kStoredPositions; ++k) {
      std::vector<double> values = allocate_stored_copy(shape.count(positions[k]));
      if (!read_reals_le(in, values.data(), values.size()))
        fatal_stop({"error reading unformatted innovations"});
      check_finite(file, positions[k], values);
      take(k + 1, values);
    }
    if (in.peek() != std::char_traits<char>::eof())
      stop_shape_mismatch(file, expected,
                          ec ? "more" : std::to_string(bytes / 8) + (bytes % 8 ? " and a part" : ""));
    return;
  }

  const fs::path file = directory / kInnovationTextFile;
  std::ifstream in(file, std::ios::binary);
  if (!in) fatal_stop({"problem opening file sim_innov1.dat in", "original_innovations sim directory"});
  // Every value takes a character and a separator, so a file too small for
  // the header's count is short before any allocation is made for it.
  std::error_code ec;
  const auto bytes = fs::file_size(file, ec);
  if (!ec && static_cast<std::uintmax_t>(expected) > (bytes + 1) / 2)
    fatal_stop({"Insufficient data to match stored innovations"});
  TextValueReader reader(in);
  for (int k = 0; k < kStoredPositions; ++k) {
    std::vector<double> values = allocate_stored_copy(shape.count(positions[k]));
    // Any failed read fails at once: a bad value and an early end of the
    // file can never cancel out.
    switch (reader.read(values.data(), static_cast<std::int64_t>(values.size()))) {
      case TextValueReader::Status::kOk: break;
      case TextValueReader::Status::kBadValue:
        fatal_stop({"Error in reading stored innovations - check code"});
      case TextValueReader::Status::kEndOfFile:
        fatal_stop({"Insufficient data to match stored innovations"});
    }
    check_finite(file, positions[k], values);
    take(k + 1, values);
  }
  if (const std::int64_t surplus = reader.count_remaining(); surplus > 0)
    stop_shape_mismatch(file, expected, std::to_string(expected + surplus));
}

// ---------------------------------------------------------------- writing

namespace {

// Calls `chunk(first, count)` for the stored part of a position: rows 1 to
// `rows` of every column (the whole vector for the year vector).
template <typename Chunk>
void for_each_stored_chunk(const PositionView& view, int rows, Chunk&& chunk) {
  if (view.layout == PositionLayout::kYearVector || rows == view.rows) {
    chunk(view.data, static_cast<std::size_t>(view.rows * view.columns * view.planes));
    return;
  }
  for (std::int64_t col = 0; col < view.columns * view.planes; ++col)
    chunk(view.data + col * view.rows, static_cast<std::size_t>(rows));
}

void write_text_values(std::ofstream& out, const PositionView& view, int rows) {
  std::string buf;
  buf.reserve(1 << 16);
  for_each_stored_chunk(view, rows, [&](const double* first, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
      append_real_field(buf, first[k]);
      buf += "\r\n";
      if (buf.size() > (1 << 16) - 64) {
        out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
        buf.clear();
      }
    }
  });
  out.write(buf.data(), static_cast<std::streamsize>(buf.size()));
}

[[noreturn]] void stop_write_error(const fs::path& file) {
  fatal_stop({"input/output error writing \"" + file.string() + "\""});
}

}  // namespace

void write_innovation_set(const fs::path& directory, const InnovationReference& header,
                          const std::array<PositionView, kStoredPositions>& positions, int rows) {
  FileReplacement reference(directory / kInnovationReferenceFile);
  if (!reference.open())
    fatal_stop({"error writing innov reference file",
                "could not open \"" + reference.target().string() + "\"."});
  reference.stream() << header.population << "\r\n"
                     << format("%4d", header.lowest_age) << "\r\n"
                     << format("%4d", header.highest_age) << "\r\n"
                     << (header.storage_form != 0 ? 1 : 0) << "\r\n";

  const bool stream_form = header.storage_form != 0;
  FileReplacement data(directory / (stream_form ? kInnovationStreamFile : kInnovationTextFile));
  if (!data.open()) {
    if (stream_form) fatal_stop({"problem opening file job_dir\\sim_innov1.uft"});
    fatal_stop({"problem opening file job_dir\\sim_innov1.dat in"});
  }
  for (const auto& view : positions) {
    if (stream_form) {
      for_each_stored_chunk(view, rows, [&](const double* first, std::size_t count) {
        write_reals_le(data.stream(), first, count);
      });
    } else {
      write_text_values(data.stream(), view, rows);
    }
    if (!data.stream()) stop_write_error(data.target());
  }
  if (!data.commit()) stop_write_error(data.target());
  if (!reference.commit()) stop_write_error(reference.target());
}
