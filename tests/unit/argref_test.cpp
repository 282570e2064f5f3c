// Shared argument vectors: a vector made from a call whose last arguments
// came as a reference shares them with the vector they came from, and
// tells the same about its arguments as a copy of them all would.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "argref.h"
#include "qz.h"

namespace {

// Argument records for a call: argv[0] is the name.
struct call_args {
  std::vector<std::string> texts;
  std::vector<token_data> records;
  std::vector<token_data *> argv;
  explicit call_args(std::vector<std::string> args) : texts(std::move(args)) {
    texts.insert(texts.begin(), "name");
    records.resize(texts.size());
    for (size_t i = 0; i < texts.size(); i++) {
      token_set_text(&records[i], texts[i].data(), texts[i].size());
      argv.push_back(&records[i]);
    }
  }
  // Appends the arguments REF refers to, as collection does for a list
  // that ends with a reference; returns where they start.
  int append(const text_ref *ref) {
    int at = static_cast<int>(argv.size());
    for (int i = ref->start; i < ref->end; i++)
      argv.push_back(ref->vec->ptrs[i]);
    return at;
  }
  int argc() const { return static_cast<int>(argv.size()); }
};

std::vector<std::string> texts_of(const arg_vector *vec) {
  std::vector<std::string> out;
  for (int i = 1; i < vec->size; i++)
    out.emplace_back(token_text(vec->ptrs[i]), token_len(vec->ptrs[i]));
  return out;
}

// Whether TEXT between LQ and RQ reads back as itself.
bool reads_back(const std::string &text, char lq, char rq) {
  int level = 1;
  for (char c : text) {
    if (c == rq && --level == 0)
      return false;
    if (c == lq)
      level++;
  }
  return level == 1;
}

// What argvec_balanced must answer for every FROM, by the definition.
void expect_balance(arg_vector *vec, char lq, char rq) {
  std::vector<std::string> texts = texts_of(vec);
  for (int from = 1; from <= vec->size; from++) {
    bool all = true;
    for (size_t i = static_cast<size_t>(from - 1); i < texts.size(); i++)
      all = all && reads_back(texts[i], lq, rq);
    EXPECT_EQ(argvec_balanced(vec, from, lq, rq), all)
        << "from " << from << " quotes " << lq << rq;
  }
}

// A vector of the list, held by a reference to arguments [START, size).
text_ref *list_ref(const std::vector<std::string> &list, int start) {
  call_args call(list);
  arg_vector *vec = argvec_new(call.argc(), call.argv.data());
  return text_ref_new(vec, start, vec->size, '[', ']');
}

TEST(ArgVector, TailOfAFullVectorIsShared) {
  text_ref *ref = list_ref({"a", "b]", "[c", "d"}, 2);
  call_args call({"x", "y"});
  int at = call.append(ref);
  arg_vector *vec = argvec_new(call.argc(), call.argv.data(), ref, at);
  ASSERT_NE(vec, nullptr);
  text_ref *held = text_ref_new(vec, 1, vec->size, '[', ']');
  EXPECT_EQ(texts_of(vec),
            (std::vector<std::string>{"x", "y", "b]", "[c", "d"}));
  EXPECT_EQ(vec->base, ref->vec);
  for (int i = at; i < vec->size; i++)
    EXPECT_EQ(vec->ptrs[i], ref->vec->ptrs[ref->start + i - at]);
  // The vector the tail came from may go: the shared one keeps it.
  text_ref_release(ref);
  EXPECT_EQ(texts_of(vec),
            (std::vector<std::string>{"x", "y", "b]", "[c", "d"}));
  for (auto [lq, rq] : {std::pair{'[', ']'}, {'{', '}'}, {'c', 'b'}})
    expect_balance(vec, lq, rq);
  text_ref_release(held);
}

// A round of a loop passes on the list of the round before, shifted by
// SHIFT, after KEEP new arguments: the vectors share the first one's
// elements, never one another's.
TEST(ArgVector, VectorsOfVectorsShareTheFirst) {
  struct {
    int keep, shift;
  } const rounds[] = {{2, 3}, {1, 1}, {3, 2}, {2, 1}, {0, 2}, {1, 4}};
  std::vector<std::string> list = {"p", "q",  "r]", "s", "[t", "u",
                                   "v", "w]", "x",  "y", "z"};
  text_ref *ref = list_ref(list, 1);
  arg_vector *first = ref->vec;
  std::vector<std::string> expected = list;
  int n = 0;
  for (auto [keep, shift] : rounds) {
    std::vector<std::string> own;
    for (int i = 0; i < keep; i++) {
      std::string name = "n"; // not "n" + ...: a false -Wrestrict of g++ 12
      name += std::to_string(n++);
      own.push_back(name);
    }
    call_args call(own);
    int at = call.append(ref);
    arg_vector *vec = argvec_new(call.argc(), call.argv.data(), ref, at);
    ASSERT_NE(vec, nullptr);
    text_ref *next = text_ref_new(vec, 1 + shift, vec->size, '[', ']');
    text_ref_release(ref);
    expected.insert(expected.begin(), own.begin(), own.end());
    EXPECT_EQ(texts_of(vec), expected);
    EXPECT_EQ(vec->base, first);
    for (auto [lq, rq] : {std::pair{'[', ']'}, {'q', 'r'}, {'x', 'y'}})
      expect_balance(vec, lq, rq);
    expected.erase(expected.begin(), expected.begin() + shift);
    ref = next;
  }
  text_ref_release(ref);
}

TEST(ArgVector, TailNotEndingItsVectorIsCopied) {
  call_args whole({"a", "b", "c"});
  arg_vector *from = argvec_new(whole.argc(), whole.argv.data());
  text_ref *ref = text_ref_new(from, 1, 3, '[', ']');
  call_args call({"x"});
  int at = call.append(ref);
  arg_vector *vec = argvec_new(call.argc(), call.argv.data(), ref, at);
  ASSERT_NE(vec, nullptr);
  text_ref *held = text_ref_new(vec, 1, vec->size, '[', ']');
  EXPECT_EQ(vec->base, nullptr);
  EXPECT_EQ(texts_of(vec), (std::vector<std::string>{"x", "a", "b"}));
  text_ref_release(ref);
  text_ref_release(held);
}

} // namespace
