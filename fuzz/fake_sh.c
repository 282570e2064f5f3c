/* Stands in for the shell while qz is fuzzed: fuzzed text must never reach a
   real shell. Called as "sh -c COMMAND", it writes COMMAND and a newline to
   standard output, so that esyscmd has text to read back. "exit N" ends with
   status N and "kill N" with signal N, so that sysval's cases are reached. */
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv) {
  const char *cmd = argc > 2 ? argv[2] : "";
  if (strncmp(cmd, "exit ", 5) == 0)
    return atoi(cmd + 5) & 255;
  if (strncmp(cmd, "kill ", 5) == 0) {
    int sig = atoi(cmd + 5);
    if (sig == SIGTERM || sig == SIGINT || sig == SIGHUP || sig == SIGKILL ||
        sig == SIGUSR1)
      raise(sig);
    return 0;
  }
  size_t len = strlen(cmd);
  while (len > 0) {
    ssize_t n = write(STDOUT_FILENO, cmd, len);
    if (n <= 0)
      return 1;
    cmd += n;
    len -= (size_t)n;
  }
  return write(STDOUT_FILENO, "\n", 1) == 1 ? 0 : 1;
}
