// Named resources by category: findresource, defineresource, resourcestatus,
// undefineresource and resourceforall, and the category implementation dictionaries they
// run through. Each category has a dictionary (an instance of the category Category) with
// its Category name, InstanceType and the five procedures DefineResource, UndefineResource,
// FindResource, ResourceStatus and ResourceForAll; a resource operator runs the category's
// procedure with that dictionary as the current dictionary. The standard categories'
// procedures are the interpreter's own (one internal operator each, which takes the
// category from the current dictionary), so a program may copy a category's dictionary to
// make one of its own (packaged barcode resources copy Generic's) or call its procedures
// itself (Illustrator's CID prolog runs ResourceStatus inside the dictionary). Fonts are the
// font directory's (findfont, definefont); the instances of the others are kept by
// category and key, and a procedure set nobody defined (CIDInit) is an empty dictionary,
// its operators being the interpreter's own.
#include <algorithm>
#include <string>
#include <vector>

#include "base/text_utf8.hpp"
#include "postscript/internal.hpp"

namespace lq::postscript {

namespace {

constexpr std::size_t kMaxResources = 4096;

// The categories every interpreter has, and Generic, whose implementation programs copy
// to make categories of their own.
constexpr std::string_view kStandardCategories[] = {"Category",
                                                    "Generic",
                                                    "Font",
                                                    "CIDFont",
                                                    "CMap",
                                                    "Encoding",
                                                    "Form",
                                                    "Pattern",
                                                    "ProcSet",
                                                    "ColorSpace",
                                                    "Halftone",
                                                    "ColorRendering",
                                                    "IdiomSet",
                                                    "InkParams",
                                                    "TrapParams",
                                                    "OutputDevice",
                                                    "ControlLanguage",
                                                    "Localization",
                                                    "PDL",
                                                    "HWOptions",
                                                    "FontSet",
                                                    "CIDSystemInfo",
                                                    "ColorSpaceFamily",
                                                    "Emulator",
                                                    "Filter",
                                                    "FunctionType",
                                                    "ImageType",
                                                    "PatternType",
                                                    "ShadingType",
                                                    "FMapType",
                                                    "FontType",
                                                    "HalftoneType",
                                                    "IODevice",
                                                    "ColorRenderingType",
                                                    "CIDInit"};

bool is_standard_category(std::string_view key) {
  return std::find(std::begin(kStandardCategories), std::end(kStandardCategories), key) !=
         std::end(kStandardCategories);
}

// Each procedure of an implementation dictionary, and the internal operator that is its body
// in the standard categories.
struct CategoryProcedure {
  Op op;                 // the resource operator
  std::string_view key;  // its procedure in the dictionary
  Op body;
};
constexpr CategoryProcedure kProcedures[] = {
    {Op::Defineresource, "DefineResource", Op::CategoryDefine},
    {Op::Undefineresource, "UndefineResource", Op::CategoryUndefine},
    {Op::Findresource, "FindResource", Op::CategoryFind},
    {Op::Resourcestatus, "ResourceStatus", Op::CategoryStatus},
    {Op::Resourceforall, "ResourceForAll", Op::CategoryForall},
};

std::string clipped(std::string_view text) { return utf8_lossy(text.substr(0, 64)); }

ConvertError undefined_resource(std::string_view key, std::string_view kind) {
  return ConvertError::invalid("PostScript resource '" + clipped(key) + "' of category '" + clipped(kind) +
                               "' is undefined");
}

// A standard category's implementation dictionary.
DictRef standard_category(std::string_view kind) {
  auto dict = std::make_shared<DictBody>();
  dict->entries["Category"] = Object{Name{std::string(kind), false}};
  dict->entries["InstanceType"] = Object{Name{"dicttype", false}};
  for (const CategoryProcedure& p : kProcedures) {
    auto body = std::make_shared<ArrayBody>();
    body->push_back(Object{OperatorObj{p.body}});
    dict->entries[std::string(p.key)] = Object{ArrayObj{std::move(body), true}};
  }
  return dict;
}

// The implementation dictionary of a category: the one defined in the category Category (a
// standard category's made at its first use and kept there). A category nobody defined is
// read as Generic is, under its own name, and not kept: a program that defines an instance in
// it without defining the category first finds that instance again.
Result<DictRef> find_category(Interpreter& in, std::string_view kind) {
  const auto found = in.resources.find("Category/" + std::string(kind));
  if (found != in.resources.end()) {
    if (const auto* d = std::get_if<DictObj>(&found->second.v)) return d->dict;
  }
  DictRef dict = standard_category(kind);
  LQ_TRY(charge_memory(in, 8 * dict_entry_bytes(16)));
  if (is_standard_category(kind) && in.resources.size() < kMaxResources) {
    in.resources["Category/" + std::string(kind)] = Object{DictObj{dict}};
  }
  return dict;
}

// The category the current dictionary implements, for the internal operators.
std::string current_category(const Interpreter& in) {
  const Object* kind = dict_entry(in.dicts.back(), "Category");
  return kind ? dict_key(*kind) : "Generic";
}

Status store_instance(Interpreter& in, const std::string& id, const Object& instance) {
  if (!in.resources.contains(id) && in.resources.size() >= kMaxResources) {
    return ConvertError::limit("PostScript defines more than " + std::to_string(kMaxResources) + " resources");
  }
  in.resources[id] = instance;
  return ok_status();
}

Status define_instance(Interpreter& in, const std::string& kind) {
  if (kind == "Font") {
    LQ_TRY(run_text_operator(in, Op::Definefont));
    return ok_status();
  }
  LQ_ASSIGN_OR_RETURN(Object instance, pop_any(in, "defineresource"));
  LQ_ASSIGN_OR_RETURN(Object key, pop_any(in, "defineresource"));
  if (kind == "Category") {
    // A category's dictionary is told its name as it is defined.
    const auto* d = std::get_if<DictObj>(&instance.v);
    if (!d) return type_error("defineresource");
    d->dict->entries["Category"] = Object{Name{dict_key(key), false}};
  }
  LQ_TRY(store_instance(in, kind + "/" + dict_key(key), instance));
  return push(in, std::move(instance));
}

Status find_instance(Interpreter& in, const std::string& kind) {
  if (kind == "Font") {
    LQ_TRY(run_text_operator(in, Op::Findfont));
    return ok_status();
  }
  LQ_ASSIGN_OR_RETURN(Object key, pop_any(in, "findresource"));
  const std::string name = dict_key(key);
  const std::string id = kind + "/" + name;
  if (const auto found = in.resources.find(id); found != in.resources.end()) return push(in, found->second);
  if (kind == "Category" && is_standard_category(name)) {
    LQ_ASSIGN_OR_RETURN(DictRef dict, find_category(in, name));
    return push(in, Object{DictObj{std::move(dict)}});
  }
  if (kind != "ProcSet") return undefined_resource(name, kind);
  // A procedure set nobody defined is an empty dictionary, kept, so that StartData knows the
  // CIDInit set it ends.
  const Object set{DictObj{std::make_shared<DictBody>()}};
  if (in.resources.size() < kMaxResources) in.resources[id] = set;
  return push(in, set);
}

Status instance_status(Interpreter& in, const std::string& kind) {
  LQ_ASSIGN_OR_RETURN(Object key, pop_any(in, "resourcestatus"));
  const std::string name = dict_key(key);
  const bool known = in.resources.contains(kind + "/" + name) || (kind == "Category" && is_standard_category(name));
  if (!known) return push(in, Object{false});
  LQ_TRY(push(in, Object{1.0}));
  LQ_TRY(push(in, Object{0.0}));
  return push(in, Object{true});
}

Status undefine_instance(Interpreter& in, const std::string& kind) {
  LQ_ASSIGN_OR_RETURN(Object key, pop_any(in, "undefineresource"));
  in.resources.erase(kind + "/" + dict_key(key));
  return ok_status();
}

// Whether a key matches a resourceforall template: * matches any run of characters, ? any
// one, and \ makes the next character stand for itself. Matched without recursion: a
// mismatch goes back only to the last *, which then takes one character more.
bool template_matches(std::string_view pattern, std::string_view key) {
  std::size_t p = 0, k = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (k < key.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = ++p;
      resume = k;
      continue;
    }
    if (p < pattern.size()) {
      const bool escaped = pattern[p] == '\\' && p + 1 < pattern.size();
      const char want = escaped ? pattern[p + 1] : pattern[p];
      if ((!escaped && want == '?') || want == key[k]) {
        p += escaped ? 2 : 1;
        ++k;
        continue;
      }
    }
    if (star == std::string_view::npos) return false;
    p = star;
    k = ++resume;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The keys of a category's instances, in order.
std::vector<std::string> instance_keys(const Interpreter& in, const std::string& kind) {
  std::vector<std::string> keys;
  const std::string prefix = kind + "/";
  for (const auto& [id, value] : in.resources) {
    if (id.starts_with(prefix) && !id.starts_with(prefix + "\x01")) keys.push_back(id.substr(prefix.size()));
  }
  if (kind == "Category") {
    for (std::string_view standard : kStandardCategories) keys.emplace_back(standard);
  }
  if (kind == "Font") {
    if (const Object* dir = dict_entry(in.systemdict, "FontDirectory")) {
      if (const auto* d = std::get_if<DictObj>(&dir->v)) {
        for (const auto& [key, value] : d->dict->entries) keys.push_back(key);
      }
    }
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

// resourceforall: template proc scratch. Each matching key is copied into the scratch string
// and the procedure called with that part of it, as a forall over the keys (so exit ends it).
Status for_all_instances(Interpreter& in, const std::string& kind) {
  LQ_ASSIGN_OR_RETURN(Object scratch, pop_any(in, "resourceforall"));
  LQ_ASSIGN_OR_RETURN(Object proc, pop_any(in, "resourceforall"));
  LQ_ASSIGN_OR_RETURN(Object pattern, pop_any(in, "resourceforall"));
  const auto* s = std::get_if<StringObj>(&scratch.v);
  const auto* p = std::get_if<ArrayObj>(&proc.v);
  const auto* t = std::get_if<StringObj>(&pattern.v);
  if (!s || !p || !t) return type_error("resourceforall");
  auto names = std::make_shared<ArrayBody>();
  std::uint64_t bytes = 0;
  for (std::string& key : instance_keys(in, kind)) {
    if (!template_matches(t->view(), key)) continue;
    bytes += sizeof(Object) + key.size();
    names->push_back(Object{Name{std::move(key), false}});
  }
  // Each call: the key's text into the scratch string, then the procedure.
  auto call = std::make_shared<ArrayBody>();
  call->push_back(scratch);
  call->push_back(Object{OperatorObj{Op::Cvs}});
  call->push_back(proc);
  call->push_back(Object{OperatorObj{Op::Exec}});
  LQ_TRY(set_depth_from_members(*call));
  auto body = std::make_shared<ArrayBody>();
  body->push_back(Object{ArrayObj{std::move(names), false}});
  body->push_back(Object{ArrayObj{std::move(call), true}});
  body->push_back(Object{OperatorObj{Op::Forall}});
  LQ_TRY(set_depth_from_members(*body));
  LQ_TRY(charge_memory(in, bytes + 8 * sizeof(Object)));
  in.scheduled = std::move(body);
  return ok_status();
}

// A category's own operation on the operands below the category.
Status run_instance_operation(Interpreter& in, Op body, const std::string& kind) {
  switch (body) {
    case Op::CategoryDefine: return define_instance(in, kind);
    case Op::CategoryUndefine: return undefine_instance(in, kind);
    case Op::CategoryFind: return find_instance(in, kind);
    case Op::CategoryStatus: return instance_status(in, kind);
    default: return for_all_instances(in, kind);
  }
}

// Whether a procedure is the standard one of that operation.
bool is_standard_procedure(const Object* proc, Op body) {
  const auto* a = proc ? std::get_if<ArrayObj>(&proc->v) : nullptr;
  if (!a || a->items->size() != 1) return false;
  const auto* op = std::get_if<OperatorObj>(&(*a->items)[0].v);
  return op && op->op == body;
}

}  // namespace

Status run_resource_operator(Interpreter& in, Op op) {
  const auto* procedure = std::find_if(std::begin(kProcedures), std::end(kProcedures),
                                       [op](const CategoryProcedure& p) { return p.op == op || p.body == op; });
  if (procedure == std::end(kProcedures)) return type_error(operator_name(op));
  if (op == procedure->body) return run_instance_operation(in, op, current_category(in));
  const std::string_view name = operator_name(op);
  LQ_ASSIGN_OR_RETURN(Object category, pop_any(in, name));
  const std::string kind = dict_key(category);
  LQ_ASSIGN_OR_RETURN(DictRef dict, find_category(in, kind));
  const Object* proc = dict_entry(dict, procedure->key);
  if (!proc) return undefined_resource(procedure->key, kind);
  // The standard procedures run at once; a program's own runs in its dictionary.
  if (is_standard_procedure(proc, procedure->body)) return run_instance_operation(in, procedure->body, kind);
  auto body = std::make_shared<ArrayBody>();
  body->push_back(Object{DictObj{dict}});
  body->push_back(Object{OperatorObj{Op::Begin}});
  body->push_back(*proc);
  // A procedure is pushed by the body and run by exec; an operator or a name runs as it is.
  const auto* a = std::get_if<ArrayObj>(&proc->v);
  if (a && a->executable) body->push_back(Object{OperatorObj{Op::Exec}});
  body->push_back(Object{OperatorObj{Op::End}});
  LQ_TRY(set_depth_from_members(*body));
  LQ_TRY(charge_memory(in, 5 * sizeof(Object)));
  in.scheduled = std::move(body);
  return ok_status();
}

}  // namespace lq::postscript
