// Output: the single write path with synchronisation lines, the numbered
// diversions held in memory under a shared budget or in temporary files,
// and those files with their two-stream cache.

#include "output.h"

#include <array>
#include <cassert>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <map>

#include <cerrno>
#include <error.h>
#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include "clean-temp.h"
#include "diag.h"
#include "fd-safer.h"
#include "fatal-signal.h"
#include "stdout-guard.h"
#include "program.h"
#include "raw-write.h"
#include "xalloc.h"

int64_t output_current_line;
int current_diversion;

namespace {

// One diversion. The storage depends on the state: a memory buffer (size >
// 0), the stream of its temporary file (size 0, used 1; null while the
// stream is given up), nothing (empty: size 0, used 0), or the free-list
// link while the record waits for reuse.
struct qz_diversion {
  union {
    FILE *file;
    char *buffer;
    qz_diversion *next;
  } u;
  int divnum;
  size_t size;
  size_t used; // bytes in the buffer; 1 for a file diversion
};

constexpr size_t INITIAL_BUFFER_SIZE = 512;
#ifdef QZ_FUZZING
// Fuzz runs are kept short by a budget: let diversions spill early.
constexpr size_t MAXIMUM_BUFFER_SIZE = 16 * 1024;
constexpr size_t MAXIMUM_TOTAL_SIZE = 16 * 1024;
#else
// A diversion that outgrows one buffer of this size lives in its file, so a
// large diversion costs little memory; many small ones, up to the total,
// stay in memory and cost no file each.
constexpr size_t MAXIMUM_BUFFER_SIZE = 512 * 1024;
constexpr size_t MAXIMUM_TOTAL_SIZE = 64 * 1024 * 1024;
#endif
size_t memory_budget = MAXIMUM_TOTAL_SIZE; // of all buffers together
// Files are copied in, and standard output written, in blocks this large.
constexpr size_t INSERT_BUFFER_SIZE = 128 * 1024;
constexpr size_t STDOUT_BUFFER_SIZE = 128 * 1024;

// Map nodes come from the checked allocator, so running out of memory ends
// the run the usual way.
template <typename T> struct xalloc_allocator {
  using value_type = T;
  xalloc_allocator() = default;
  template <typename U> xalloc_allocator(const xalloc_allocator<U> &) {}
  T *allocate(size_t n) { return static_cast<T *>(xnmalloc(n, sizeof(T))); }
  void deallocate(T *p, size_t) { free(p); }
  template <typename U> bool operator==(const xalloc_allocator<U> &) const {
    return true;
  }
};

// The existing diversions numbered 1 and above, by number. Iteration
// survives removal of the element just visited.
using diversion_set =
    std::map<int, qz_diversion *, std::less<int>,
             xalloc_allocator<std::pair<const int, qz_diversion *>>>;

diversion_set *diversion_table;
qz_diversion *free_list;
struct obstack diversion_storage;
size_t total_buffer_size; // sum of the sizes of all memory buffers

qz_diversion div0;

// The write path. Exactly one holds: discarding (all null), stream-backed
// (output_file set), or memory-backed (cursor into the buffer with
// output_unused free bytes, or null and 0 before the first write).
qz_diversion *output_diversion;
FILE *output_file;
char *output_cursor;
size_t output_unused;

// One flag for the whole process, not one per diversion.
bool start_of_output_line = true;

char insert_buffer[INSERT_BUFFER_SIZE];

// Standard output's stdio buffer is this one, so that the stack-overflow
// exit can write out what is still pending with plain write calls.
char stdout_buffer[STDOUT_BUFFER_SIZE];
bool stdout_buffer_given; // stdio uses stdout_buffer

// Diversion files.
temp_dir *output_temp_dir;
char *tmp_name_buffer;
char *tmp_name_number; // where the number goes in tmp_name_buffer

// Two streams kept open for diversions that are not current; owner 0 means
// the slot is empty. tmp_file2_recent tells which slot qz_tmpopen handed out
// last: the other one is replaced first.
FILE *tmp_file1;
int tmp_file1_owner;
FILE *tmp_file2;
int tmp_file2_owner;
bool tmp_file2_recent;

void make_room_for(size_t length);

[[gnu::noinline]] void output_character_helper(int character) {
  make_room_for(1);
  if (output_file != nullptr)
    put_byte(character, output_file);
  else {
    *output_cursor++ = static_cast<char>(character);
    output_unused--;
  }
}

// Writes one byte to the current (not discarded) output.
inline void output_character(int character) {
  if (output_file != nullptr)
    put_byte(character, output_file);
  else if (output_unused == 0)
    output_character_helper(character);
  else {
    *output_cursor++ = static_cast<char>(character);
    output_unused--;
  }
}

inline void output_string(const char *s) {
  while (*s != '\0')
    output_character(static_cast<unsigned char>(*s++));
}

// ---------------------------------------------------------------------------
// Diversion files.

const char *qz_tmpname(int divnum) {
  if (tmp_name_buffer == nullptr) {
    char *name = nullptr;
    int len = asprintf(&name, "%s/qz-%d", output_temp_dir->dir_name, INT_MAX);
    if (len < 0)
      xalloc_die();
    tmp_name_buffer = static_cast<char *>(
        obstack_copy0(&diversion_storage, name, static_cast<size_t>(len)));
    free(name);
    tmp_name_number = strrchr(tmp_name_buffer, '-') + 1;
  }
  assert(divnum > 0);
  snprintf(tmp_name_number, sizeof "2147483647", "%d", divnum);
  return tmp_name_buffer;
}

void cleanup_tmpfile();

FILE *qz_tmpfile(int divnum) {
  if (output_temp_dir == nullptr) {
    output_temp_dir = create_temp_dir("qz-", nullptr, true);
    if (output_temp_dir == nullptr)
      qz_error(1, errno, "cannot create temporary file for diversion");
    atexit(cleanup_tmpfile);
  }
  const char *name = qz_tmpname(divnum);
  // Registered before it exists, so that a signal during creation still
  // removes it.
  register_temp_file(output_temp_dir, name);
  FILE *file = fopen_temp(name, "w+");
  if (file == nullptr) {
    int saved_errno = errno;
    unregister_temp_file(output_temp_dir, name);
    qz_error(1, saved_errno, "cannot create temporary file for diversion");
  }
  if (!set_cloexec(fileno(file)))
    qz_error(warning_status, errno,
             "Warning: cannot protect diversion across forks");
  return file;
}

// Seeking also pushes buffered output of a cached stream into the file.
FILE *qz_tmpopen(int divnum, bool reread) {
  if (tmp_file1_owner == divnum) {
    if (reread && fseeko(tmp_file1, 0, SEEK_SET) != 0)
      qz_error(1, errno, "cannot seek within diversion");
    tmp_file2_recent = false;
    return tmp_file1;
  }
  if (tmp_file2_owner == divnum) {
    if (reread && fseeko(tmp_file2, 0, SEEK_SET) != 0)
      qz_error(1, errno, "cannot seek within diversion");
    tmp_file2_recent = true;
    return tmp_file2;
  }
  const char *name = qz_tmpname(divnum);
  FILE *file = fopen_temp(name, "r+");
  if (file == nullptr)
    qz_error(1, errno, "cannot create temporary file for diversion");
  if (!set_cloexec(fileno(file)))
    qz_error(0, errno, "cannot protect diversion across forks");
  if (!reread && fseeko(file, 0, SEEK_END) != 0)
    qz_error(1, errno, "cannot seek within diversion");
  return file;
}

// Gives up the caller's use of the stream, keeping it open in a cache slot:
// the slot not handed out most recently is replaced. A slot can hold the
// stream the current diversion is writing to (handed out by qz_tmpopen or
// moved by qz_tmprename); that slot is never replaced, as closing it would
// pull the stream from under the write path.
int qz_tmpclose(FILE *file, int divnum) {
  if (tmp_file1_owner == divnum || tmp_file2_owner == divnum)
    return 0;
  int result = 0;
  bool replace_slot1 = tmp_file2_recent;
  if (current_diversion > 0 &&
      (replace_slot1 ? tmp_file1_owner : tmp_file2_owner) == current_diversion)
    replace_slot1 = !replace_slot1;
  if (replace_slot1) {
    if (tmp_file1_owner != 0)
      result = close_stream_temp(tmp_file1);
    tmp_file1 = file;
    tmp_file1_owner = divnum;
  } else {
    if (tmp_file2_owner != 0)
      result = close_stream_temp(tmp_file2);
    tmp_file2 = file;
    tmp_file2_owner = divnum;
  }
  return result;
}

int qz_tmpremove(int divnum) {
  if (tmp_file1_owner == divnum) {
    int result = close_stream_temp(tmp_file1);
    tmp_file1 = nullptr;
    tmp_file1_owner = 0;
    if (result != 0)
      return result;
  } else if (tmp_file2_owner == divnum) {
    int result = close_stream_temp(tmp_file2);
    tmp_file2 = nullptr;
    tmp_file2_owner = 0;
    if (result != 0)
      return result;
  }
  // Without the directory no diversion ever had a file.
  if (output_temp_dir == nullptr)
    return 0;
  return cleanup_temp_file(output_temp_dir, qz_tmpname(divnum));
}

FILE *qz_tmprename(int oldnum, int newnum) {
  char *oldname = xstrdup(qz_tmpname(oldnum));
  const char *newname = qz_tmpname(newnum);
  register_temp_file(output_temp_dir, newname);
  // An open stream follows the file across the rename.
  if (tmp_file1_owner == oldnum)
    tmp_file1_owner = newnum;
  else if (tmp_file2_owner == oldnum)
    tmp_file2_owner = newnum;
  if (rename(oldname, newname) != 0)
    qz_error(1, errno, "cannot create temporary file for diversion");
  unregister_temp_file(output_temp_dir, oldname);
  free(oldname);
  return qz_tmpopen(newnum, false);
}

// At exit without output_exit (a fatal error, qzexit): close the streams of
// the diversions, remove the directory and everything in it.
void cleanup_tmpfile() {
  bool fail = false;
  if (diversion_table != nullptr)
    for (auto &entry : *diversion_table) {
      qz_diversion *diversion = entry.second;
      if (diversion->size == 0 && diversion->u.file != nullptr) {
        if (close_stream_temp(diversion->u.file) != 0) {
          qz_error(0, errno, "cannot clean temporary file for diversion");
          fail = true;
        }
        diversion->u.file = nullptr;
      }
    }
  if (cleanup_temp_dir(output_temp_dir) != 0)
    fail = true;
  output_temp_dir = nullptr;
  if (fail)
    _exit(exit_failure);
}

// ---------------------------------------------------------------------------
// Diversions.

qz_diversion *find_diversion(int divnum) {
  auto it = diversion_table->lower_bound(divnum);
  if (it != diversion_table->end() && it->second->divnum == divnum)
    return it->second;
  return nullptr;
}

void release_record(qz_diversion *diversion) {
  diversion_table->erase(diversion->divnum);
  diversion->u.next = free_list;
  free_list = diversion;
}

void give_up_stream(qz_diversion *diversion, const char *message) {
  FILE *file = diversion->u.file;
  diversion->u.file = nullptr;
  if (qz_tmpclose(file, diversion->divnum) != 0)
    qz_error(0, errno, "%s", message);
}

// Makes room for LENGTH more bytes in the current memory (or empty)
// diversion, or moves a diversion to a file when the budget would be
// exceeded: the one with the most text, counting the pending write for the
// current one, which wins ties.
void make_room_for(size_t length) {
  qz_diversion *current = output_diversion;
  current->used = current->size - output_unused;

  size_t wanted = current->size;
  size_t needed = current->used + length;
  while (wanted < needed)
    wanted = wanted == 0 ? INITIAL_BUFFER_SIZE : 2 * wanted;

  bool too_big = wanted > MAXIMUM_BUFFER_SIZE;
  if (too_big || total_buffer_size - current->size + wanted > memory_budget) {
    // Too big for one buffer, the current diversion holds more text than
    // any other can.
    qz_diversion *selected = current;
    size_t selected_used = needed;
    if (!too_big)
      for (auto &entry : *diversion_table)
        if (entry.second->used > selected_used) {
          selected = entry.second;
          selected_used = entry.second->used;
        }

    char *buffer = selected->size != 0 ? selected->u.buffer : nullptr;
    total_buffer_size -= selected->size;
    selected->size = 0;
    // A failing qz_tmpfile ends the run; the exit-time cleanup must then not
    // take the old buffer for a stream.
    selected->u.file = nullptr;
    selected->u.file = qz_tmpfile(selected->divnum);
    if (selected->used > 0 &&
        fwrite(buffer, selected->used, 1, selected->u.file) != 1)
      qz_error(1, errno, "ERROR: cannot flush diversion to temporary file");
    free(buffer);
    selected->used = 1;

    if (selected == current) {
      output_file = current->u.file;
      output_cursor = nullptr;
      output_unused = 0;
      return;
    }
    give_up_stream(selected, "cannot close temporary file for diversion");
  }

  // A buffer never exceeds MAXIMUM_BUFFER_SIZE here.
  size_t new_size = wanted;
  char *buffer = static_cast<char *>(xmalloc(new_size));
  if (current->size != 0) {
    memcpy(buffer, current->u.buffer, current->used);
    free(current->u.buffer);
  }
  total_buffer_size += new_size - current->size;
  current->u.buffer = buffer;
  current->size = new_size;
  output_cursor = buffer + current->used;
  output_unused = new_size - current->used;
}

// Appends DIVERSION (not the current one) to the current output and deletes
// it; while discarding, its text is just thrown away.
void insert_diversion_helper(qz_diversion *diversion) {
  if (output_diversion != nullptr) {
    qz_diversion *current = output_diversion;
    if (diversion->size != 0) {
      if (current->u.file == nullptr) {
        // The empty current diversion takes over the buffer.
        current->u.buffer = diversion->u.buffer;
        current->size = diversion->size;
        output_cursor = current->u.buffer + diversion->used;
        output_unused = diversion->size - diversion->used;
        diversion->u.buffer = nullptr;
      } else {
        // Memory about to be freed must not limit the destination's growth.
        total_buffer_size -= diversion->size;
        output_text(diversion->u.buffer, diversion->used);
      }
    } else if (diversion->used != 0) {
      if (current->u.file == nullptr) {
        current->u.file = qz_tmprename(diversion->divnum, current->divnum);
        current->used = 1;
        output_file = current->u.file;
        diversion->u.file = nullptr;
        // The file now belongs to the current diversion: keep the release
        // below from closing or removing it.
        diversion->size = 1;
      } else {
        if (diversion->u.file == nullptr)
          diversion->u.file = qz_tmpopen(diversion->divnum, true);
        insert_file(diversion->u.file);
      }
    }
    output_current_line = -1;
  }

  if (diversion->size != 0) {
    if (output_diversion == nullptr)
      total_buffer_size -= diversion->size;
    free(diversion->u.buffer); // null after a move or a rename

    diversion->size = 0;
  } else {
    if (diversion->u.file != nullptr)
      give_up_stream(diversion, "cannot clean temporary file for diversion");
    if (qz_tmpremove(diversion->divnum) != 0)
      qz_error(0, errno, "cannot clean temporary file for diversion");
  }
  diversion->used = 0;
  release_record(diversion);
}

} // namespace

// ---------------------------------------------------------------------------
// Life cycle and the write path.

// A run stopped by an interrupt, a termination or a hang-up hands over what
// it wrote to standard output, as an exit would; other fatal signals lose
// it as they always did.
static void flush_on_signal() {
  int sig = fatal_signal_arriving();
  if (sig == SIGINT || sig == SIGTERM || sig == SIGHUP)
    output_flush_raw();
}

void output_init() {
  static bool flush_registered;
  if (!flush_registered) {
    at_fatal_signal(flush_on_signal);
    flush_registered = true;
  }
  // A terminal gets its output a line at a time, as stdio would do.
  stdout_buffer_given =
      setvbuf(stdout, stdout_buffer, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF,
              sizeof stdout_buffer) == 0;
  diversion_table = new (xmalloc(sizeof(diversion_set))) diversion_set();
  free_list = nullptr;
  total_buffer_size = 0;
  memory_budget = MAXIMUM_TOTAL_SIZE;
  div0.u.file = stdout;
  div0.divnum = 0;
  div0.size = 0;
  div0.used = 0;
  output_diversion = &div0;
  output_file = stdout;
  output_cursor = nullptr;
  output_unused = 0;
  obstack_init(&diversion_storage);
  current_diversion = 0;
  start_of_output_line = true;
  tmp_file2_recent = false;
}

void output_set_memory_budget(size_t bytes) {
  memory_budget = bytes;
}

void output_exit() {
  if (tmp_file1_owner != 0)
    qz_tmpremove(tmp_file1_owner);
  if (tmp_file2_owner != 0)
    qz_tmpremove(tmp_file2_owner);
  // Cleared first: the exit-time cleanup must no longer walk the set.
  diversion_set *table = diversion_table;
  diversion_table = nullptr;
  for (auto &entry : *table)
    if (entry.second->size != 0)
      free(entry.second->u.buffer);
  table->~diversion_set();
  free(table);
  free_list = nullptr;
  tmp_name_buffer = nullptr;
  tmp_name_number = nullptr;
  obstack_free(&diversion_storage, nullptr);
}

void output_text(const char *text, size_t length) {
  if (output_diversion == nullptr || length == 0)
    return;
  if (output_file == nullptr && output_unused < length)
    make_room_for(length);
  if (output_file != nullptr) {
    if (write_block(text, length, output_file) != 1)
      qz_error(1, errno, "ERROR: copying inserted file");
  } else {
    memcpy(output_cursor, text, length);
    output_cursor += length;
    output_unused -= length;
  }
}

void output_unbuffered() {
  setvbuf(stdout, nullptr, _IONBF, 0);
  stdout_buffer_given = false;
}

void output_flush_raw() {
  // Not while stdio may be writing it out: part of it may be out already.
  if (!stdout_buffer_given || stdout_busy != 0)
    return;
  // stdio keeps what is pending at the start of its buffer.
  size_t pending = __fpending(stdout);
  if (pending > sizeof stdout_buffer)
    return;
  write_all(STDOUT_FILENO, stdout_buffer, pending);
}

size_t output_quiet_room() {
  if (output_diversion == nullptr)
    return SIZE_MAX;
  if (output_file == nullptr)
    return static_cast<size_t>(output_unused);
  // A fully buffered stream writes nothing until its buffer is full.
  size_t size = __fbufsize(output_file);
  if (__flbf(output_file) || size <= 1)
    return 0;
  return size - __fpending(output_file);
}

namespace {

// Copies LENGTH bytes; texts of a few bytes, most tokens, without a call.
inline void copy_text(char *to, const char *from, size_t length) {
  switch (length) {
  default:
    memcpy(to, from, length);
    return;
  case 8:
    to[7] = from[7];
    [[fallthrough]];
  case 7:
    to[6] = from[6];
    [[fallthrough]];
  case 6:
    to[5] = from[5];
    [[fallthrough]];
  case 5:
    to[4] = from[4];
    [[fallthrough]];
  case 4:
    to[3] = from[3];
    [[fallthrough]];
  case 3:
    to[2] = from[2];
    [[fallthrough]];
  case 2:
    to[1] = from[1];
    [[fallthrough]];
  case 1:
    to[0] = from[0];
    [[fallthrough]];
  case 0:
    return;
  }
}

// Text that does not fit where the output's buffer stands: a short one goes
// byte by byte, so that the buffer is written out (or grown) by the byte
// that finds it full, a long one in one block.
[[gnu::noinline]] void ship_unbuffered(const char *text, size_t length) {
  if (length > 8) {
    output_text(text, length);
    return;
  }
  for (size_t i = 0; i < length; i++)
    output_character(static_cast<unsigned char>(text[i]));
}

// shipout_to_output with synchronisation lines.
[[gnu::noinline]] void ship_synced(const char *text, size_t length,
                                   int64_t line) {
  // A directive can only start an output line, and only before the first
  // byte of a token's text.
  if (start_of_output_line) {
    start_of_output_line = false;
    output_current_line++;
    if (output_current_line != line) {
      output_string("#line ");
      output_string(ntoa(line, 10));
      if (output_current_line < 1 && current_file != nullptr &&
          current_file[0] != '\0') {
        output_character(' ');
        output_character('"');
        output_string(current_file);
        output_character('"');
      }
      output_character('\n');
    }
    output_current_line = line;
  }
  for (size_t i = 0; i < length; i++) {
    if (start_of_output_line) {
      start_of_output_line = false;
      output_current_line++;
    }
    int c = static_cast<unsigned char>(text[i]);
    output_character(c);
    if (c == '\n')
      start_of_output_line = true;
  }
}

} // namespace

void shipout_to_output(const char *text, size_t length, int64_t line) {
  if (output_diversion == nullptr)
    return;
  if (sync_output) {
    ship_synced(text, length, line);
    return;
  }
  // Straight into a diversion's buffer when the text fits; a stream gets
  // short texts a byte at a time, which keeps line buffering exact.
  if (output_file == nullptr) {
    if (length <= output_unused) {
      copy_text(output_cursor, text, length);
      output_cursor += length;
      output_unused -= length;
      return;
    }
  } else if (length <= 8) {
    for (size_t i = 0; i < length; i++)
      put_byte(static_cast<unsigned char>(text[i]), output_file);
    return;
  }
  ship_unbuffered(text, length);
}

void insert_file(FILE *file) {
  if (output_diversion == nullptr)
    return;
  for (;;) {
    size_t length = fread(insert_buffer, 1, sizeof insert_buffer, file);
    if (ferror(file))
      qz_error(1, errno, "error reading inserted file");
    if (length == 0)
      break;
    output_text(insert_buffer, length);
  }
}

// ---------------------------------------------------------------------------
// Diversion operations.

void make_diversion(int divnum) {
  if (divnum == current_diversion)
    return;

  if (output_diversion != nullptr) {
    qz_diversion *current = output_diversion;
    if (current->size != 0)
      current->used = current->size - output_unused;
    else if (current->used != 0)
      give_up_stream(current, "cannot close temporary file for diversion");
    else if (current->u.file == nullptr)
      // Nothing was ever written: the diversion disappears.
      release_record(current);
    output_diversion = nullptr;
    output_file = nullptr;
    output_cursor = nullptr;
    output_unused = 0;
  }

  current_diversion = divnum;
  if (divnum < 0)
    return;

  qz_diversion *diversion;
  if (divnum == 0)
    diversion = &div0;
  else {
    diversion = find_diversion(divnum);
    if (diversion == nullptr) {
      if (free_list != nullptr) {
        diversion = free_list;
        free_list = diversion->u.next;
      } else
        diversion = static_cast<qz_diversion *>(
            obstack_alloc(&diversion_storage, sizeof(qz_diversion)));
      diversion->size = 0;
      diversion->used = 0;
      diversion->u.file = nullptr;
      diversion->divnum = divnum;
      diversion_table->emplace(divnum, diversion);
    }
  }

  output_diversion = diversion;
  if (diversion->size != 0) {
    output_cursor = diversion->u.buffer + diversion->used;
    output_unused = diversion->size - diversion->used;
  } else {
    if (diversion->u.file == nullptr && diversion->used != 0)
      diversion->u.file = qz_tmpopen(diversion->divnum, false);
    output_file = diversion->u.file;
  }
  output_current_line = -1;
}

void insert_diversion(int divnum) {
  if (divnum <= 0 || divnum == current_diversion)
    return;
  qz_diversion *diversion = find_diversion(divnum);
  if (diversion != nullptr)
    insert_diversion_helper(diversion);
}

void undivert_all() {
  auto it = diversion_table->begin();
  while (it != diversion_table->end()) {
    qz_diversion *diversion = it->second;
    ++it; // the visited record leaves the set
    if (diversion->divnum != current_diversion)
      insert_diversion_helper(diversion);
  }
}

diversion_extent find_diversion_over(uint64_t limit) {
  // Text still in stdio buffers counts: push it into the files first.
  FILE *current = output_diversion == &div0 ? nullptr : output_file;
  for (FILE *file : {current, tmp_file1, tmp_file2})
    if (file != nullptr && fflush(file) != 0)
      qz_error(1, errno, "cannot flush diversion to temporary file");
  for (const auto &[divnum, diversion] : *diversion_table) {
    uint64_t size = diversion->used;
    if (diversion->size != 0 && diversion == output_diversion)
      size = diversion->size - output_unused;
    else if (diversion->size == 0 && diversion->used != 0) {
      struct stat file_stat;
      if (stat(qz_tmpname(divnum), &file_stat) < 0)
        qz_error(1, errno, "cannot stat diversion");
      size = static_cast<uint64_t>(file_stat.st_size);
    }
    if (size > limit)
      return {divnum, size};
  }
  return {0, 0};
}

void freeze_diversions(FILE *file) {
  int saved_number = current_diversion;
  int last_inserted = 0;
  make_diversion(0);
  output_file = file; // everything the helper writes goes to FILE

  auto it = diversion_table->begin();
  while (it != diversion_table->end()) {
    qz_diversion *diversion = it->second;
    ++it;
    if (diversion->size == 0 && diversion->used == 0)
      continue;
    if (diversion->size != 0)
      xfprintf(file, "D%d,%zu\n", diversion->divnum, diversion->used);
    else {
      diversion->u.file = qz_tmpopen(diversion->divnum, true);
      struct stat file_stat;
      if (fstat(fileno(diversion->u.file), &file_stat) < 0)
        qz_error(1, errno, "cannot stat diversion");
      if (file_stat.st_size < 0)
        qz_error(1, 0, "diversion too large");
      xfprintf(file, "D%d,%lu\n", diversion->divnum,
               static_cast<unsigned long>(file_stat.st_size));
    }
    insert_diversion_helper(diversion);
    putc('\n', file);
    last_inserted = diversion->divnum;
  }

  if (saved_number != last_inserted)
    xfprintf(file, "D%d,0\n\n", saved_number);
}

// ---------------------------------------------------------------------------
// Numbers and texts into an obstack.

namespace {

// Writes the digits of VALUE in RADIX, and a '-' when it is negative,
// backwards from END; returns where the text starts.
char *digits_before(char *end, int64_t value, uint64_t radix) {
  static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  bool negative = value < 0;
  uint64_t uvalue = negative ? 0u - static_cast<uint64_t>(value)
                             : static_cast<uint64_t>(value);
  char *s = end;
  do {
    *--s = digits[uvalue % radix];
    uvalue /= radix;
  } while (uvalue > 0);
  if (negative)
    *--s = '-';
  return s;
}

// The two digits of every number below 100, "00" to "99".
constexpr auto digit_pairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; i++) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// digits_before in radix 10, two digits a step.
inline char *decimal_before(char *end, int64_t value) {
  bool negative = value < 0;
  uint64_t uvalue = negative ? 0u - static_cast<uint64_t>(value)
                             : static_cast<uint64_t>(value);
  char *s = end;
  while (uvalue >= 100) {
    s -= 2;
    memcpy(s, &digit_pairs[2 * (uvalue % 100)], 2);
    uvalue /= 100;
  }
  if (uvalue >= 10) {
    s -= 2;
    memcpy(s, &digit_pairs[2 * uvalue], 2);
  } else {
    *--s = static_cast<char>('0' + uvalue);
  }
  if (negative)
    *--s = '-';
  return s;
}

} // namespace

const char *ntoa(int64_t value, int radix) {
  static char buf[256];
  char *end = &buf[sizeof buf - 1];
  *end = '\0';
  if (radix == 10)
    return decimal_before(end, value);
  return digits_before(end, value, static_cast<uint64_t>(radix));
}

void shipout_int(struct obstack *obs, int64_t val) {
  // At most 20 characters, copied as a fixed 20 bytes (two moves rather than
  // a call), of which only the text's own are kept.
  constexpr size_t most = 20;
  char buf[2 * most];
  char *end = buf + most;
  char *s = decimal_before(end, val);
  obstack_make_room(obs, most);
  memcpy(obstack_next_free(obs), s, most);
  obstack_blank_fast(obs, end - s);
}

void xfprintf(FILE *file, const char *format, ...) {
  va_list args;
  va_start(args, format);
  int result = vfprintf(file, format, args);
  va_end(args);
  if (result < 0 && !ferror(file))
    error(exit_failure, errno, "cannot perform formatted output");
}
