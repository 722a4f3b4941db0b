#include "diagram/diagram_entries.hpp"

namespace lq {


}  // namespace lq
