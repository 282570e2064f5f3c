// Body substitution: a user macro's expansion, made from its body's index
// with arguments wherever their texts are kept, against the body read one
// `$` at a time.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "argref.h"
#include "diag.h"
#include "macro.h"
#include "obstack.h"
#include "qz.h"
#include "symtab.h"

namespace {

// What BODY expands to with ARGS (ARGS[0] is the name), read by the rules:
// the digits after a `$` name an argument (only one digit with ONE_DIGIT),
// `#` stands for the count and `*` for the list; any other `$` is text.
std::string by_definition(const std::string &body,
                          const std::vector<std::string> &args,
                          bool one_digit) {
  std::string out;
  for (size_t i = 0; i < body.size(); i++) {
    if (body[i] != '$' || i + 1 == body.size()) {
      out += body[i];
      continue;
    }
    char c = body[i + 1];
    if (c >= '0' && c <= '9') {
      size_t n = 0;
      size_t j = i + 1;
      do
        n = n * 10 + static_cast<size_t>(body[j++] - '0');
      while (!one_digit && j < body.size() && body[j] >= '0' && body[j] <= '9');
      if (n < args.size())
        out += args[n];
      i = j - 1;
    } else if (c == '#') {
      out += std::to_string(args.size() - 1);
      i++;
    } else if (c == '*') {
      for (size_t k = 1; k < args.size(); k++)
        out += (k > 1 ? "," : "") + args[k];
      i++;
    } else {
      out += '$';
    }
  }
  return out;
}

// Where the texts of a call's arguments are kept.
enum arg_storage {
  // As argument collection leaves them: each text, its NUL, padding and
  // its record, in one object of an arena (the record may be read past the
  // text).
  COLLECTED,
  // In records away from their texts.
  SEPARATE,
  // In a shared vector, whose records come before their texts.
  SHARED,
};

struct call {
  struct obstack arena;
  std::vector<std::string> texts;
  std::vector<token_data> records;
  std::vector<token_data *> argv;
  arg_vector *vec = nullptr;

  call(const std::vector<std::string> &args, arg_storage storage)
      : texts(args), records(args.size()) {
    obstack_init(&arena);
    for (size_t i = 0; i < texts.size(); i++) {
      token_set_text(&records[i], texts[i].data(), texts[i].size());
      argv.push_back(&records[i]);
    }
    if (storage == COLLECTED) {
      for (size_t i = 0; i < texts.size(); i++) {
        size_t len = texts[i].size();
        size_t pad = (alignof(token_data) - (len + 1) % alignof(token_data)) %
                     alignof(token_data);
        obstack_grow(&arena, texts[i].data(), len);
        obstack_blank(&arena, 1 + pad + sizeof(token_data));
        char *text = static_cast<char *>(obstack_finish(&arena));
        text[len] = '\0';
        auto *record = reinterpret_cast<token_data *>(text + len + 1 + pad);
        token_set_text(record, text, len);
        argv[i] = record;
      }
    } else if (storage == SHARED) {
      vec = argvec_new(static_cast<int>(argv.size()), argv.data());
      vec->refs = 1;
      for (size_t i = 1; i < texts.size(); i++)
        argv[i] = vec->ptrs[i];
    }
  }
  ~call() {
    if (vec != nullptr)
      argvec_release(vec);
    obstack_free(&arena, nullptr);
  }
  call(const call &) = delete;
  call &operator=(const call &) = delete;
};

// A user macro's entry, with a body of its own on the heap as a definition
// has.
struct user_macro {
  symbol *sym;
  explicit user_macro(const std::string &body) {
    sym = static_cast<symbol *>(calloc(1, sizeof(symbol) + 2));
    sym->name[0] = 'm';
    sym->name_len = 1;
    auto *text = static_cast<char *>(malloc(body.size() + 1));
    memcpy(text, body.c_str(), body.size() + 1);
    token_set_text(&sym->data, text, body.size());
  }
  ~user_macro() {
    free(sym->data.u.u_t.text);
    free(sym);
  }
  user_macro(const user_macro &) = delete;
  user_macro &operator=(const user_macro &) = delete;
};

// The expansion of M with the arguments of C, appended after PREFIX bytes
// already in an arena, so that it may start anywhere in a chunk.
std::string expand(const user_macro &m, call &c, size_t prefix) {
  struct obstack out;
  obstack_init(&out);
  obstack_blank(&out, prefix);
  expand_user_macro(&out, m.sym, static_cast<int>(c.argv.size()),
                    c.argv.data());
  std::string result(static_cast<char *>(obstack_base(&out)) + prefix,
                     obstack_object_size(&out) - prefix);
  obstack_free(&out, nullptr);
  return result;
}

std::string random_text(std::mt19937 &rng, size_t max_len) {
  static const char alphabet[] = "abcxyz ,()`'[]#*\n";
  std::string s(rng() % (max_len + 1), ' ');
  for (char &ch : s)
    ch = alphabet[rng() % (sizeof alphabet - 1)];
  return s;
}

// Pieces of text of every length around the copies' block size, and every
// kind of reference, a missing argument among them.
std::string random_body(std::mt19937 &rng) {
  static const char *const refs[] = {"$0", "$1", "$2", "$3", "$9", "$12",
                                     "$#", "$*", "$",  "$x", "$$1"};
  std::string body;
  for (size_t pieces = rng() % 8; pieces > 0; pieces--) {
    body += random_text(rng, rng() % 4 == 0 ? 80 : 40);
    body += refs[rng() % (sizeof refs / sizeof *refs)];
  }
  if (rng() % 2 == 0)
    body += random_text(rng, 40);
  return body;
}

struct ExpansionTest : ::testing::Test {
  void TearDown() override { no_zyx_extensions = 0; }
};

TEST_F(ExpansionTest, BodiesWithEveryArgumentStorageMatchTheirDefinition) {
  std::mt19937 rng(20270104);
  for (int round = 0; round < 3000; round++) {
    std::string body = random_body(rng);
    std::vector<std::string> args = {"m"};
    for (size_t n = rng() % 14; n > 0; n--)
      args.push_back(random_text(rng, rng() % 4 == 0 ? 90 : 36));
    no_zyx_extensions = round % 5 == 0;
    std::string want = by_definition(body, args, no_zyx_extensions != 0);
    user_macro m(body);
    auto storage = static_cast<arg_storage>(round % 3);
    call c(args, storage);
    // The first call indexes the body, the second reads the index; the
    // prefixes put the expansion's end at every place near a chunk's end.
    size_t prefix = 3900 + rng() % 200;
    EXPECT_EQ(expand(m, c, prefix), want)
        << "body " << body << " storage " << storage;
    EXPECT_EQ(expand(m, c, rng() % 64), want)
        << "body " << body << " storage " << storage;
  }
}

TEST_F(ExpansionTest, ARecordJustAfterItsTextInAnyLayoutIsReadWithinIt) {
  // Each argument in a block of its own that ends with its record, the
  // text at every offset before it: a copy must not read past the block.
  user_macro m("<$1>");
  for (size_t n = 0; n <= 40; n++)
    for (size_t text_at = 0; text_at < 8; text_at++)
      for (size_t record_at = (text_at + n + 7) / 8 * 8;
           record_at <= text_at + n + 16; record_at += 8) {
        auto *block =
            static_cast<char *>(malloc(record_at + sizeof(token_data)));
        std::string text(n, 'q');
        memcpy(block + text_at, text.data(), n);
        auto *record = reinterpret_cast<token_data *>(block + record_at);
        token_set_text(record, block + text_at, n);
        call c({"m"}, SEPARATE);
        c.argv.push_back(record);
        EXPECT_EQ(expand(m, c, 0), "<" + text + ">")
            << n << " bytes at " << text_at << ", record at " << record_at;
        free(block);
      }
}

TEST_F(ExpansionTest, AnArgumentHoldingAReferenceIsHeldByTheExpansion) {
  call list({"name", "a", "b"}, SEPARATE);
  arg_vector *vec =
      argvec_new(static_cast<int>(list.argv.size()), list.argv.data());
  text_ref *ref = text_ref_new(vec, 1, vec->size, '[', ']');
  std::string marked = "<";
  marked += '\0';
  marked.append(reinterpret_cast<const char *>(&ref), sizeof ref);
  marked += ">";
  for (arg_storage storage : {COLLECTED, SEPARATE}) {
    call c({"m", marked}, storage);
    c.argv[1]->refs = true;
    user_macro m("($1|$1)");
    EXPECT_EQ(expand(m, c, 0), "(" + marked + "|" + marked + ")");
    ASSERT_EQ(expansion_refs.size, 2u);
    EXPECT_EQ(expansion_refs.data[0], ref);
    EXPECT_EQ(expansion_refs.data[1], ref);
    EXPECT_EQ(ref->refs, 3);
    ref_list_release(&expansion_refs);
    EXPECT_EQ(ref->refs, 1);
  }
  text_ref_release(ref);
}

} // namespace
