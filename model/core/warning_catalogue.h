#pragma once
// The fixed text of every warning code that the system logs: one to four
// console lines per code. A code without a row has no lines.

#include <span>
#include <string_view>
#include <vector>

std::span<const std::string_view> warning_catalogue_lines(int code);
