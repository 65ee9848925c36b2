/*
 * Checks and creates folders, and copies a file over another so that the target changes in a
 * single step. The copy first clears temporaries left by processes that have ended, writes the
 * contents to a temporary named after the target and its own process id, and renames that over the
 * target. Until the rename the old target stays untouched. Failures travel as error codes and
 * leave as a WorkbookError naming the path.
 */
#include "file_system.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "comms/comms.h"

namespace fs = std::filesystem;

namespace comms {
namespace {

// Reads errno, so call it straight after the failed call, before another can overwrite it.
std::error_code last_error() { return {errno, std::generic_category()}; }

// The process id of a temporary "<target>.tmp<pid>", or 0 when the name is
// not one of the target's temporaries.
pid_t temporary_owner(std::string_view name, std::string_view target) {
  const std::string_view tag = ".tmp";
  // The name has to be longer than target and tag together, so at least one digit follows:
  // "a.xls.tmp" gives 0 and "a.xls.tmp412" gives 412.
  if (name.size() <= target.size() + tag.size() || name.substr(0, target.size()) != target ||
      name.substr(target.size(), tag.size()) != tag)
    return 0;
  long long pid = 0;
  for (const char c : name.substr(target.size() + tag.size())) {
    if (c < '0' || c > '9' || pid > 1'000'000'000) return 0;
    pid = pid * 10 + (c - '0');
  }
  return static_cast<pid_t>(pid);
}

// Signal 0 delivers nothing and only tests for the process. EPERM means that it exists but belongs
// to another user.
bool process_alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

void remove_stale_temporaries(const fs::path& target) {
  std::error_code ec;
  const std::string name = target.filename().string();
  fs::directory_iterator it(target.parent_path(), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const pid_t owner = temporary_owner(it->path().filename().string(), name);
    // A living owner may still be writing its temporary, so that one stays.
    if (owner > 0 && owner != ::getpid() && !process_alive(owner)) {
      // A separate code, so that a failed removal does not end the scan through ec.
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Gives up the descriptor first, so the destructor cannot close it a second time. The result
  // matters because a write error may surface only here.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// Copies all of `in` to `out`; the error of the first failed read or write.
std::error_code copy_contents(int in, int out) {
  char buffer[1 << 16];
  while (true) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return last_error();
    if (got == 0) return {};
    // A write may take only part: of 65536 bytes with 40000 taken, the next round sends the other
    // 25536.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return last_error();
      done += put;
    }
  }
}

}  // namespace

void file_system_error(const std::string& what, const fs::path& path, const std::error_code& ec) {
  throw WorkbookError({what + " \"" + path.string() + "\"", "the system reports: " + ec.message()});
}

bool folder_exists(const fs::path& dir) {
  std::error_code ec;
  const fs::file_status status = fs::status(dir, ec);
  // Tested before ec, because status() may set ec for a missing path too, and missing is an answer
  // here.
  if (status.type() == fs::file_type::not_found) return false;
  if (ec) file_system_error("unable to read the folder", dir, ec);
  return fs::is_directory(status);
}

void make_folder(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) file_system_error("unable to create the folder", dir, ec);
  if (!folder_exists(dir))
    file_system_error("unable to create the folder", dir,
                      std::make_error_code(std::errc::not_a_directory));
}

void copy_file_replacing(const fs::path& source, const fs::path& target) {
  remove_stale_temporaries(target);
  fs::path temporary = target;
  temporary += ".tmp" + std::to_string(::getpid());
  std::error_code ec;
  // A leftover under this process's own id would make the O_EXCL open below fail.
  fs::remove(temporary, ec);  // a link of that name goes, not what it points to
  if (ec) file_system_error("unable to save the job settings to", target, ec);

  Descriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) file_system_error("unable to read", source, last_error());
  Descriptor out(
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (out.get() < 0) file_system_error("unable to save the job settings to", target, last_error());
  ec = copy_contents(in.get(), out.get());
  // Closed before the rename, so a late write error leaves the old target in place.
  if (!ec && !out.close()) ec = last_error();
  // rename() replaces a link at the target itself, never what it points to.
  if (!ec && ::rename(temporary.c_str(), target.c_str()) != 0) ec = last_error();
  if (ec) {
    ::unlink(temporary.c_str());
    file_system_error("unable to save the job settings to", target, ec);
  }
}

}  // namespace comms
