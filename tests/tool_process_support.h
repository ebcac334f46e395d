// Runs a command-line tool of the project as a child process: its standard output and error
// kept apart in files, its exit code or the signal that ended it, an environment variable set
// for it, and a stop signal sent while it runs.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct tool_outcome {
  int exit_code = -1;  // -1 when a signal ended it
  int signal = 0;      // the signal that ended it, 0 when it exited
  std::string out, err;
};

struct tool_call {
  std::vector<std::string> arguments;  // the program first
  std::string scratch;                 // directory for the captured streams (ends with '/')
  std::string environment;             // "NAME=value" set for the child, or empty
  bool output_pipe_closed = false;     // standard output a pipe nobody reads (SIGPIPE)
};

inline std::string whole_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Starts the tool; answers its process id (-1 when it could not be started).
inline pid_t start_tool(const tool_call& call) {
  int pipe_ends[2] = {-1, -1};
  if (call.output_pipe_closed && ::pipe(pipe_ends) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The child takes default signal actions and no mask from the test runner.
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int out = call.output_pipe_closed
                        ? pipe_ends[1]
                        : ::open((call.scratch + "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open((call.scratch + "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0) ::_exit(125);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    if (call.output_pipe_closed) {
      // The reading end goes before the tool starts: its first write breaks the pipe.
      ::close(pipe_ends[0]);
      ::close(pipe_ends[1]);
    }
    if (!call.environment.empty()) ::putenv(const_cast<char*>(call.environment.c_str()));
    std::vector<char*> argv;
    for (const auto& a : call.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(126);
  }
  if (call.output_pipe_closed) {
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
  }
  return pid;
}

// Waits for the tool started with `call` and reads what it wrote.
inline tool_outcome finish_tool(pid_t pid, const tool_call& call) {
  tool_outcome outcome;
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return outcome;
  if (WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  if (!call.output_pipe_closed) outcome.out = whole_text(call.scratch + "stdout.txt");
  outcome.err = whole_text(call.scratch + "stderr.txt");
  return outcome;
}

inline tool_outcome run_tool(const tool_call& call) { return finish_tool(start_tool(call), call); }
