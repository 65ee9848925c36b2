#include "population/starting_pop_records.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <charconv>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>

#include "core/fatal.h"
#include "core/input_file.h"
#include "core/parallel_for.h"
#include "core/text.h"

StartingRecordRead StartingPopReader::read(StartingRecord& record) {
  ++record_number_;
  int count = 0;
  std::string line;
  field_ = 1;
  token_.clear();
  while (count < kStartingRecordLength) {
    if (!std::getline(in_, line)) {
      field_ = count + 1;  // the field the file ended before
      return StartingRecordRead::kEndOfFile;
    }
    if (++line_number_ == 1 && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    std::size_t pos = 0;
    while (count < kStartingRecordLength) {
      pos = line.find_first_not_of(" \t\r,", pos);
      if (pos == std::string::npos) break;
      const std::size_t end = line.find_first_of(" \t\r,", pos);
      token_ = line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
      field_ = count + 1;
      std::string number = token_;
      for (char& c : number)  // a Fortran double-precision exponent, 1.5D+02
        if (c == 'd' || c == 'D') c = 'e';
      char* stop = nullptr;
      const double value = std::strtod(number.c_str(), &stop);
      // The whole item must be the number: strtod stops at a NUL byte inside it.
      if (stop == number.c_str() || stop != number.c_str() + number.size() || !std::isfinite(value))
        return StartingRecordRead::kBadNumber;
      if (field_ == kStartingWeightField && value < 0.0) return StartingRecordRead::kNegativeWeight;
      record[count++] = value;
      pos = end;
    }
    // The rest of the line on which the record's last number ends is skipped.
  }
  return StartingRecordRead::kRecord;
}

namespace {

bool separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == ','; }

// An item of at most 15 digits, with at most one point and an optional
// minus, the form most items take, is its digits as a whole number over a
// power of ten: both are exact reals, so the one correctly rounded division
// gives the real nearest to the item, which is strtod's value.
bool short_decimal_value(const char* first, const char* last, double& value) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const bool negative = first < last && *first == '-';
  std::uint64_t digits = 0;
  int count = 0, after_point = 0;
  bool point = false;
  for (const char* p = first + (negative ? 1 : 0); p < last; ++p) {
    if (*p >= '0' && *p <= '9') {
      digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
      if (++count > 15) return false;
      after_point += point ? 1 : 0;
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (count == 0) return false;
  const double magnitude = static_cast<double>(digits) / kPowersOfTen[after_point];
  value = negative ? -magnitude : magnitude;
  return true;
}

// One item converted as StartingPopReader converts it; false when it is not
// a finite number. A short decimal is taken as above, and any other plain
// decimal item that std::from_chars takes whole is its value: both
// conversions round correctly to nearest, so they agree there. Anything else
// (a plus sign, a 'D' exponent, hexadecimal, a value out of range) goes
// through strtod as the reader's own conversion does.
bool item_value(const char* first, const char* last, std::string& number, double& value) {
  if (short_decimal_value(first, last, value)) return true;
  if (first < last && std::find_if(first, last, [](char c) { return c == 'd' || c == 'D'; }) == last) {
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec == std::errc() && end == last) return std::isfinite(value);
  }
  number.assign(first, last);
  for (char& c : number)  // a Fortran double-precision exponent, 1.5D+02
    if (c == 'd' || c == 'D') c = 'e';
  char* stop = nullptr;
  value = std::strtod(number.c_str(), &stop);
  return !(stop == number.c_str() || stop != number.c_str() + number.size() || !std::isfinite(value));
}

constexpr std::int64_t kLinesPerItem = 256;

// The rest of the stream as text: a file in one read of its known size, any
// other stream through a string stream.
std::string remaining_text(std::istream& in) {
  const std::istream::pos_type here = in.tellg();
  if (here != std::istream::pos_type(-1) && in.seekg(0, std::ios::end)) {
    const std::istream::pos_type end = in.tellg();
    in.seekg(here);
    if (end != std::istream::pos_type(-1) && end >= here && in) {
      std::string text(static_cast<std::size_t>(end - here), '\0');
      in.read(text.data(), static_cast<std::streamsize>(text.size()));
      text.resize(static_cast<std::size_t>(in.gcount()));
      if (in.peek() == std::istream::traits_type::eof()) return text;
      // The stream grew while read: the rest is taken as any other stream's.
      std::ostringstream rest;
      rest << in.rdbuf();
      return text + std::move(rest).str();
    }
    in.clear();
    in.seekg(here);
  }
  in.clear();
  std::ostringstream all;
  all << in.rdbuf();
  return std::move(all).str();
}

}  // namespace

StartingPopBatchReader::StartingPopBatchReader(std::istream& in, int count) {
  text_ = remaining_text(in);
  // The lines as std::getline gives them: ended by a line feed, the last one
  // also by the end of the file when it holds anything; a byte-order mark
  // starts the first one.
  struct Line {
    std::size_t first, last;
  };
  std::vector<Line> lines;
  for (std::size_t at = 0; at < text_.size();) {
    const std::size_t feed = text_.find('\n', at);
    const std::size_t end = feed == std::string::npos ? text_.size() : feed;
    lines.push_back({at, end});
    at = feed == std::string::npos ? text_.size() : feed + 1;
  }
  if (!lines.empty() && text_.compare(0, 3, "\xEF\xBB\xBF") == 0)
    lines[0].first = std::min<std::size_t>(3, lines[0].last);
  const auto n = static_cast<std::int64_t>(lines.size());
  const std::int64_t items = (n + kLinesPerItem - 1) / kLinesPerItem;

  // The items of every line, counted and then converted in parallel: item
  // k of the file at values[k], good[k] false when it is not a number.
  std::vector<std::int64_t> start(static_cast<std::size_t>(n) + 1, 0);
  auto for_items = [&](std::int64_t line, auto&& each) {
    const Line& l = lines[static_cast<std::size_t>(line)];
    const char* text = text_.data();
    std::size_t pos = l.first;
    while (true) {
      while (pos < l.last && separator(text[pos])) ++pos;
      if (pos >= l.last) break;
      std::size_t end = pos;
      while (end < l.last && !separator(text[end])) ++end;
      each(text + pos, text + end);
      pos = end;
    }
  };
  parallel_for(0, items, Schedule::kStatic, [&](int, std::int64_t item) {
    for (std::int64_t line = item * kLinesPerItem; line < std::min(n, (item + 1) * kLinesPerItem);
         ++line) {
      std::int64_t k = 0;
      for_items(line, [&](const char*, const char*) { ++k; });
      start[static_cast<std::size_t>(line) + 1] = k;
    }
  });
  for (std::int64_t line = 0; line < n; ++line)
    start[static_cast<std::size_t>(line) + 1] += start[static_cast<std::size_t>(line)];
  // Left unfilled: the parallel conversion writes every element, each
  // thread's pages first touched by that thread.
  const auto item_count = static_cast<std::size_t>(start.back());
  const std::unique_ptr<double[]> values(new double[item_count]);
  const std::unique_ptr<char[]> good(new char[item_count]);
  parallel_for(0, items, Schedule::kStatic, [&](int, std::int64_t item) {
    std::string number;
    for (std::int64_t line = item * kLinesPerItem; line < std::min(n, (item + 1) * kLinesPerItem);
         ++line) {
      std::size_t k = static_cast<std::size_t>(start[static_cast<std::size_t>(line)]);
      for_items(line, [&](const char* first, const char* last) {
        good[k] = item_value(first, last, number, values[k]) ? 1 : 0;
        ++k;
      });
    }
  });

  // The records from the lines in order, as StartingPopReader takes them: a
  // record starts on a new line and takes the next 80 items of the file, and
  // the rest of the line on which its 80th number stands is skipped. The
  // records' places come from the item counts alone, in turn; the records
  // are then taken and checked in parallel, and the first one refused ends
  // those read, whichever thread found it.
  std::vector<std::int64_t> first_item;
  first_item.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, n)));  // a line each at least
  last_line_.reserve(first_item.capacity());
  for (std::int64_t line = 0; static_cast<int>(first_item.size()) < count && line < n;) {
    const std::int64_t first = start[static_cast<std::size_t>(line)];
    while (line < n && start[static_cast<std::size_t>(line) + 1] - first < kStartingRecordLength) ++line;
    if (line >= n) break;  // the file ends within the record
    first_item.push_back(first);
    last_line_.push_back(++line);
  }
  const auto whole = static_cast<std::int64_t>(first_item.size());
  records_.reset(new StartingRecord[static_cast<std::size_t>(whole)]);
  const std::unique_ptr<char[]> refused(new char[static_cast<std::size_t>(whole)]);
  constexpr std::int64_t kRecordsPerItem = 512;
  parallel_for(0, (whole + kRecordsPerItem - 1) / kRecordsPerItem, Schedule::kStatic,
               [&](int, std::int64_t item) {
                 for (std::int64_t r = item * kRecordsPerItem;
                      r < std::min(whole, (item + 1) * kRecordsPerItem); ++r) {
                   const auto first = static_cast<std::size_t>(first_item[static_cast<std::size_t>(r)]);
                   StartingRecord& record = records_[static_cast<std::size_t>(r)];
                   bool bad = values[first + kStartingWeightField - 1] < 0.0;
                   for (std::size_t f = 0; f < record.size(); ++f) {
                     bad = bad || !good[first + f];
                     record[f] = values[first + f];
                   }
                   refused[static_cast<std::size_t>(r)] = bad ? 1 : 0;
                 }
               });
  records_read_ = static_cast<int>(std::find(refused.get(), refused.get() + whole, 1) - refused.get());
  last_line_.resize(static_cast<std::size_t>(records_read_));
}

std::span<const StartingRecord> StartingPopBatchReader::take_whole_records() {
  const int first = std::min(served_, records_read_);
  served_ = std::max(served_, records_read_);
  return {records_.get() + first, static_cast<std::size_t>(records_read_ - first)};
}

StartingRecordRead StartingPopBatchReader::read(StartingRecord& record) {
  if (!serial_ && served_ < records_read_) {
    record = records_[static_cast<std::size_t>(served_++)];
    return StartingRecordRead::kRecord;
  }
  if (!serial_) {
    // The record the fast reading refused: the reader in turn reads the file
    // again up to it, and its read is the answer.
    serial_in_.str(text_);
    serial_.emplace(serial_in_);
    StartingRecord skipped{};
    for (int r = 0; r < served_; ++r) serial_->read(skipped);
  }
  ++served_;
  return serial_->read(record);
}

std::int64_t StartingPopBatchReader::line_number() const {
  if (serial_) return serial_->line_number();
  return served_ > 0 ? last_line_[static_cast<std::size_t>(served_ - 1)] : 0;
}

const std::string& StartingPopBatchReader::token() const {
  return serial_ ? serial_->token() : no_token_;
}

std::string StartingPopBatchReader::location() const {
  if (serial_) return serial_->location();
  return "record " + std::to_string(record_number()) + ", field " + std::to_string(field()) +
         " (line " + std::to_string(line_number()) + ")";
}

std::string StartingPopReader::location() const {
  return "record " + std::to_string(record_number_) + ", field " + std::to_string(field_) + " (line " +
         std::to_string(line_number_) + ")";
}

void stop_at_refused_starting_record(const StartingPopBatchReader& reader, StartingRecordRead status,
                                     const std::string& file, int row, int record_count) {
  switch (status) {
    case StartingRecordRead::kEndOfFile:
      fatal_stop({"Insufficient data reading cross-sectional population stats",
                  file + " ends after line " + std::to_string(reader.line_number()) + ", before field " +
                      std::to_string(reader.field()) + " of record " + std::to_string(row) + "; " +
                      std::to_string(record_count) + " records of " +
                      std::to_string(kStartingRecordLength) + " numbers are to be read"});
    case StartingRecordRead::kBadNumber:
      fatal_stop({"Error in reading cross-sectional population stats - check code",
                  file + ", " + reader.location() + ": expected a number, found \"" +
                      printable(reader.token()) + "\""});
    case StartingRecordRead::kNegativeWeight:
      fatal_stop({file + ", " + reader.location() + ": the weight " + reader.token() + " is below 0;",
                  "a record's weight is the number of people it stands for"});
    case StartingRecordRead::kRecord:
      break;
  }
  internal_error("record " + std::to_string(row) + " of " + file +
                 " was read whole after the reading had refused it");
}

std::ifstream open_starting_pop_file(const std::filesystem::path& path,
                                     const std::string& quoted_name) {
  std::ifstream in;
  if (const int error = open_input_file(in, path); error != 0)
    fatal_stop({"unable to find file that describes starting population",
                "characteristics in root directory",
                "the file " + quoted_name + " cannot be opened: " +
                    std::error_code(error, std::generic_category()).message()});
  return in;
}
