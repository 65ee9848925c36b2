#include "jobs/job_loop.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <regex>
#include <sstream>

#include "testing/job_workbook.h"

namespace {

struct Result {
  int status;
  std::string out;
};

Result run_in(const TempRoot& root, const std::string& input = "") {
  std::ostringstream out;
  std::istringstream in(input);
  const int status = run_model(out, in, root.path());
  return {status, out.str()};
}

// Completion lines carry a time that differs from run to run.
std::string without_times(const std::string& text) {
  static const std::regex time(" in +[0-9.E+-]+ (minutes|hours)\\.");
  return std::regex_replace(text, time, " in <time>");
}

// Runs `body` in a child process (for process-wide settings a test must not
// leave behind: the user, the working directory, a write limit) and returns
// its exit status.
int in_child(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The job workbook of `root` with another base-files set name.
void rename_base_files_set(const TempRoot& root, const std::string& name) {
  std::string settings = root.read_file("Job File1/settings.csv");
  settings.replace(settings.find("base_files_set_name,uk"), 22, "base_files_set_name," + name);
  root.write_file("Job File1/settings.csv", settings);
}

}  // namespace

TEST(JobLoop, JobFileNames) {
  for (int n : {1, 9, 10, 99, 100, 998})
    EXPECT_EQ(job_file_name_for(n), "Job File" + std::to_string(n));
}

TEST(JobLoop, OneJobPrintsBannerAndCompletion) {
  TempRoot root;
  JobWorkbook().name("job_name", "first").write(root);
  const Result r = run_in(root);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(without_times(r.out),
            "   \n"
            "TAMBO model for the UK powered by VORK 3.23 (12 June 2020)\n"
            "Number of MPI tasks = 1\n"
            "  \n"
            "Running job first\n"
            "completed full model run of job first in <time>\n"
            "requested simulations complete\n"
            "press enter to exit\n");
  EXPECT_TRUE(std::filesystem::is_directory(root.path() / "simulations/first/grids"));
  EXPECT_TRUE(std::filesystem::is_directory(root.path() / "simulations/first/anals"));
  EXPECT_TRUE(std::filesystem::is_directory(root.path() / "simulations/first/long_file"));
  EXPECT_TRUE(std::filesystem::exists(root.path() / "simulations/first/Job File1/job_table.csv"));
}

TEST(JobLoop, JobsRunInOrderUntilOneIsMissing) {
  TempRoot root;
  JobWorkbook().name("job_name", "one").write(root, "Job File1");
  JobWorkbook().name("job_name", "two").write(root, "Job File2");
  JobWorkbook().name("job_name", "four").write(root, "Job File4");
  const std::string out = without_times(run_in(root).out);
  const auto one = out.find("completed full model run of job one in");
  const auto two = out.find("completed full model run of job two in");
  ASSERT_NE(one, std::string::npos);
  ASSERT_NE(two, std::string::npos);
  EXPECT_LT(one, two);
  EXPECT_EQ(out.find("four"), std::string::npos);
}

TEST(JobLoop, EmptyRootPrintsOnlyClosingLines) {
  TempRoot root;
  const Result r = run_in(root);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "requested simulations complete\npress enter to exit\n");
}

TEST(JobLoop, FatalStopPromptsAndExitsWithOne) {
  TempRoot root;
  JobWorkbook().setting_row("short_run_analysis", "1").write(root);
  const Result r = run_in(root);
  EXPECT_EQ(r.status, 1);
  const std::string tail =
      "model code not updated to accommodate short-run analysis.\n"
      "Please contact TOVEK for support\n"
      "press enter to exit\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

TEST(JobLoop, FileSystemErrorsStopNamingThePathAndTheReason) {
  const std::string long_name(256, 'b');  // as long as a name may be, one more than a folder name
  const struct {
    const char* name;
    std::string set_name;
    bool loop;  // the set's folder is a link to itself
    std::string path, reason;
  } cases[] = {
      {"a base-files set name of 256 characters", long_name, false,
       "base_files/" + long_name + "/MIGRATION PARAMETERS", "File name too long"},
      {"a link loop in place of the set's folder", "loop", true, "base_files/loop/MIGRATION PARAMETERS",
       "Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempRoot root;
    JobWorkbook().write(root);
    rename_base_files_set(root, c.set_name);
    if (c.loop) std::filesystem::create_symlink("loop", root.path() / "base_files/loop");
    const Result r = run_in(root);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.out, "unable to read the folder \"" + (root.path() / c.path).string() +
                                    "\"\nthe system reports: " + c.reason + "\npress enter to exit\n"))
        << r.out;
  }
}

// Root ignores permission bits, so the run drops to an ordinary user first.
TEST(JobLoop, AFolderWithoutReadPermissionStopsNamingIt) {
  TempRoot root;
  JobWorkbook().write(root);
  std::filesystem::permissions(root.path(), std::filesystem::perms::all);
  const auto set = root.path() / "base_files/uk";
  std::filesystem::permissions(set, std::filesystem::perms::none);
  const int status = in_child([&] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 3;
    const Result r = run_in(root);
    return r.status == 1 && contains(r.out, "unable to read the folder \"" + (set / "MIGRATION PARAMETERS").string() +
                                                "\"\nthe system reports: Permission denied\n")
               ? 0
               : 2;
  });
  std::filesystem::permissions(set, std::filesystem::perms::owner_all);
  EXPECT_EQ(status, 0) << "3: the test could not drop to an ordinary user";
}

TEST(JobLoop, ADeletedWorkingDirectoryStops) {
  TempRoot parent;
  const auto gone = parent.path() / "gone";
  std::filesystem::create_directories(gone);
  const int status = in_child([&] {
    if (::chdir(gone.c_str()) != 0) return 3;
    std::filesystem::remove(gone);
    std::ostringstream out;
    std::istringstream in;
    const int result = run_model(out, in);
    return result == 1 && out.str() ==
                              "unable to read the current directory, the root directory of the run\n"
                              "the system reports: No such file or directory\npress enter to exit\n"
               ? 0
               : 2;
  });
  EXPECT_EQ(status, 0);
}

// A disk that fills while the job workbook is copied (a write limit on the
// run makes the copy's writes fail) leaves the copy of the earlier run whole.
TEST(JobLoop, AJobWorkbookCopyThatCannotBeWrittenLeavesTheEarlierOneWhole) {
  TempRoot root;
  JobWorkbook().name("job_name", "first").write(root);
  ASSERT_EQ(run_in(root).status, 0);
  const std::string earlier = root.read_file("simulations/first/Job File1/job_table.csv");
  JobWorkbook().name("job_name", "first").set(column::ModelOptions, 1, 1.5).write(root);
  const auto copy = root.path() / "simulations/first/Job File1/job_table.csv";
  const int status = in_child([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{2000, 2000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const Result r = run_in(root);
    return r.status == 1 && contains(r.out, "unable to save the job settings to \"" + copy.string() +
                                                "\"\nthe system reports: File too large\npress enter to exit\n")
               ? 0
               : 2;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(root.read_file("simulations/first/Job File1/job_table.csv"), earlier);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(copy.parent_path()),
                          std::filesystem::directory_iterator()),
            2)
      << "the two sheets and no temporary";
}

TEST(JobLoop, ALinkPlantedInTheJobWorkbookCopyIsNotFollowed) {
  TempRoot root, outside;
  outside.write_file("victim.csv", "not the model's");
  JobWorkbook().name("job_name", "first").write(root);
  std::filesystem::create_directories(root.path() / "simulations/first/Job File1");
  std::filesystem::create_symlink(outside.path() / "victim.csv",
                                  root.path() / "simulations/first/Job File1/settings.csv");
  EXPECT_EQ(run_in(root).status, 0);
  EXPECT_EQ(outside.read_file("victim.csv"), "not the model's");
  EXPECT_EQ(root.read_file("simulations/first/Job File1/settings.csv"), root.read_file("Job File1/settings.csv"));
}
