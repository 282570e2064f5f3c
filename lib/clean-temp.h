// A private temporary directory whose registered files are removed on
// request, at exit (through its user) and when a fatal signal arrives
// (clean-temp.cpp).
#pragma once

#include <cstdio>

struct temp_dir {
  // Absolute name of the directory (owned by the facility).
  const char *dir_name;
  // Report failures to remove files and directories during cleanup.
  bool cleanup_verbose;
};

// Creates a directory named PREFIX and six unique characters inside
// PARENTDIR (or $TMPDIR, /var/tmp, /tmp when PARENTDIR is null) with access
// for the owner only. Returns null after reporting a failure.
temp_dir *create_temp_dir(const char *prefix, const char *parentdir,
                          bool cleanup_verbose);

// Registers the absolute ABSOLUTE_FILE_NAME for removal; call it before the
// file is created, so that a signal arriving meanwhile still removes it.
void register_temp_file(temp_dir *dir, const char *absolute_file_name);
void unregister_temp_file(temp_dir *dir, const char *absolute_file_name);
void register_temp_subdir(temp_dir *dir, const char *absolute_dir_name);
void unregister_temp_subdir(temp_dir *dir, const char *absolute_dir_name);

// Removes the file (a missing file is no error) and unregisters it.
// Returns 0, or -1 after a reported failure.
int cleanup_temp_file(temp_dir *dir, const char *absolute_file_name);
// Removes all registered files, then the subdirectories, then the directory
// itself, and frees DIR. Returns 0, or -1 if any removal failed.
int cleanup_temp_dir(temp_dir *dir);

// Opens FILE_NAME like fopen on a descriptor above 2, with the fatal signals
// blocked until the descriptor is registered for closing at signal time.
// errno is that of the open.
FILE *fopen_temp(const char *file_name, const char *mode);
// Closes a stream opened by fopen_temp; non-zero when a write error was
// pending or the close failed (errno 0 when only the error indicator was
// set).
int close_stream_temp(FILE *fp);
