/* Stands in for the shell while qz is fuzzed: fuzzed text must never reach a
   real shell. Called as "sh -c COMMAND", it writes COMMAND and a newline to
   standard output, so that esyscmd has text to read back. "exit N" ends with
   status N and "kill N" with signal N, so that sysval's cases are reached.
   "nul TEXT" writes TEXT alone with each backslash-zero pair in it as a NUL
   byte, so that esyscmd reads output holding one. "read N" copies the next
   N bytes of standard input (fewer at its end) to standard output and reads
   no further, as a child sharing qz's standard input does. */
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int write_all(const char *s, size_t len) {
  while (len > 0) {
    ssize_t n = write(STDOUT_FILENO, s, len);
    if (n <= 0)
      return 1;
    s += n;
    len -= (size_t)n;
  }
  return 0;
}

static int write_with_nuls(const char *s) {
  for (const char *p; (p = strstr(s, "\\0")) != NULL; s = p + 2)
    if (write_all(s, (size_t)(p - s)) != 0 || write_all("", 1) != 0)
      return 1;
  return write_all(s, strlen(s));
}

static int copy_input(long left) {
  char buf[256];
  while (left > 0) {
    ssize_t n = read(STDIN_FILENO, buf,
                     left < (long)sizeof buf ? (size_t)left : sizeof buf);
    if (n <= 0)
      return 0;
    if (write_all(buf, (size_t)n) != 0)
      return 1;
    left -= n;
  }
  return 0;
}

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
  if (strncmp(cmd, "nul ", 4) == 0)
    return write_with_nuls(cmd + 4);
  if (strncmp(cmd, "read ", 5) == 0)
    return copy_input(atol(cmd + 5));
  if (write_all(cmd, strlen(cmd)) != 0)
    return 1;
  return write_all("\n", 1);
}
