// The scanner's fast readers against its plain one: every input of a table,
// from every kind of source, is read once by the general reader alone
// (read_token_plain) and once through the readers the expansion engine uses
// (next_token, runs, peeks, the take_ readers, the argument reader) in a
// mixed order; both must see the same tokens, with the same texts, types,
// boundaries and lines.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "builtin.h"
#include "c-ctype.h"
#include "diag.h"
#include "input.h"
#include "input_block.h"
#include "qz.h"
#include "read-buffer.h"
#include "scanner.h"
#include "symtab.h"

namespace {

const char *const defined[] = {"foo", "bar", "x", "define_me",
                               "a_rather_long_macro_name_past_eight"};

struct scan_case {
  const char *name;
  const char *lq, *rq; // null: the defaults
  const char *bc, *ec; // null: the defaults; "" with "": no comments
  std::string text;
};

std::string long_prose() {
  std::string s;
  for (int i = 0; i < 12; i++)
    s += "plain words go on and on, (with some) punctuation; ";
  return s + "\nfoo\n" + std::string(200, '-') + "x\n";
}

// Strings of every length up to past two blocks, each followed by a comma
// or a parenthesis, deep nesting in long strings, and strings followed by
// an open parenthesis or a blank.
std::string nested_quotes() {
  std::string s = "f(";
  for (size_t len = 0; len < 40; len++)
    s += "[" + std::string(len, len % 3 == 0 ? 'x' : '\n') + "]" +
         (len % 2 == 0 ? "," : ")");
  for (size_t depth : {1, 15, 16, 17, 40, 130})
    s += std::string(depth, '[') + "a b" + std::string(depth, ']') + ", ";
  // A nested string at every place of the first blocks.
  for (size_t at = 0; at < 40; at += 3)
    s += "[" + std::string(at, 'w') + "[n]" + std::string(40 - at, 'v') + "],";
  // Only the end of an argument is read with the string.
  return s + "[[x]" + std::string(50, ']') + ") [g](x) [y] , [z]\n";
}

const std::vector<scan_case> &cases() {
  static const std::vector<scan_case> table = {
      {"words, macros and punctuation", nullptr, nullptr, nullptr, nullptr,
       "foo bar, (baz) qux\nline two foo(x)\n\tbar_1 x_ y9 x\n"},
      {"one-byte quotes, nested", nullptr, nullptr, nullptr, nullptr,
       "a `quoted' b ``nested' x' `' end `foo(x)' `\n`line'\n'\n"},
      {"multi-byte quotes", "[[", "]]", nullptr, nullptr,
       "x [[a [[b]] c]] y [x [ [[q]]] z\n[[\n]]\n"},
      {"quotes of different lengths", "<", ">>", nullptr, nullptr,
       "<a <b>> c>> <d> e>> f > g\n"},
      {"word-character quotes", "Q", "E", nullptr, nullptr,
       "a Qhello worldE b QQxEE Q E\n"},
      {"quote bytes that are delimiters", "(", ")", nullptr, nullptr,
       "f(a, (b), c) g((x)) ,\n"},
      {"comment delimiter equal to the left quote", nullptr, nullptr, "`",
       nullptr, "a `b' c\nd `e\nf 'g'\n"},
      {"comment and quote of several bytes alike", "[[", "]]", "[[", "\n",
       "a [[b]] c\nd [x\n"},
      {"multi-byte comments", nullptr, nullptr, "/*", "*/",
       "a /* c\n d */ e /x * /* `q' */ `/* not */' f\n"},
      {"empty quotes", "", "", nullptr, nullptr,
       "no `quotes' here, # but comments\nfoo\n"},
      {"empty comments", nullptr, nullptr, "", "",
       "no # comments `here # ' foo\n"},
      {"long runs", nullptr, nullptr, nullptr, nullptr, long_prose()},
      {"arguments", nullptr, nullptr, nullptr, nullptr,
       "f(a, (b, c), `d,e', foo(x),  \n  y)\n(,)\n"},
      {"words at the edges", nullptr, nullptr, nullptr, nullptr,
       "foo\nfoobar\nbarfoo\n_x\nx\n"},
      {"NUL bytes", nullptr, nullptr, nullptr, nullptr,
       std::string("a\0b `q\0x' c\0\n#\0z\nfoo\0bar\n", 25)},
      // Quoted strings scanned a block at a time: ends in every position of
      // a block, nesting past what one block's sums reach, quotes followed
      // at once by the argument's end.
      {"quoted strings across blocks", "[", "]", nullptr, nullptr,
       nested_quotes()},
      {"quote bytes above 127", "\xab", "\xbb", nullptr, nullptr,
       "f(\xab\xabx\xbb y\xbb, \xab\xbb)\xab"
       "end of a string over sixteen \xab\xab"
       "bytes\xbb\xbb\xbb,\n"},
      {"one byte as both quotes", "|", "|", nullptr, nullptr,
       "f(|a|,|b c d e f g h i j k l m n o p|)|||x|,\n|\n|)\n"},
  };
  return table;
}

enum source_kind {
  FROM_STRING, // one string block
  FROM_PIECES, // string blocks cut at several places, a word across them
  FROM_FILE,   // a file, read through a buffer of a few bytes
  FROM_STDIN,  // standard input, read through a buffer of a few bytes
  FROM_STRING_OVER_FILE, // the first bytes in a string block above a file
};
const char *const source_names[] = {"string", "pieces", "file", "stdin",
                                    "string over file"};

struct token_seen {
  token_type type;
  std::string text;
  int64_t line;       // the line the token began on
  int64_t line_after; // current_line after it
};

bool names_macro(const std::string &w) {
  symbol *sym = lookup_symbol(w.c_str(), SYMBOL_LOOKUP);
  return sym != nullptr && sym->data.type != TOKEN_VOID;
}

struct ScannerTest : ::testing::Test {
  void SetUp() override {
    hash_table_size = 509;
    symtab_init();
    for (const char *name : defined)
      define_user_macro(name, "", SYMBOL_INSERT);
    FILE *fp = tmpfile();
    ASSERT_NE(fp, nullptr);
    file_fd = dup(fileno(fp));
    fclose(fp);
  }
  void TearDown() override {
    for (const char *name : defined)
      lookup_symbol(name, SYMBOL_DELETE);
    free(symtab);
    symtab = nullptr;
    close(file_fd);
    file_buffer_size = 64 * 1024;
  }

  // Writes TEXT to the test's file; returns a stream reading it.
  FILE *file_of(const std::string &text) {
    EXPECT_EQ(ftruncate(file_fd, 0), 0);
    EXPECT_EQ(pwrite(file_fd, text.data(), text.size(), 0),
              static_cast<ssize_t>(text.size()));
    // The streams share the descriptor's offset.
    EXPECT_EQ(lseek(file_fd, 0, SEEK_SET), 0);
    FILE *fp = fdopen(dup(file_fd), "r");
    EXPECT_NE(fp, nullptr);
    return fp;
  }

  static void push_text(const std::string &text) {
    struct obstack *obs = push_string_init();
    obstack_grow(obs, text.data(), text.size());
    push_string_finish(false);
  }

  // Starts the input of C from SOURCE, the delimiters set.
  void start(const scan_case &c, source_kind source, size_t buffer) {
    input_init();
    scanner_init();
    if (c.lq != nullptr)
      set_quotes(c.lq, c.rq);
    if (c.bc != nullptr)
      set_comment(*c.bc != '\0' ? c.bc : nullptr, c.ec);
    file_buffer_size = buffer;
    const std::string &t = c.text;
    switch (source) {
    case FROM_STRING:
      push_text(t);
      break;
    case FROM_PIECES:
      // Pushed last first: the top block is read first.
      for (size_t cut : {t.size() * 3 / 4, t.size() / 2, t.size() / 4, 3ul})
        if (cut < t.size()) {
          push_text(t.substr(cut));
          pieces_left = t.substr(0, cut);
          break;
        }
      push_text(pieces_left.substr(pieces_left.size() / 2));
      push_text(pieces_left.substr(0, pieces_left.size() / 2));
      break;
    case FROM_FILE:
      push_file(file_of(t), "in.qz", true);
      break;
    case FROM_STDIN: {
      FILE *fp = file_of(t);
      saved_stdin = dup(STDIN_FILENO);
      dup2(fileno(fp), STDIN_FILENO);
      fclose(fp);
      read_buffer_init(&stdin_buffer, STDIN_FILENO, buffer);
      push_file(stdin, "stdin", false);
      break;
    }
    case FROM_STRING_OVER_FILE:
      push_file(file_of(t.substr(t.size() / 3)), "in.qz", true);
      push_text(t.substr(0, t.size() / 3));
      break;
    }
  }

  void finish(source_kind source) {
    EXPECT_FALSE(pop_wrapup());
    if (source == FROM_STDIN) {
      read_buffer_free(&stdin_buffer);
      read_buffer_init(&stdin_buffer, STDIN_FILENO, 64 * 1024);
      clearerr(stdin);
      dup2(saved_stdin, STDIN_FILENO);
      close(saved_stdin);
    }
  }

  // The reference: the general reader alone.
  std::vector<token_seen> plain_tokens() {
    std::vector<token_seen> seen;
    token_data td;
    int64_t line;
    for (;;) {
      token_type t = read_token_plain(&td, &line);
      if (t == TOKEN_EOF)
        return seen;
      seen.push_back(
          {t, std::string(td.u.u_t.text, td.u.u_t.len), line, current_line});
    }
  }

  int file_fd = -1;
  int saved_stdin = -1;
  std::string pieces_left;
};

// Reads the input through the engine's readers, in an order picked by SEED,
// and checks each result against REF from position K on.
struct fast_reader {
  const std::vector<token_seen> &ref;
  bool one_string; // the input is a single string block
  size_t k = 0;
  uint32_t state;
  // How often a fast path did its work: runs of several tokens, delimiters
  // and parentheses taken in place.
  int long_runs = 0, taken = 0;

  static bool is_space_token(const token_seen &r) {
    return r.type == TOKEN_SIMPLE && r.text.size() == 1 &&
           c_isspace(static_cast<unsigned char>(r.text[0]));
  }

  uint32_t pick(uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  }

  bool at_end() const { return k == ref.size(); }

  void expect_token(token_type t, const token_data &td, const int64_t *line) {
    ASSERT_LT(k, ref.size()) << "a token past the end";
    const token_seen &r = ref[k];
    EXPECT_EQ(t, r.type) << "token " << k;
    EXPECT_EQ(std::string(td.u.u_t.text, td.u.u_t.len), r.text)
        << "token " << k;
    if (line != nullptr) {
      EXPECT_EQ(*line, r.line) << "token " << k;
    }
    EXPECT_EQ(current_line, r.line_after) << "token " << k;
    k++;
  }

  // A run must be whole tokens of the reference that the loop would copy
  // unchanged: no macro's name, no comment or quoted string, and in an
  // argument no parenthesis or comma.
  void expect_run(const token_data &td, int64_t line, bool argument) {
    std::string run(td.u.u_t.text, td.u.u_t.len);
    ASSERT_LT(k, ref.size()) << "a run past the end";
    EXPECT_EQ(line, ref[k].line) << "run at token " << k;
    std::string covered;
    size_t first = k;
    while (covered.size() < run.size() && k < ref.size()) {
      const token_seen &r = ref[k++];
      // Outside an argument, parentheses and commas are copied too.
      bool delimiter = r.type == TOKEN_OPEN || r.type == TOKEN_COMMA ||
                       r.type == TOKEN_CLOSE;
      EXPECT_TRUE(r.type == TOKEN_SIMPLE || (delimiter && !argument) ||
                  (r.type == TOKEN_WORD && !names_macro(r.text)))
          << "token " << k - 1 << " in a run: " << r.text;
      covered += r.text;
    }
    EXPECT_EQ(covered, run) << "run from token " << first;
    long_runs += k - first > 1;
    EXPECT_EQ(current_line, ref[k - 1].line_after) << "run from " << first;
  }

  void step() {
    token_data td;
    int64_t line = -1;
    switch (pick(8)) {
    case 0:
    case 1:
    case 2: {
      bool argument = pick(2) == 1;
      // A NUL read from a file is a token with no text.
      token_type t = next_token_or_run(&td, &line, argument);
      if (t == TOKEN_EOF)
        EXPECT_TRUE(at_end()) << "end at token " << k;
      else if (t == TOKEN_SIMPLE && td.u.u_t.len > 0)
        expect_run(td, line, argument);
      else
        expect_token(t, td, &line);
      break;
    }
    case 3:
      EXPECT_EQ(peek_token(), at_end() ? TOKEN_EOF : ref[k].type)
          << "peek at token " << k;
      break;
    case 4: {
      unsigned types = pick(2) == 0 ? 1u << TOKEN_OPEN
                                    : 1u << TOKEN_COMMA | 1u << TOKEN_CLOSE;
      token_type t = take_delimiter(types);
      if (t != TOKEN_EOF) {
        ASSERT_FALSE(at_end());
        EXPECT_TRUE(types >> t & 1);
        EXPECT_EQ(t, ref[k].type) << "delimiter at token " << k;
        EXPECT_EQ(ref[k].line_after, current_line);
        k++;
        taken++;
      }
      break;
    }
    case 5:
      if (take_open_in_place()) {
        ASSERT_FALSE(at_end());
        EXPECT_EQ(ref[k].type, TOKEN_OPEN) << "open at token " << k;
        k++;
        taken++;
      }
      break;
    case 6: {
      // The white space that starts an argument is dropped where it lies in
      // the top expansion's text: all of it when the input is one string.
      bool space = !at_end() && is_space_token(ref[k]);
      if (space && !one_string)
        break;
      token_type t = next_argument_token(&td);
      token_type delimiter = t == TOKEN_STRING ? argument_end() : TOKEN_EOF;
      while (!at_end() && is_space_token(ref[k]))
        k++;
      if (t == TOKEN_EOF) {
        EXPECT_TRUE(at_end()) << "argument token at the end, token " << k;
        break;
      }
      // A comma or closing parenthesis read with a quoted string must be
      // the token that follows it.
      if (delimiter == TOKEN_EOF) {
        expect_token(t, td, nullptr);
        break;
      }
      EXPECT_EQ(t, TOKEN_STRING) << "token " << k;
      EXPECT_EQ(std::string(td.u.u_t.text, td.u.u_t.len),
                k < ref.size() ? ref[k].text : "")
          << "token " << k;
      k++;
      ASSERT_FALSE(at_end()) << "a delimiter past the end";
      EXPECT_TRUE(delimiter == TOKEN_COMMA || delimiter == TOKEN_CLOSE);
      EXPECT_EQ(delimiter, ref[k].type) << "delimiter at token " << k;
      EXPECT_EQ(current_line, ref[k].line_after) << "token " << k;
      k++;
      taken++;
      break;
    }
    default: {
      token_type t = next_token(&td, &line);
      if (t == TOKEN_EOF)
        EXPECT_TRUE(at_end()) << "end at token " << k;
      else
        expect_token(t, td, &line);
    }
    }
  }
};

TEST_F(ScannerTest, FastReadersSeeWhatNextTokenSees) {
  int long_runs = 0, taken = 0, inputs = 0;
  const source_kind sources[] = {FROM_STRING, FROM_PIECES, FROM_FILE,
                                 FROM_STDIN, FROM_STRING_OVER_FILE};
  for (const scan_case &c : cases())
    for (source_kind source : sources) {
      bool nul = c.text.find('\0') != std::string::npos;
      if (nul && source != FROM_FILE && source != FROM_STDIN)
        continue; // a NUL ends a string block's text
      for (size_t buffer : {1ul, 3ul, 7ul, 64ul * 1024}) {
        if (buffer != 64 * 1024 && source != FROM_FILE &&
            source != FROM_STDIN && source != FROM_STRING_OVER_FILE)
          continue;
        SCOPED_TRACE(std::string(c.name) + ", from " + source_names[source] +
                     ", buffer " + std::to_string(buffer));
        start(c, source, buffer);
        std::vector<token_seen> ref = plain_tokens();
        finish(source);
        ASSERT_FALSE(ref.empty());

        for (uint32_t seed : {1u, 2u, 3u, 4u}) {
          SCOPED_TRACE("order " + std::to_string(seed));
          start(c, source, buffer);
          fast_reader reader{ref, source == FROM_STRING, 0, seed};
          for (int steps = 0; !reader.at_end() && steps < 10000; steps++) {
            reader.step();
            if (HasFatalFailure() || HasFailure())
              break;
          }
          EXPECT_TRUE(reader.at_end()) << "stopped at token " << reader.k;
          long_runs += reader.long_runs;
          taken += reader.taken;
          inputs++;
          // Whatever the order, the input ends where the reference ends.
          token_data td;
          EXPECT_EQ(next_token(&td, nullptr), TOKEN_EOF);
          finish(source);
          if (HasFailure())
            return;
        }
      }
    }
  // Every case, source and order ran: 17 cases from 14 sources and buffer
  // sizes, the case with NUL bytes from 8, each in 4 orders. And the fast
  // paths had work to do.
  EXPECT_EQ(inputs, (17 * 14 + 8) * 4);
  EXPECT_GT(long_runs, 1000);
  EXPECT_GT(taken, 100);
}

// A quoted argument read from two string blocks, the text cut at every
// byte: the argument reader must hand a string that goes on below its block
// to the general reader, and read the rest as it reads it.
TEST_F(ScannerTest, QuotedArgumentsCutAnywhere) {
  const std::string texts[] = {
      "[ab[c]d],x", "[q])", "[" + std::string(40, 'y') + "[z]" + "],[w]",
      "[" + std::string(20, 's') + "[[t]]" + std::string(30, 'u') + "])"};
  for (const std::string &text : texts)
    for (size_t cut = 1; cut < text.size(); cut++) {
      SCOPED_TRACE(text + " cut at " + std::to_string(cut));
      // The top block holds the text up to the cut.
      auto push_cut = [&] {
        input_init();
        scanner_init();
        set_quotes("[", "]");
        push_text(text.substr(cut));
        push_text(text.substr(0, cut));
      };
      push_cut();
      std::vector<token_seen> ref = plain_tokens();
      finish(FROM_STRING);
      ASSERT_GE(ref.size(), 2u);

      push_cut();
      token_data td;
      token_type t = next_argument_token(&td);
      EXPECT_EQ(t, ref[0].type);
      EXPECT_EQ(std::string(td.u.u_t.text, td.u.u_t.len), ref[0].text);
      size_t k = 1;
      if (t == TOKEN_STRING && argument_end() != TOKEN_EOF) {
        EXPECT_EQ(argument_end(), ref[k].type);
        k++;
      }
      for (; (t = next_token(&td, nullptr)) != TOKEN_EOF; k++) {
        ASSERT_LT(k, ref.size());
        EXPECT_EQ(t, ref[k].type) << "token " << k;
        EXPECT_EQ(std::string(td.u.u_t.text, td.u.u_t.len), ref[k].text)
            << "token " << k;
      }
      EXPECT_EQ(k, ref.size());
      finish(FROM_STRING);
    }
}

} // namespace
