/*
 * Reports memory in units of 2^30 bytes from one of two sources. The text of /proc/meminfo is
 * parsed first; when it cannot be opened or yields 0, the sysinfo call supplies free memory
 * instead. A result of 0 thus means "unknown" to the caller.
 */
#include "experiments/developer_tests/available_memory.h"

#include <sys/sysinfo.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "core/text.h"

namespace {

constexpr double kBytesPerGigabyte = 1073741824.0;  // 2^30

}  // namespace

double available_memory_gb_from_meminfo(std::string_view meminfo) {
  constexpr std::string_view kKey = "MemAvailable:";
  std::size_t at = 0;
  while (at < meminfo.size()) {
    std::size_t end = meminfo.find('\n', at);
    if (end == std::string_view::npos) end = meminfo.size();
    const std::string_view line = meminfo.substr(at, end - at);
    // Moved past the newline before the key test, so that `continue` goes on to the next line
    // instead of repeating this one.
    at = end + 1;
    if (line.substr(0, kKey.size()) != kKey) continue;
    std::string rest = trim(line.substr(kKey.size()));
    double factor = 1.0;
    // The suffix decides the scale: 2097152 kB is 2097152 x 1024 bytes, or 2.0; a bare number
    // counts as bytes.
    if (rest.size() > 2 && rest.substr(rest.size() - 2) == "kB") {
      factor = 1024.0;
      rest = trim(rest.substr(0, rest.size() - 2));
    }
    double value = 0.0;
    if (!parse_number(rest.data(), rest.data() + rest.size(), value) || !std::isfinite(value) ||
        value < 0.0)
      return 0.0;
    return value * factor / kBytesPerGigabyte;
  }
  return 0.0;
}

void available_memory_gb(double& gigabytes) {
  std::ifstream in("/proc/meminfo");
  if (in) {
    std::ostringstream text;
    text << in.rdbuf();
    gigabytes = available_memory_gb_from_meminfo(text.str());
    if (gigabytes > 0.0) return;
  }
  struct sysinfo info {};
  if (sysinfo(&info) != 0) {
    gigabytes = 0.0;
    return;
  }
  const double unit = info.mem_unit > 0 ? static_cast<double>(info.mem_unit) : 1.0;
  // Free memory leaves out cache the kernel could reclaim, so this fallback usually comes out
  // below MemAvailable.
  gigabytes = static_cast<double>(info.freeram) * unit / kBytesPerGigabyte;
}
