// bind: the executable names of a procedure, and of the procedures nested in it, that stand
// for operators on the dictionary stack now are replaced by those operators, so the
// procedure runs them whatever dictionaries are open when it runs (a prolog's short names,
// defined in a dictionary it closes again, are bound this way).
#include <unordered_set>
#include <vector>

#include "postscript/internal.hpp"

namespace lq::postscript {

namespace {

// Names the interpreter runs as operators that interpreters define as values or procedures
// (the constants, the named dictionaries, the printing procedures, findfont and the CMap and
// CIDInit procedures): bind leaves them names, as a program that uses one as its own
// variable (a barcode encoder's version) expects.
bool binds(Op op) {
  switch (op) {
    case Op::True:
    case Op::False:
    case Op::NullOp:
    case Op::UserDict:
    case Op::SystemDict:
    case Op::GlobalDict:
    case Op::StatusDict:
    case Op::Equals:
    case Op::EqualsEquals:
    case Op::Pstack:
    case Op::Version:
    case Op::Languagelevel:
    case Op::Product:
    case Op::Revision:
    case Op::System:
    case Op::Findfont:
    case Op::Composefont:
    case Op::Begincmap:
    case Op::Endcmap:
    case Op::Usecmap:
    case Op::Usefont:
    case Op::Begincodespacerange:
    case Op::Endcodespacerange:
    case Op::Begincidrange:
    case Op::Endcidrange:
    case Op::Begincidchar:
    case Op::Endcidchar:
    case Op::Beginbfrange:
    case Op::Endbfrange:
    case Op::Beginbfchar:
    case Op::Endbfchar:
    case Op::Beginnotdefrange:
    case Op::Endnotdefrange:
    case Op::StartData: return false;
    default: return true;
  }
}

}  // namespace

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
        const auto* op = value != nullptr ? std::get_if<OperatorObj>(&value->v) : nullptr;
        if (op != nullptr && binds(op->op)) item = Object{*value};
      } else if (const auto* nested = std::get_if<ArrayObj>(&item.v); nested && nested->executable) {
        if (seen.insert(nested->items.get()).second) pending.push_back(nested->items.get());
      }
    }
  }
  return ok_status();
}

}  // namespace lq::postscript
