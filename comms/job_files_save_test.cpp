/*
 * Runs the job workbook copy and the folder checks against real files in temporary roots. The
 * helper save calls JOBFILESSAVE with fixed arguments, and refusal turns a thrown WorkbookError
 * into its lines, so that tests can compare messages and then look at what is on disk. Two tests
 * fork: one to confine a write limit to a child, the other to obtain the process id of a finished
 * run.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "comms/comms.h"
#include "file_system.h"
#include "testing/temp_root.h"

namespace fs = std::filesystem;

namespace {

// An empty result means that f returned normally. An exception of another type passes through and
// fails the test.
std::vector<std::string> refusal(const std::function<void()>& f) {
  try {
    f();
  } catch (const comms::WorkbookError& error) {
    return error.lines();
  }
  return {};
}

// The workbook is "Job File1" in every call, so its copy lands in simulations/<job_name>/Job
// File1. With grids_from_reference at 0, the empty reference name is not checked.
void save(const TempRoot& root, const std::string& job_name = "job") {
  fs::path grids, job;
  comms::JOBFILESSAVE(0, 0, "", grids, job, root.path(), {}, "Job File1", job_name);
}

const std::string kTable(5000, '7');  // a sheet larger than the write limit below

}  // namespace

TEST(JobWorkbookCopy, APlantedLinkAtACopiedSheetIsReplacedNotFollowed) {
  TempRoot root, outside;
  root.write_file("Job File1/job_table.csv", "new table");
  root.write_file("Job File1/settings.csv", "new settings");
  outside.write_file("target.csv", "outside the root");
  fs::create_directories(root.path() / "simulations/job/Job File1");
  // A copy that wrote through this link would change target.csv in the other root, which is what
  // the first expectation below would catch.
  fs::create_symlink(outside.path() / "target.csv",
                     root.path() / "simulations/job/Job File1/job_table.csv");
  save(root);
  EXPECT_EQ(outside.read_file("target.csv"), "outside the root");
  EXPECT_FALSE(fs::is_symlink(root.path() / "simulations/job/Job File1/job_table.csv"));
  EXPECT_EQ(root.read_file("simulations/job/Job File1/job_table.csv"), "new table");
  EXPECT_EQ(root.read_file("simulations/job/Job File1/settings.csv"), "new settings");
}

TEST(JobWorkbookCopy, ALinkInPlaceOfTheCopyFolderIsRefused) {
  TempRoot root, outside;
  root.write_file("Job File1/job_table.csv", "table");
  fs::create_directories(root.path() / "simulations/job");
  // Here the copy's folder is itself the link, so sheets written into it would land in the other
  // root. That root must still be empty afterwards.
  fs::create_symlink(outside.path(), root.path() / "simulations/job/Job File1");
  const auto lines = refusal([&] { save(root); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "unable to save the job settings to \"" +
                          (root.path() / "simulations/job/Job File1").string() + "\"");
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

// A disk that fills while the copy is written (a write limit on the process
// makes every write past it fail): the earlier copy stays whole, and no
// temporary is left.
TEST(JobWorkbookCopy, AFailedWriteLeavesTheEarlierCopyWhole) {
  TempRoot root;
  root.write_file("Job File1/job_table.csv", "first");
  save(root);
  root.write_file("Job File1/job_table.csv", kTable);
  const pid_t child = ::fork();
  // The limit also lowers the hard limit, which an ordinary process cannot raise again, so it is
  // set in a child. SIGXFSZ would by default end that child; ignored, it lets the write fail with
  // an error that the library can report.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const auto lines = refusal([&] { save(root); });
    // A failed expectation in the child would not reach the parent's test result, so the child
    // checks the message itself and reports through its exit status.
    const bool named =
        lines.size() == 2 &&
        lines[0] == "unable to save the job settings to \"" +
                        (root.path() / "simulations/job/Job File1/job_table.csv").string() + "\"" &&
        lines[1] == "the system reports: File too large";
    ::_exit(named ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the refusal names the file and the reason";
  EXPECT_EQ(root.read_file("simulations/job/Job File1/job_table.csv"), "first");
  // The one entry is job_table.csv; a temporary left behind would make it two.
  EXPECT_EQ(std::distance(fs::directory_iterator(root.path() / "simulations/job/Job File1"),
                          fs::directory_iterator()),
            1);
  // The parent never had the limit, so the same save now succeeds and replaces the earlier copy.
  save(root);
  EXPECT_EQ(root.read_file("simulations/job/Job File1/job_table.csv"), kTable);
}

TEST(JobWorkbookCopy, TemporariesOfARunNoLongerAliveAreRemoved) {
  TempRoot root;
  root.write_file("Job File1/job_table.csv", "table");
  // The child exits at once and is waited for, because a process that has ended but has not been
  // waited for still holds its id.
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ::waitpid(dead, nullptr, 0);
  const std::string stale = "simulations/job/Job File1/job_table.csv.tmp" + std::to_string(dead);
  const std::string live = "simulations/job/Job File1/job_table.csv.tmp1";  // pid 1 is always alive
  // The ending "12x" is not a process id, so this file does not count as a temporary and must be
  // kept.
  const std::string other = "simulations/job/Job File1/job_table.csv.tmp12x";
  for (const auto& name : {stale, live, other}) root.write_file(name, "left over");
  save(root);
  EXPECT_FALSE(fs::exists(root.path() / stale));
  EXPECT_TRUE(fs::exists(root.path() / live));
  EXPECT_TRUE(fs::exists(root.path() / other));
}

TEST(WorkbookFileSystem, ErrorsNameThePathAndTheSystemsReason) {
  TempRoot root;
  const fs::path too_long = root.path() / "base_files" / std::string(256, 'b');
  fs::create_directories(root.path() / "base_files");
  // The link points to its own name, so resolving "loop/x" never reaches a folder.
  fs::create_symlink("loop", root.path() / "loop");
  root.write_file("plain", "a file");
  const struct {
    const char* name;
    fs::path path;
    const char* reason;  // nullptr: no error, simply no folder
  } cases[] = {
      {"a name of 256 characters", too_long, "File name too long"},
      {"a link loop", root.path() / "loop" / "x", "Too many levels of symbolic links"},
      {"a path through a file", root.path() / "plain" / "x", nullptr},
      {"nothing there", root.path() / "missing", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as true so that the false expected below can only come from folder_exists having
    // returned it.
    bool exists = true;
    const auto lines = refusal([&] { exists = comms::folder_exists(c.path); });
    if (!c.reason) {
      EXPECT_TRUE(lines.empty());
      EXPECT_FALSE(exists);
      continue;
    }
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "unable to read the folder \"" + c.path.string() + "\"");
    EXPECT_EQ(lines[1], std::string("the system reports: ") + c.reason);
  }
  // 256 characters is within the library's own name limit, so the refusal comes from making the
  // folder and carries the system's reason.
  const auto lines = refusal([&] { save(root, std::string(256, 'j')); });
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("unable to create the folder \"")) << lines[0];
  EXPECT_EQ(lines[1], "the system reports: File name too long");
}
