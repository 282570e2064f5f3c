// Test helpers: what a piece of code writes to a descriptor, captured.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

// Everything left to read on FD.
inline std::string read_all(int fd) {
  std::string text;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0)
    text.append(buf, static_cast<size_t>(n));
  return text;
}

// Runs FN with descriptor FD redirected to a file; returns what was written.
inline std::string capture_fd(int fd, const std::function<void()> &fn) {
  fflush(stdout);
  fflush(stderr);
  FILE *sink = tmpfile();
  int saved = dup(fd);
  dup2(fileno(sink), fd);
  fn();
  fflush(stdout);
  fflush(stderr);
  dup2(saved, fd);
  close(saved);
  lseek(fileno(sink), 0, SEEK_SET);
  std::string text = read_all(fileno(sink));
  fclose(sink);
  return text;
}

inline std::string capture_stdout(const std::function<void()> &fn) {
  return capture_fd(STDOUT_FILENO, fn);
}

inline std::string capture_stderr(const std::function<void()> &fn) {
  return capture_fd(STDERR_FILENO, fn);
}
