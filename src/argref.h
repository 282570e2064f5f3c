// Argument vectors shared by reference, and texts that refer to them
// (argref.cpp).
//
// `$@` of a macro and `shift` of such a reference do not copy the arguments
// as quoted text: they refer to a shared vector of argument texts, and the
// text stands for what the quoted arguments would have read. A text that
// holds references (a quoted string read across one, an argument or an
// expansion built from such strings) carries markers: a NUL byte followed by
// the text_ref pointer. Texts without references never hold a NUL, so
// builtins only ever see plain texts: token_text flattens on demand.
#pragma once

#include <cstddef>
#include <cstdint>

#include "obstack.h"
#include "qz.h"

// The arguments of a call, shared: ptrs[0] is the name slot, ptrs[1..size)
// the argument texts, never a builtin and never with markers. The vector
// owns the elements [0, own); with a BASE, the rest are the elements of
// that vector from BASE_FROM to its end, which it holds.
struct arg_vector {
  int refs;
  int size;
  token_data **ptrs;
  token_data *elems;
  arg_vector *base;
  int own, base_from;
  size_t capacity; // bytes of the block the vector lives in
  // For the quotes (bal_lq, bal_rq): the last argument that does not read
  // back as itself between them (0 when none), valid when bal_known.
  bool bal_known;
  char bal_lq, bal_rq;
  int last_unbalanced;
};

// Arguments [start, end) of VEC, each between LQ and RQ, separated by commas.
struct text_ref {
  int refs;
  union {
    arg_vector *vec;
    text_ref *next_spare; // once released
  };
  int start, end;
  char lq, rq;
};

// The references a text, a call or an expansion holds; released together.
// A plain record: what it points to stays reachable until the very end,
// also when a fatal error ends the run.
struct ref_list {
  text_ref **data;
  size_t size, cap;
  bool empty() const { return size == 0; }
  void push_back(text_ref *ref);
};

constexpr size_t ref_mark_size = 1 + sizeof(text_ref *);

// A shared copy of ARGV[1..ARGC); null when an argument is not text. When
// TAIL is not null, ARGV[TAIL_AT..ARGC) are the arguments TAIL refers to:
// those are shared rather than copied when they end its vector.
arg_vector *argvec_new(int argc, token_data **argv,
                       const text_ref *tail = nullptr, int tail_at = 0);
void argvec_release(arg_vector *vec);
// The last argument of VEC that does not read back as itself between the
// one-byte quotes LQ and RQ, 0 when none: found again and kept, or known
// from the last question.
int argvec_find_unbalanced(arg_vector *vec, char lq, char rq);
inline int argvec_unbalanced(arg_vector *vec, char lq, char rq) {
  if (vec->bal_known && vec->bal_lq == lq && vec->bal_rq == rq)
    return vec->last_unbalanced;
  return argvec_find_unbalanced(vec, lq, rq);
}
// True when arguments FROM to the end of VEC read back as themselves when
// each is put between LQ and RQ.
inline bool argvec_balanced(arg_vector *vec, int from, char lq, char rq) {
  return from > argvec_unbalanced(vec, lq, rq);
}

// A new reference (count 1) to arguments [START, END) of VEC.
text_ref *text_ref_new(arg_vector *vec, int start, int end, char lq, char rq);
inline void text_ref_acquire(text_ref *ref) {
  ref->refs++;
}
void text_ref_release(text_ref *ref);
void ref_list_release_all(ref_list *list);
inline void ref_list_release(ref_list *list) {
  if (!list->empty())
    ref_list_release_all(list);
}

// The reference of the marker at P (a NUL byte).
text_ref *ref_mark_at(const char *p);
// Appends a marker for REF; LIST takes over the caller's count.
void append_ref_mark(struct obstack *obs, text_ref *ref, ref_list *list);
// Appends LEN bytes of TEXT, markers included; LIST acquires each one.
void append_with_refs(struct obstack *obs, const char *text, size_t len,
                      ref_list *list);
// LIST acquires each marker of the LEN bytes of TEXT, which were appended.
void acquire_ref_marks(const char *text, size_t len, ref_list *list);
// Appends the text that REF stands for.
void append_ref_text(struct obstack *obs, const text_ref *ref);
// Appends LEN bytes of TEXT with every marker replaced by its text.
void append_flat(struct obstack *obs, const char *text, size_t len);
// The same as a NUL-terminated text in the arena of flattened texts.
char *flat_copy(const char *text, size_t len);

// The references the expansion being built holds (the open string push).
extern ref_list expansion_refs;
// Appends the text of the argument TD to the expansion being built, OBS,
// references and all.
inline void append_arg(struct obstack *obs, const token_data *td) {
  if (td->refs)
    append_with_refs(obs, td->u.u_t.text, td->u.u_t.len, &expansion_refs);
  else
    obstack_grow(obs, td->u.u_t.text, td->u.u_t.len);
}

// Flattened texts live in an arena used in stack order: a call frees back
// to where it started. Most calls flatten nothing: while the arena is empty
// a call marks it by null, which frees everything again.
extern bool flat_dirty; // something was flattened since it was last empty
void *flat_mark_dirty();
void flat_release_to(void *mark);
inline void *flat_mark() {
  return flat_dirty ? flat_mark_dirty() : nullptr;
}
inline void flat_release(void *mark) {
  if (mark != nullptr || flat_dirty)
    flat_release_to(mark);
}
