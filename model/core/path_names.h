#pragma once
// Names that come from a workbook and become part of a path (job and
// simulation names) must stay one plain folder name under the root: "." would
// name the folder itself, "..", a separator or a NUL would leave it.

#include <filesystem>
#include <string>
#include <string_view>

inline bool is_plain_path_name(std::string_view name) {
  return !name.empty() && name != "." && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && name.find("..") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// A path in double quotation marks, as the messages name files.
inline std::string quoted_path(const std::filesystem::path& path) {
  std::string text(1, '"');
  text += path.string();
  text += '"';
  return text;
}
