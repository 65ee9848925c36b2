/*
 * Builds a file under a temporary name and renames it over the target once it is complete.
 * ReplacementPath keeps the names and does the rename and clean-up; FileReplacement adds the
 * stream, used in the order open, write, commit, with finish in between when the file must be
 * closed earlier. Constructing either one first sweeps the target's folder for files left by dead
 * processes.
 */
#include "core/file_replacement.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>

std::filesystem::path replacement_temporary_name(const std::filesystem::path& target) {
  std::filesystem::path temporary = target;
  temporary += ".tmp" + std::to_string(::getpid());
  return temporary;
}

namespace {

// The process id of "<name>.tmp<pid>", or 0 for any other name.
pid_t temporary_owner(std::string_view name) {
  constexpr std::string_view tag = ".tmp";
  const std::size_t at = name.rfind(tag);
  // Without digits after the tag there is no owner: "a.tmp" gives 0, "a.tmp42" gives 42.
  if (at == std::string_view::npos || at == 0 || at + tag.size() == name.size()) return 0;
  long long pid = 0;
  for (const char c : name.substr(at + tag.size())) {
    if (c < '0' || c > '9' || pid > 1'000'000'000) return 0;
    pid = pid * 10 + (c - '0');
  }
  return static_cast<pid_t>(pid);
}

// Signal 0 delivers nothing and only tests for the process; EPERM means it exists but may not be
// signalled by this user.
bool process_alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

void remove_stale_temporaries(const std::filesystem::path& target) {
  std::error_code ec;
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const pid_t owner = temporary_owner(it->path().filename().string());
    std::error_code kind;
    // symlink_status does not follow links, so a link with a matching name is left alone.
    if (owner > 0 && owner != ::getpid() && !process_alive(owner) &&
        it->symlink_status(kind).type() == std::filesystem::file_type::regular) {
      std::error_code ignored;
      std::filesystem::remove(it->path(), ignored);
    }
  }
}

void report_file_size_limit_as_write_failure() { std::signal(SIGXFSZ, SIG_IGN); }

ReplacementPath::ReplacementPath(std::filesystem::path target)
    : target_(std::move(target)), temporary_(replacement_temporary_name(target_)) {
  remove_stale_temporaries(target_);
}

ReplacementPath::~ReplacementPath() {
  if (!committed_) discard();
}

bool ReplacementPath::commit() {
  std::error_code ec;
  std::filesystem::rename(temporary_, target_, ec);
  if (ec) {
    discard();
    return false;
  }
  committed_ = true;
  return true;
}

void ReplacementPath::discard() {
  std::error_code ignored;
  std::filesystem::remove(temporary_, ignored);
  committed_ = false;
}

FileReplacement::~FileReplacement() {
  if (pending_) discard();
}

bool FileReplacement::open() {
  std::error_code ignored;
  std::filesystem::remove(path_.temporary(), ignored);
  out_.open(path_.temporary(), std::ios::binary | std::ios::trunc);
  pending_ = out_.is_open();
  finished_ = false;
  return pending_;
}

bool FileReplacement::finish() {
  if (!pending_) return false;
  if (finished_) return true;
  // Buffered bytes must reach the system before the state is read, or a full disk could go
  // unnoticed until the close.
  out_.flush();
  const bool written = static_cast<bool>(out_);
  out_.close();
  if (!written || out_.fail()) {
    discard();
    return false;
  }
  finished_ = true;
  return true;
}

bool FileReplacement::commit() {
  if (!finish()) return false;
  // Cleared before the rename because path_.commit() removes the temporary itself on failure; a
  // second commit without a new open returns false.
  pending_ = false;
  finished_ = false;
  return path_.commit();
}

void FileReplacement::discard() {
  if (out_.is_open()) out_.close();
  path_.discard();
  pending_ = false;
  finished_ = false;
}
