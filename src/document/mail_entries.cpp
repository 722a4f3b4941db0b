#include "document/mail_entries.hpp"

namespace lq {

ConvertResult convert_feed(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("feed"); }

ConvertResult convert_epub(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("epub"); }

ConvertResult convert_mobi(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("mobi"); }

ConvertResult convert_eml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("eml"); }

ConvertResult convert_emlx(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("emlx"); }

ConvertResult convert_mbox(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("mbox"); }

ConvertResult convert_mhtml(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("mhtml"); }

ConvertResult convert_msg(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("msg"); }

ConvertResult convert_ical(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/, std::string_view format_id, std::string_view /*version*/) { return no_converter(format_id); }

ConvertResult convert_vcard(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("vcard"); }

ConvertResult convert_warc(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("warc"); }

ConvertResult convert_wacz(const Path& /*input_path*/, const ConvertOptions& /*options*/, PageSink& /*sink*/) { return no_converter("wacz"); }

}  // namespace lq
