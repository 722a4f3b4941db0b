// The "eml" format: one RFC 5322 message file, rendered by the mail message renderer.
#include "mail/internal.hpp"
#include "mail/mail.hpp"

namespace lq {

ConvertResult convert_eml(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  constexpr std::uint64_t kMaxEmlBytes = 67108864;
  const std::uint64_t cap = std::min(options.max_input_bytes, kMaxEmlBytes);
  LQ_ASSIGN_OR_RETURN(const std::string bytes, mail::read_capped_input(input_path, cap, "EML"));
  LQ_ASSIGN_OR_RETURN(mail::MailRenderResult rendered, mail::render_mail_message(bytes, options, "eml", 0, sink));
  return std::move(rendered.warnings);
}

}  // namespace lq
