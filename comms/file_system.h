#pragma once
// The workbook library's file-system work. Every error the system reports
// becomes a WorkbookError naming the path and the system's reason, so no
// file-system exception ever leaves the library.

#include <filesystem>
#include <string>
#include <system_error>

namespace comms {

[[noreturn]] void file_system_error(const std::string& what, const std::filesystem::path& path,
                                    const std::error_code& ec);

// True for a folder, false when nothing (or something other than a folder)
// is there; any other error (a name too long, a link loop, no permission)
// throws.
bool folder_exists(const std::filesystem::path& dir);

// Creates `dir` and its parents; throws when it cannot be made a folder.
void make_folder(const std::filesystem::path& dir);

// Copies `source` to `target` through a temporary name in the target's
// folder and a rename, so a failed or interrupted copy leaves an earlier
// target whole. A link at the target is replaced, never followed, and the
// temporary is created afresh (never through a link of that name).
// Temporaries of the target left by a run that is no longer alive are
// removed first.
void copy_file_replacing(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace comms
