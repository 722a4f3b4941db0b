// bind: the executable names of a procedure, and of the procedures nested in it, that stand
// for operators on the dictionary stack now are replaced by those operators, so the
// procedure runs them whatever dictionaries are open when it runs (a prolog's short names,
// defined in a dictionary it closes again, are bound this way).
#include <unordered_set>
#include <vector>

#include "postscript/internal.hpp"

namespace lq::postscript {

Status bind_procedure(Interpreter& in, const ArrayRef& procedure) {
  // The procedures still to bind, each once (a procedure may hold itself).
  std::vector<ArrayBody*> pending{procedure.get()};
  std::unordered_set<const ArrayBody*> seen{procedure.get()};
  while (!pending.empty()) {
    ArrayBody* body = pending.back();
    pending.pop_back();
    // Each element looked at is an operation of the program's budget.
    in.operations += body->size();
    if (in.operations > in.max_operations) return operations_exceeded(in);
    for (Object& item : *body) {
      if (const auto* name = std::get_if<Name>(&item.v); name && name->executable) {
        const Object* value = lookup_name(in, name->text);
        if (value != nullptr && std::holds_alternative<OperatorObj>(value->v)) item = Object{*value};
      } else if (const auto* nested = std::get_if<ArrayObj>(&item.v); nested && nested->executable) {
        if (seen.insert(nested->items.get()).second) pending.push_back(nested->items.get());
      }
    }
  }
  return ok_status();
}

}  // namespace lq::postscript
