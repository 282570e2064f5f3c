// The printf-like engine of the format builtin.  Each conversion is checked
// against what it may be combined with, rebuilt in a canonical form and
// handed to the formatting facility; numbers are never formatted here.

#include "format.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "diag.h"
#include "fuzz_charge.h"
#include "output.h"
#include "qz.h"
#include "xalloc.h"

namespace {

// Flag bits seen in one conversion directive.
enum {
  THOUSANDS = 1, // '
  PLUS = 2,      // +
  MINUS = 4,     // -
  SPACE = 8,     // ' '
  ZERO = 16,     // 0
  ALT = 32,      // #
  DONE = 64      // end of the flags
};

enum format_datatype { CHAR, INT, LONG, DOUBLE, STR };

// Conversions still acceptable for the directive being read.
struct conversion_set {
  bool ok[128];

  void reset() {
    for (bool &b : ok)
      b = false;
    allow("csdiouxXaAeEfFgG");
  }
  void allow(const char *convs) {
    for (; *convs; convs++)
      ok[static_cast<unsigned char>(*convs)] = true;
  }
  void remove(const char *convs) {
    for (; *convs; convs++)
      ok[static_cast<unsigned char>(*convs)] = false;
  }
  bool accepts(char c) const {
    unsigned char u = static_cast<unsigned char>(c);
    return u < 128 && ok[u];
  }
};

// The flags in the order they are written back into the directive.
struct flag_spelling {
  int bit;
  char ch;
};
constexpr flag_spelling flag_order[] = {
    {THOUSANDS, '\''}, {PLUS, '+'}, {MINUS, '-'},
    {SPACE, ' '},      {ZERO, '0'}, {ALT, '#'},
};

} // namespace

// Reads a run of decimal digits at *F.  Wraps rather than overflowing; what
// an absurd width then does is up to asprintf.
static int read_count(const char *&f) {
  uint32_t n = 0;
  while (*f >= '0' && *f <= '9')
    n = n * 10 + static_cast<uint32_t>(*f++ - '0');
  return static_cast<int>(n);
}

#ifdef QZ_FUZZING
static size_t field_size(int n) {
  return n < 0 ? static_cast<size_t>(-static_cast<long>(n))
               : static_cast<size_t>(n);
}
#endif

int arg_int(const char *str) {
  if (*str == '\0') {
    qz_error(warning_status, 0, "empty string treated as 0");
    return 0;
  }
  char *endp;
  errno = 0;
  long value = strtol(str, &endp, 10);
  if (*endp != '\0')
    qz_error(warning_status, 0, "non-numeric argument %s", str);
  else if (isspace(static_cast<unsigned char>(*str)))
    qz_error(warning_status, 0, "leading whitespace ignored");
  else if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX)
    qz_error(warning_status, 0, "numeric overflow detected");
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

long arg_long(const char *str) {
  if (*str == '\0') {
    qz_error(warning_status, 0, "empty string treated as 0");
    return 0;
  }
  char *endp;
  errno = 0;
  long value = strtol(str, &endp, 10);
  if (*endp != '\0')
    qz_error(warning_status, 0, "non-numeric argument %s", str);
  else if (isspace(static_cast<unsigned char>(*str)))
    qz_error(warning_status, 0, "leading whitespace ignored");
  else if (errno == ERANGE)
    qz_error(warning_status, 0, "numeric overflow detected");
  return value;
}

double arg_double(const char *str) {
  if (*str == '\0') {
    qz_error(warning_status, 0, "empty string treated as 0");
    return 0.0;
  }
  char *endp;
  errno = 0;
  double value = strtod(str, &endp);
  if (*endp != '\0')
    qz_error(warning_status, 0, "non-numeric argument %s", str);
  else if (isspace(static_cast<unsigned char>(*str)))
    qz_error(warning_status, 0, "leading whitespace ignored");
  else if (errno == ERANGE)
    qz_error(warning_status, 0, "numeric overflow detected");
  return value;
}

void expand_format(struct obstack *obs, int argc, token_data **argv) {
  const char *format = argc > 0 ? token_text(argv[0]) : "";
  const char *f = format;
  int next = 1; // the next value argument

  // Values past the last argument read as 0 or "" without any warning.
  auto next_text = [&]() -> const char * {
    return next < argc ? token_text(argv[next++]) : nullptr;
  };
  auto next_int = [&]() -> int {
    const char *s = next_text();
    return s ? arg_int(s) : 0;
  };
  auto next_long = [&]() -> long {
    const char *s = next_text();
    return s ? arg_long(s) : 0;
  };
  auto next_double = [&]() -> double {
    const char *s = next_text();
    return s ? arg_double(s) : 0.0;
  };

  conversion_set conv;
  for (;;) {
    const char *percent = strchr(f, '%');
    if (percent == nullptr) {
      obstack_add_string(obs, f);
      return;
    }
    obstack_grow(obs, f, percent - f);
    f = percent + 1;

    if (*f == '%') {
      obstack_1grow(obs, '%');
      f++;
      continue;
    }

    conv.reset();
    int flags = 0;
    bool lflag = false;
    do {
      switch (*f) {
      case '\'':
        flags |= THOUSANDS;
        conv.remove("csoxXaAeE");
        break;
      case '+':
        flags |= PLUS;
        conv.remove("csouxX");
        break;
      case ' ':
        flags |= SPACE;
        conv.remove("csouxX");
        break;
      case '0':
        flags |= ZERO;
        conv.remove("cs");
        break;
      case '#':
        flags |= ALT;
        conv.remove("csdiu");
        break;
      case '-':
        flags |= MINUS;
        break;
      default:
        flags |= DONE;
        continue; // the terminating character stays unread
      }
      f++;
    } while (!(flags & DONE));

    // '%', the flags, '*', '.*', up to two length characters, the
    // conversion and the NUL.
    char fstart[14];
    char *p = fstart;
    *p++ = '%';
    for (const flag_spelling &fl : flag_order)
      if (flags & fl.bit)
        *p++ = fl.ch;
    *p++ = '*';

    int width = 0;
    if (*f == '*') {
      f++;
      width = next_int();
    } else {
      width = read_count(f);
    }

    int prec = -1;
    if (*f == '.') {
      conv.remove("c");
      f++;
      if (*f == '*') {
        f++;
        prec = next_int();
      } else {
        prec = read_count(f);
      }
    }

    char length[3] = "";
    if (*f == 'l') {
      lflag = true;
      conv.remove("cs");
      length[0] = *f++;
    } else if (*f == 'h') {
      conv.remove("csaAeEfFgG");
      length[0] = *f++;
      if (*f == 'h')
        length[1] = *f++;
    }

    char c = *f;
    if (!conv.accepts(c)) {
      qz_error(warning_status, 0, "Warning: unrecognized specifier in `%s'",
               format);
      if (c == '\0')
        return;
      f++;
      continue;
    }
    f++;

    format_datatype datatype;
    switch (c) {
    case 'c':
      datatype = CHAR;
      break;
    case 's':
      datatype = STR;
      break;
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      datatype = lflag ? LONG : INT;
      break;
    default:
      datatype = DOUBLE;
      break;
    }

    if (datatype != CHAR) {
      *p++ = '.';
      *p++ = '*';
    }
    for (const char *l = length; *l; l++)
      *p++ = *l;
    *p++ = c;
    *p = '\0';

#ifdef QZ_FUZZING
    // A field that wide is that many bytes to fill and keep: the fuzz
    // harness ends the run first when they would spend its budget.
    qz_fuzz_allocating(field_size(width) + field_size(prec));
#endif

    // Most results are short: formatted into a buffer here, and only a
    // longer one, or a failure, once more by asprintf. Like the text asprintf
    // gives, the result ends at its first NUL (from %c of 0).
    char small[256];
    char *str = nullptr;
    auto print = [&](auto... values) -> int {
      int n = snprintf(small, sizeof small, fstart, width, values...);
      if (n >= 0 && static_cast<size_t>(n) < sizeof small) {
        str = small;
        return n;
      }
      errno = 0;
      return asprintf(&str, fstart, width, values...);
    };
    int result;
    switch (datatype) {
    case CHAR:
      result = print(next_int());
      break;
    case INT:
      result = print(prec, next_int());
      break;
    case LONG:
      result = print(prec, next_long());
      break;
    case DOUBLE:
      result = print(prec, next_double());
      break;
    default: { // STR
      const char *s = next_text();
      result = print(prec, s ? s : "");
      break;
    }
    }

    if (result < 0) {
      if (errno == ENOMEM)
        xalloc_die();
      // The formatting facility counts in int.
      if (errno == EOVERFLOW)
        qz_error(EXIT_FAILURE, 0, "ERROR: formatted text longer than %d bytes",
                 INT_MAX);
      continue; // any other failure drops the directive
    }
    obstack_grow(obs, str, strlen(str));
    if (str != small)
      free(str);
  }
}
