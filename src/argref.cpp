// Argument vectors shared by reference and texts that refer to them.

#include "argref.h"

#include <obstack.h>
#include <cstdlib>
#include <cstring>

#include "qz.h"
#include "xalloc.h"

ref_list expansion_refs;
bool flat_dirty;

namespace {

struct obstack flat_stack;
bool flat_ready;
void *flat_base; // the first object, kept

struct obstack *flat_arena() {
  if (!flat_ready) {
    obstack_init(&flat_stack);
    flat_base = obstack_alloc(&flat_stack, 1);
    flat_ready = true;
  }
  return &flat_stack;
}

// True when TEXT, put between the one-byte quotes LQ and RQ and read as a
// quoted string, gives TEXT back: the nesting never closes before its end.
bool reads_back(const token_data *td, char lq, char rq) {
  int level = 1;
  const char *p = td->u.u_t.text;
  const char *end = p + td->u.u_t.len;
  for (; p < end; p++) {
    if (*p == rq) {
      if (--level == 0)
        return false;
    } else if (*p == lq) {
      level++;
    }
  }
  return level == 1;
}

} // namespace

arg_vector *argvec_new(int argc, token_data **argv) {
  size_t bytes = 0;
  for (int i = 1; i < argc; i++) {
    if (argv[i]->type != TOKEN_TEXT)
      return nullptr;
    bytes += token_len(argv[i]) + 1;
  }
  // One block: the record, the pointers, the elements and the texts.
  size_t n = static_cast<size_t>(argc);
  size_t head =
      sizeof(arg_vector) + n * sizeof(token_data *) + n * sizeof(token_data);
  auto *block = static_cast<char *>(xmalloc(head + bytes + 1));
  auto *vec = reinterpret_cast<arg_vector *>(block);
  vec->refs = 0;
  vec->size = argc;
  vec->ptrs = reinterpret_cast<token_data **>(block + sizeof(arg_vector));
  vec->elems = reinterpret_cast<token_data *>(block + sizeof(arg_vector) +
                                              n * sizeof(token_data *));
  vec->bal_known = false;
  char *texts = block + head;
  *texts = '\0';
  token_set_text(&vec->elems[0], texts++, 0);
  vec->ptrs[0] = &vec->elems[0];
  for (int i = 1; i < argc; i++) {
    size_t len = token_len(argv[i]);
    memcpy(texts, token_text(argv[i]), len);
    texts[len] = '\0';
    token_set_text(&vec->elems[i], texts, len);
    vec->ptrs[i] = &vec->elems[i];
    texts += len + 1;
  }
  return vec;
}

void argvec_release(arg_vector *vec) {
  if (--vec->refs == 0)
    free(vec);
}

bool argvec_balanced(arg_vector *vec, int from, char lq, char rq) {
  if (!vec->bal_known || vec->bal_lq != lq || vec->bal_rq != rq) {
    vec->last_unbalanced = 0;
    for (int i = 1; i < vec->size; i++)
      if (!reads_back(&vec->elems[i], lq, rq))
        vec->last_unbalanced = i;
    vec->bal_known = true;
    vec->bal_lq = lq;
    vec->bal_rq = rq;
  }
  return from > vec->last_unbalanced;
}

text_ref *text_ref_new(arg_vector *vec, int start, int end, char lq, char rq) {
  auto *ref = static_cast<text_ref *>(xmalloc(sizeof(text_ref)));
  ref->refs = 1;
  ref->vec = vec;
  vec->refs++;
  ref->start = start;
  ref->end = end;
  ref->lq = lq;
  ref->rq = rq;
  return ref;
}

void text_ref_release(text_ref *ref) {
  if (--ref->refs > 0)
    return;
  argvec_release(ref->vec);
  free(ref);
}

void ref_list::push_back(text_ref *ref) {
  if (size == cap) {
    cap = cap == 0 ? 8 : 2 * cap;
    data = static_cast<text_ref **>(xrealloc(data, cap * sizeof *data));
  }
  data[size++] = ref;
}

void ref_list_release_all(ref_list *list) {
  for (size_t i = 0; i < list->size; i++)
    text_ref_release(list->data[i]);
  list->size = 0;
}

text_ref *ref_mark_at(const char *p) {
  text_ref *ref;
  memcpy(&ref, p + 1, sizeof ref);
  return ref;
}

void append_ref_mark(struct obstack *obs, text_ref *ref, ref_list *list) {
  obstack_1grow(obs, '\0');
  obstack_grow(obs, &ref, sizeof ref);
  list->push_back(ref);
}

void append_with_refs(struct obstack *obs, const char *text, size_t len,
                      ref_list *list) {
  obstack_grow(obs, text, len);
  const char *end = text + len;
  for (const char *p = text;
       (p = static_cast<const char *>(memchr(p, '\0', end - p))) != nullptr;
       p += ref_mark_size) {
    text_ref *ref = ref_mark_at(p);
    text_ref_acquire(ref);
    list->push_back(ref);
  }
}

void append_ref_text(struct obstack *obs, const text_ref *ref) {
  for (int i = ref->start; i < ref->end; i++) {
    if (i > ref->start)
      obstack_1grow(obs, ',');
    obstack_1grow(obs, ref->lq);
    const token_data *td = ref->vec->ptrs[i];
    obstack_grow(obs, td->u.u_t.text, td->u.u_t.len);
    obstack_1grow(obs, ref->rq);
  }
}

void append_flat(struct obstack *obs, const char *text, size_t len) {
  const char *end = text + len;
  for (;;) {
    const char *p = static_cast<const char *>(memchr(text, '\0', end - text));
    if (p == nullptr) {
      obstack_grow(obs, text, end - text);
      return;
    }
    obstack_grow(obs, text, p - text);
    append_ref_text(obs, ref_mark_at(p));
    text = p + ref_mark_size;
  }
}

char *flat_copy(const char *text, size_t len) {
  struct obstack *obs = flat_arena();
  flat_dirty = true;
  append_flat(obs, text, len);
  obstack_1grow(obs, '\0');
  return static_cast<char *>(obstack_finish(obs));
}

char *token_flatten(const token_data *td) {
  auto *t = const_cast<token_data *>(td);
  t->u.u_t.text = flat_copy(t->u.u_t.text, t->u.u_t.len);
  t->u.u_t.len = strlen(t->u.u_t.text);
  t->refs = false;
  return t->u.u_t.text;
}

void *flat_mark_dirty() {
  return obstack_alloc(flat_arena(), 1);
}

void flat_release_to(void *mark) {
  if (mark != nullptr) {
    obstack_free(flat_arena(), mark);
  } else {
    obstack_free(flat_arena(), flat_base);
    flat_base = obstack_alloc(&flat_stack, 1);
    flat_dirty = false;
  }
}
