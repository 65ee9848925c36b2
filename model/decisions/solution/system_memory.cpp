/*
 * Reads the machine's memory figures as bytes held in doubles. The text of /proc/meminfo is tried
 * first, and sysinfo takes over when the file cannot be opened or does not yield both figures.
 */
#include "decisions/solution/system_memory.h"

#include <sys/sysinfo.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/text.h"

namespace {

// The value in bytes of a "<key>: <number> kB" line.
std::optional<double> meminfo_bytes(std::string_view text, std::string_view key) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    // The colon must follow the key directly, so a longer name that merely starts with the key
    // does not match.
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ':')
      continue;
    std::string rest = trim(line.substr(key.size() + 1));
    double factor = 1.0;
    if (rest.size() > 2 && rest.substr(rest.size() - 2) == "kB") {
      factor = 1024.0;
      rest = trim(rest.substr(0, rest.size() - 2));
    }
    double value = 0.0;
    // The first matching line decides: a malformed, zero or negative number gives an empty result
    // without looking further.
    if (!parse_number(rest.data(), rest.data() + rest.size(), value) || !(value > 0.0)) return {};
    return value * factor;
  }
  return {};
}

}  // namespace

std::optional<SystemMemory> parse_meminfo(std::string_view text) {
  const auto physical = meminfo_bytes(text, "MemTotal");
  const auto commit = meminfo_bytes(text, "CommitLimit");
  if (!physical || !commit) return {};
  return SystemMemory{*physical, *commit};
}

std::optional<SystemMemory> query_system_memory() {
  std::ifstream in("/proc/meminfo");
  if (in) {
    std::ostringstream text;
    text << in.rdbuf();
    if (auto figures = parse_meminfo(text.str())) return figures;
  }
  struct sysinfo info {};
  if (sysinfo(&info) != 0 || info.totalram == 0) return {};
  // sysinfo counts memory in blocks of mem_unit bytes; a unit of 0 is taken as single bytes.
  const double unit = info.mem_unit > 0 ? static_cast<double>(info.mem_unit) : 1.0;
  const double physical = static_cast<double>(info.totalram) * unit;
  return SystemMemory{physical, physical + static_cast<double>(info.totalswap) * unit};
}
