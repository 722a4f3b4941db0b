// What a program keeps in memory. Allocations are charged to the interpreter's count as they
// are made, and nothing is given back as objects are dropped; when the count passes the bound,
// what the program still holds is counted instead (its objects reachable from the stacks, the
// dictionaries, the graphics states and saves, the resources and the frames being run, and
// every object that may lie on a reference cycle, reachable or not; the fonts opened, clips,
// patterns and the pages not yet handed on) and the count starts again from there. So a long
// document whose pages each fit is never refused for the pages it has already handed on,
// while what a program keeps adds up, page after page, against the same bound.
#include <algorithm>

#include "core/writer/page_writer.hpp"
#include "postscript/internal.hpp"

namespace lq::postscript {

namespace {

// A decoding filter's own state (its tables and buffers), which only the filter knows.
constexpr std::uint64_t kDecoderBytes = 64u << 10;
std::uint64_t string_bytes(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; }

// A page's nodes in their serialised size, which follows what they hold.
std::uint64_t nodes_bytes(std::vector<Node>& nodes) {
  if (nodes.empty()) return 0;
  Page page;
  page.nodes.swap(nodes);
  const std::uint64_t bytes = page_json_size(page) + page.nodes.size() * sizeof(Node);
  page.nodes.swap(nodes);
  return bytes;
}

std::uint64_t page_bytes(const Page& page) {
  std::uint64_t bytes = page_json_size(page) + page.nodes.capacity() * sizeof(Node);
  for (const std::string& warning : page.warnings) bytes += string_bytes(warning) + 64;
  return bytes;
}

}  // namespace

void MemoryWalk::object(const Object& o) {
  total_ += sizeof(Object);
  members_ += 1;
  if (const auto* a = std::get_if<ArrayObj>(&o.v)) return array(a->items.get());
  if (const auto* d = std::get_if<DictObj>(&o.v)) return dict(d->dict.get());
  if (const auto* s = std::get_if<StringObj>(&o.v)) return string(s->text);
  if (const auto* f = std::get_if<FileObj>(&o.v)) return file(f->file.get());
  if (const auto* n = std::get_if<Name>(&o.v)) total_ += string_bytes(n->text);
}

void MemoryWalk::array(const ArrayBody* a) {
  if (a == nullptr || a->walk_mark == mark_) return;
  a->walk_mark = mark_;
  arrays_.push_back(a);
}

void MemoryWalk::dict(const DictBody* d) {
  if (d == nullptr || d->walk_mark == mark_) return;
  d->walk_mark = mark_;
  dicts_.push_back(d);
}

void MemoryWalk::file(const FileBody* f) {
  if (f == nullptr || f->walk_mark == mark_) return;
  f->walk_mark = mark_;
  files_.push_back(f);
}

// A string shared by several objects is counted a share at each, so it adds up to its size
// once all its holders are counted.
void MemoryWalk::string(const StringRef& s) {
  if (!s) return;
  const auto holders = static_cast<std::uint64_t>(std::max<long>(1, s.use_count()));
  total_ += (s->capacity() + sizeof(std::string) + kSharedBodyBytes) / holders;
}

void MemoryWalk::entries(const DictEntries& e) {
  total_ += e.bucket_count() * sizeof(void*);
  for (const auto& [key, value] : e) {
    total_ += dict_entry_bytes(key.size()) - sizeof(Object);
    object(value);
  }
}

void MemoryWalk::state(const GraphicsState& gs) {
  total_ += sizeof(GraphicsState) + string_bytes(gs.path) + gs.dash.capacity() * sizeof(double) +
            gs.components.capacity() * sizeof(double) + gs.clip_saves.capacity() * sizeof(std::int64_t);
  dict(gs.font.get());
  dict(gs.pattern.get());
  if (gs.space.lookup) total_ += gs.space.lookup->capacity();
  if (gs.space.array) object(*gs.space.array);
}

// Expands the bodies found until none is left: each adds its members, which may add bodies.
void MemoryWalk::finish() {
  while (!arrays_.empty() || !dicts_.empty() || !files_.empty()) {
    if (!arrays_.empty()) {
      const ArrayBody* a = arrays_.back();
      arrays_.pop_back();
      total_ += sizeof(ArrayBody) + kSharedBodyBytes + (a->capacity() - a->size()) * sizeof(Object);
      if (a->shares) total_ += sizeof(*a->shares) + a->shares->capacity() * sizeof(ArrayShare);
      for (const Object& item : *a) object(item);
    } else if (!dicts_.empty()) {
      const DictBody* d = dicts_.back();
      dicts_.pop_back();
      total_ += sizeof(DictBody) + kSharedBodyBytes;
      entries(d->entries);
    } else {
      const FileBody* f = files_.back();
      files_.pop_back();
      total_ += sizeof(FileBody) + kSharedBodyBytes + string_bytes(f->pending) + string_bytes(f->name);
      if (f->decoder) total_ += kDecoderBytes;
      if (f->text) string(f->text->text);
      array(f->procedure.get());
      file(f->source.get());
    }
  }
}

std::uint64_t MemoryWalk::next_mark() {
  static thread_local std::uint64_t last = 0;
  return ++last;
}

std::uint64_t kept_memory(Interpreter& in) {
  MemoryWalk walk;
  for (const Object& o : in.operands) walk.object(o);
  for (const DictRef& d : in.dicts) walk.dict(d.get());
  for (const DictRef& d : {in.systemdict, in.userdict, in.statusdict}) walk.dict(d.get());
  walk.state(in.gs);
  for (const GraphicsState& gs : in.gstack) walk.state(gs);
  for (const Interpreter::SaveSnapshot& save : in.saves) {
    walk.entries(save.userdict);
    walk.state(save.gs);
  }
  for (const auto& [key, value] : in.resources) {
    walk.bytes(dict_entry_bytes(key.size()));
    walk.object(value);
  }
  walk.array(in.scheduled.get());
  for (const OpenCell& cell : in.open_cells) walk.dict(cell.dict.get());
  for (const Type3Show& show : in.type3_shows) {
    walk.dict(show.font.get());
    walk.bytes(sizeof(Type3Show) + show.codes.capacity() * sizeof(std::uint32_t) + string_bytes(show.text) +
               show.displaced.capacity() * 16);
    for (const std::string& name : show.names) walk.bytes(sizeof(std::string) + string_bytes(name));
  }
  // Every object that may lie on a cycle, whether the program can still reach it or not.
  for (const auto& [at, weak] : in.stored_into_arrays) {
    walk.bytes(64);
    if (const ArrayRef a = weak.lock()) walk.array(a.get());
  }
  for (const auto& [at, weak] : in.stored_into_dicts) {
    walk.bytes(64);
    if (const DictRef d = weak.lock()) walk.dict(d.get());
  }
  if (in.walk_frames) in.walk_frames(walk);
  walk.finish();
  for (const ClipDef& clip : in.clips) walk.bytes(sizeof(ClipDef) + string_bytes(clip.d));
  for (const auto& [key, clip] : in.clip_lookup) walk.bytes(2 * key.size() + 64);
  for (const auto& [clip, id] : in.page_clips) walk.bytes(string_bytes(id) + 64);
  for (StoredPattern& pattern : in.patterns) walk.bytes(sizeof(StoredPattern) + nodes_bytes(pattern.nodes));
  for (const std::string& warning : in.warnings) walk.bytes(string_bytes(warning) + 64);
  walk.bytes(page_bytes(in.current_page));
  for (const Page& page : in.finished_pages) walk.bytes(page_bytes(page));
  walk.bytes(font_program_memory(in));
  // The outline data remembered for strings shown again, with its table's nodes.
  walk.bytes(in.outline_data_bytes + in.outline_data_seen.size() * 96);
  // Each member counted costs an operation: a program that keeps nearly the bound and
  // allocates on pays for every count, and ends at its operation budget.
  in.operations += walk.members();
  return walk.total();
}

ConvertError operations_exceeded(const Interpreter& in) {
  return ConvertError::limit("PostScript exceeds " + std::to_string(in.max_operations) + " operations");
}

Status charge_memory(Interpreter& in, std::uint64_t bytes) {
  in.memory = in.memory > UINT64_MAX - bytes ? UINT64_MAX : in.memory + bytes;
  if (in.memory <= kMaxMemoryBytes) return ok_status();
  // Over the bound: what the program dropped since the last count is given back.
  const std::uint64_t kept = kept_memory(in);
  in.memory = kept > UINT64_MAX - bytes ? UINT64_MAX : kept + bytes;
  if (in.memory > kMaxMemoryBytes) {
    return ConvertError::limit("PostScript program exceeds " + std::to_string(kMaxMemoryBytes) + " bytes of memory");
  }
  if (in.operations > in.max_operations) {
    return operations_exceeded(in);
  }
  return ok_status();
}

}  // namespace lq::postscript
