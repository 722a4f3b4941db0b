// Optional content: the groups the document's default configuration hides, and the
// visibility of a group or a membership dictionary at drawing time.
//
// Groups are known only by the reference through which they are reached; a group written
// directly into another object has no id and is never hidden. Nothing here fails: a
// malformed value falls back to "nothing hidden" or "visible".
#include <string>

#include "pdf/internal.hpp"

namespace lq::pdf {

namespace {

// Membership dictionaries do not nest in conforming files, but nothing stops a file from
// listing one inside another, from pointing one back at itself, or from listing the same
// nested one many times (which grows exponentially with the nesting). Both bounds keep one
// visibility question small; what lies past them counts as visible, like any member that
// cannot be read.
constexpr int kMaxMembershipDepth = 8;
constexpr std::uint32_t kMaxMemberEvaluations = 4096;

constexpr const char* kDepthWarning =
    "PDF optional-content membership nesting exceeds 8 levels; deeper memberships count as visible";
constexpr const char* kMemberWarning =
    "PDF optional-content membership lists more than 4096 members; the rest count as visible";

// Adds the ids of the references among the elements of an array (followed through a
// reference when the value is one); anything else contributes nothing.
void add_references(const PdfObject& value, ObjectIdSet& out) {
  if (!value.is_array()) return;
  const std::size_t n = value.size();
  for (std::size_t i = 0; i < n; ++i) {
    PdfObject item = value.at(i);
    if (auto id = item.object_id()) out.insert(*id);
  }
}

enum class Policy { AllOn, AnyOn, AnyOff, AllOff };

Policy read_policy(const PdfObject& membership) {
  auto name = membership.get("P").as_name();
  if (!name) return Policy::AnyOn;
  if (*name == "AllOn") return Policy::AllOn;
  if (*name == "AnyOff") return Policy::AnyOff;
  if (*name == "AllOff") return Policy::AllOff;
  return Policy::AnyOn;
}

struct Evaluation {
  const PdfRenderContext& ctx;
  std::uint32_t evaluations = 0;
  bool warned_depth = false;
  bool warned_members = false;

  void warn(bool& flag, const char* text) {
    if (flag || ctx.page == nullptr) return;
    flag = true;
    add_warning_str(*ctx.page, text);
  }

  bool visible(std::optional<PdfObjectId> id, const PdfObject& object, int depth) {
    if (!object.is_dict()) return true;
    if (object.get("Type").is_name("OCMD")) return membership_visible(object, depth);
    if (!id) return true;
    return ctx.hidden_ocgs == nullptr || !ctx.hidden_ocgs->contains(*id);
  }

  bool membership_visible(const PdfObject& membership, int depth) {
    if (depth >= kMaxMembershipDepth) {
      warn(warned_depth, kDepthWarning);
      return true;
    }
    if (!membership.has_key("OCGs")) return true;
    PdfObject ocgs = membership.get("OCGs");
    if (ocgs.is_indirect() && ocgs.is_null()) return true;  // a reference that does not resolve

    std::vector<PdfObject> members;
    if (ocgs.is_array()) {
      members = ocgs.items();
    } else {
      members.push_back(ocgs);
    }

    std::size_t visible_count = 0;
    std::size_t results = 0;
    for (const PdfObject& member : members) {
      if (member.is_null()) continue;  // cannot be resolved: left out
      if (evaluations >= kMaxMemberEvaluations) {
        warn(warned_members, kMemberWarning);
        ++results;
        ++visible_count;
        continue;
      }
      ++evaluations;
      ++results;
      if (visible(member.object_id(), member, depth + 1)) ++visible_count;
    }

    switch (read_policy(membership)) {
      case Policy::AllOn: return visible_count == results;
      case Policy::AnyOn: return visible_count > 0;
      case Policy::AnyOff: return visible_count < results;
      case Policy::AllOff: return visible_count == 0;
    }
    return true;
  }
};

}  // namespace

ObjectIdSet resolve_hidden_ocgs(PdfDocument& document) {
  ObjectIdSet hidden;
  PdfObject properties = document.catalog().get("OCProperties");
  if (!properties.is_dict()) return hidden;
  PdfObject config = properties.get("D");
  if (!config.is_dict()) return hidden;

  // BaseState is read as written: a reference to a name is not a name here.
  PdfObject base = config.get("BaseState");
  const bool base_off = !base.is_indirect() && base.is_name("OFF");
  if (base_off) {
    add_references(properties.get("OCGs"), hidden);
    ObjectIdSet on;
    add_references(config.get("ON"), on);
    for (const PdfObjectId& id : on) hidden.erase(id);
  } else {
    add_references(config.get("OFF"), hidden);
  }
  return hidden;
}

bool is_oc_visible(const PdfRenderContext& ctx, std::optional<PdfObjectId> id, const PdfObject& object) {
  Evaluation evaluation{ctx};
  return evaluation.visible(id, object, 0);
}

}  // namespace lq::pdf
