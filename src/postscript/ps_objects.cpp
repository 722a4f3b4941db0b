// The life of the language's composite objects: their nesting depth, and freeing them without
// recursion.
#include <string>
#include <utility>
#include <vector>

#include "postscript/internal.hpp"

namespace lq::postscript {

namespace {

// Members waiting to be freed, and whether a loop on this thread is emptying them. Each
// conversion runs on one thread, so the list is per thread, not per interpreter.
thread_local std::vector<Object> t_pending;
thread_local bool t_draining = false;

void take_members(std::vector<Object>& items) {
  for (Object& item : items)
    if (is_composite(item)) t_pending.push_back(std::move(item));
}

}  // namespace

Object::~Object() {
  bool handed = false;
  if (auto* a = std::get_if<ArrayObj>(&v)) {
    if (a->items && a->items.use_count() == 1) {
      take_members(*a->items);
      handed = true;
    }
  } else if (auto* d = std::get_if<DictObj>(&v)) {
    if (d->dict && d->dict.use_count() == 1) {
      for (auto& [key, value] : d->dict->entries)
        if (is_composite(value)) t_pending.push_back(std::move(value));
      handed = true;
    }
  }
  if (!handed || t_draining) return;
  t_draining = true;
  while (!t_pending.empty()) {
    // Freed at the end of each turn; its own members join the list instead of recursing.
    Object next = std::move(t_pending.back());
    t_pending.pop_back();
  }
  t_draining = false;
  if (t_pending.capacity() > 4096) std::vector<Object>().swap(t_pending);
}

std::uint32_t composite_depth(const Object& object) {
  if (const auto* a = std::get_if<ArrayObj>(&object.v)) return a->items ? a->items->depth : 1;
  if (const auto* d = std::get_if<DictObj>(&object.v)) return d->dict ? d->dict->depth : 1;
  return 0;
}

Status nest_into(std::uint32_t& container_depth, std::uint32_t member_depth) {
  if (member_depth >= kMaxCompositeDepth) {
    return ConvertError::limit("PostScript composite objects nest deeper than " + std::to_string(kMaxCompositeDepth));
  }
  if (member_depth + 1 > container_depth) container_depth = member_depth + 1;
  return ok_status();
}

Status set_depth_from_members(ArrayBody& array) {
  for (const Object& item : array) LQ_TRY(nest_into(array.depth, composite_depth(item)));
  return ok_status();
}

}  // namespace lq::postscript
