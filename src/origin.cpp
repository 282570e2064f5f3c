// Records of definitions' names and places, interned for the run.
#include "origin.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "xalloc.h"

macro_stats *all_stats = nullptr;
const macro_origin **origin_table = nullptr;

namespace {

// Keys hold the name, the place and the line, each ended by a NUL.
std::unordered_map<std::string, macro_origin *> *origins;
std::unordered_map<std::string, macro_stats *> *stats_by_name;
size_t origin_count, origin_room; // in origin_table, whose 0 is unused

macro_stats *intern_stats(const std::string &name) {
  if (stats_by_name == nullptr)
    stats_by_name = new std::unordered_map<std::string, macro_stats *>;
  macro_stats *&s = (*stats_by_name)[name];
  if (s == nullptr) {
    s = static_cast<macro_stats *>(xcalloc(1, sizeof(macro_stats)));
    s->name = xmemdup0(name.data(), name.size());
    s->next = all_stats;
    all_stats = s;
  }
  return s;
}

} // namespace

const macro_origin *intern_origin(const char *name, size_t len, def_site site) {
  if (origins == nullptr)
    origins = new std::unordered_map<std::string, macro_origin *>;
  std::string key(name, len);
  key += '\0';
  if (site.file != nullptr) {
    key += site.file;
    key += '\0';
    key += std::to_string(site.line);
  }
  macro_origin *&o = (*origins)[key];
  if (o == nullptr) {
    o = static_cast<macro_origin *>(xmalloc(sizeof(macro_origin)));
    o->stats = intern_stats(std::string(name, len));
    o->name = o->stats->name;
    o->site.file = site.file != nullptr ? xstrdup(site.file) : nullptr;
    o->site.line = site.line;
    if (++origin_count >= origin_room) {
      origin_room = origin_room == 0 ? 64 : 2 * origin_room;
      origin_table = static_cast<const macro_origin **>(
          xrealloc(origin_table, origin_room * sizeof *origin_table));
    }
    o->id = static_cast<uint32_t>(origin_count);
    origin_table[origin_count] = o;
  }
  return o;
}
