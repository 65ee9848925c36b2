#pragma once
// Runs a statement in a child process that ends at once when the statement
// returns, or earlier when the statement ends it (a kill, a signal, _exit),
// with no clean-up of any kind: what a killed run leaves behind. The child's
// fatal stop, if any, comes back as its lines.

#include <omp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/fatal.h"

template <typename Body>
std::vector<std::string> in_child(Body&& body) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return {"no pipe"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    // The parent's worker threads do not survive the fork: the child's loops
    // run on its one thread.
    omp_set_num_threads(1);
    std::string text;
    try {
      body();
    } catch (const FatalStop& stop) {
      for (const std::string& line : stop.lines()) text += line + "\n";
    }
    if (!text.empty() && ::write(pipe_ends[1], text.data(), text.size()) < 0) ::_exit(3);
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
