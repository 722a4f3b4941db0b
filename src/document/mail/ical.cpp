// The "ical" and "vcalendar" formats: their converter entry.
#include "document/mail/mail.hpp"

namespace lq {

ConvertResult convert_ical(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/,
                           std::string_view format_id, std::string_view /*version*/) {
  return no_converter(format_id);
}

}  // namespace lq
