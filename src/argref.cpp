// Argument vectors shared by reference and texts that refer to them.

#include "argref.h"

#include <cstdlib>
#include <cstring>

#include "obstack.h"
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

// The block of the vector released last, or of a larger one: the vectors
// of a loop's rounds shrink, so the next one mostly fits in it.
arg_vector *spare_vector;

} // namespace

arg_vector *argvec_new(int argc, token_data **argv, const text_ref *tail,
                       int tail_at) {
  // A loop that passes its list on shifted makes a vector per round: the
  // part that ends an existing vector is shared, so that a round does not
  // copy and check the whole list again.
  arg_vector *base = nullptr;
  int own = argc;
  int base_from = 0;
  if (tail != nullptr && tail->end == tail->vec->size) {
    arg_vector *from = tail->vec;
    if (from->base == nullptr) {
      base = from;
      own = tail_at;
      base_from = tail->start;
    } else {
      // Of a shared vector only the part of the base is shared again:
      // vectors never hold one another in chains.
      base = from->base;
      int copied = tail->start < from->own ? from->own - tail->start : 0;
      own = tail_at + copied;
      base_from = from->base_from + (tail->start + copied - from->own);
    }
  }
  size_t bytes = 0;
  for (int i = 1; i < own; i++) {
    if (argv[i]->type != TOKEN_TEXT)
      return nullptr;
    bytes += token_len(argv[i]) + 1;
  }
  // One block: the record, the pointers, the own elements and their texts.
  size_t n = static_cast<size_t>(argc);
  size_t head = sizeof(arg_vector) + n * sizeof(token_data *) +
                static_cast<size_t>(own) * sizeof(token_data);
  size_t need = head + bytes + 1;
  char *block;
  size_t capacity = need;
  if (spare_vector != nullptr && spare_vector->capacity >= need) {
    block = reinterpret_cast<char *>(spare_vector);
    capacity = spare_vector->capacity;
    spare_vector = nullptr;
  } else {
    block = static_cast<char *>(xmalloc(need));
  }
  auto *vec = reinterpret_cast<arg_vector *>(block);
  vec->capacity = capacity;
  vec->refs = 0;
  vec->size = argc;
  vec->ptrs = reinterpret_cast<token_data **>(block + sizeof(arg_vector));
  vec->elems = reinterpret_cast<token_data *>(block + sizeof(arg_vector) +
                                              n * sizeof(token_data *));
  vec->base = base;
  vec->own = own;
  vec->base_from = base_from;
  vec->bal_known = false;
  char *texts = block + head;
  *texts = '\0';
  token_set_text(&vec->elems[0], texts++, 0);
  vec->ptrs[0] = &vec->elems[0];
  for (int i = 1; i < own; i++) {
    size_t len = token_len(argv[i]);
    memcpy(texts, token_text(argv[i]), len);
    texts[len] = '\0';
    token_set_text(&vec->elems[i], texts, len);
    vec->ptrs[i] = &vec->elems[i];
    texts += len + 1;
  }
  if (base != nullptr) {
    base->refs++;
    for (int i = own; i < argc; i++)
      vec->ptrs[i] = &base->elems[base_from + i - own];
  }
  return vec;
}

void argvec_release(arg_vector *vec) {
  if (--vec->refs > 0)
    return;
  if (vec->base != nullptr)
    argvec_release(vec->base);
  if (spare_vector == nullptr || spare_vector->capacity < vec->capacity) {
    free(spare_vector);
    spare_vector = vec;
  } else {
    free(vec);
  }
}

int argvec_find_unbalanced(arg_vector *vec, char lq, char rq) {
  int last = 0;
  for (int i = 1; i < vec->own; i++)
    if (!reads_back(&vec->elems[i], lq, rq))
      last = i;
  if (vec->base != nullptr) {
    int in_base = argvec_unbalanced(vec->base, lq, rq);
    if (in_base >= vec->base_from)
      last = vec->own + (in_base - vec->base_from);
  }
  vec->last_unbalanced = last;
  vec->bal_known = true;
  vec->bal_lq = lq;
  vec->bal_rq = rq;
  return last;
}

namespace {

// Released references, kept for reuse: most live only while an expansion
// is read.
text_ref *spare_refs;

} // namespace

text_ref *text_ref_new(arg_vector *vec, int start, int end, char lq, char rq) {
  text_ref *ref = spare_refs;
  if (ref != nullptr)
    spare_refs = ref->next_spare;
  else
    ref = static_cast<text_ref *>(xmalloc(sizeof(text_ref)));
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
  ref->next_spare = spare_refs;
  spare_refs = ref;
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
  acquire_ref_marks(text, len, list);
}

void acquire_ref_marks(const char *text, size_t len, ref_list *list) {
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

char *token_flatten(token_data *td) {
  td->u.u_t.text = flat_copy(td->u.u_t.text, td->u.u_t.len);
  td->u.u_t.len = strlen(td->u.u_t.text);
  td->refs = false;
  return td->u.u_t.text;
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
