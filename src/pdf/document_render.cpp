// The document stage: loading (with the one cross-reference rebuild), the encryption and
// page-count refusals, and rendering the pages in order, sequentially or in batches on a
// pool of page workers that each read their own copy of the document.
#include <algorithm>
#include <limits>

#include "core/parallel_pages.hpp"
#include "pdf/internal.hpp"
#include "pdf/pdf_entries.hpp"

namespace lq::pdf {

namespace {

// A worker starts over with a fresh load of the document once its document has handed out
// this many indirect objects, or a sixteenth of the file's objects if that is more: what the
// library holds for them (a few KiB an object) stays within some tens of MiB, and a load,
// which reads the whole cross-reference table, is paid for by the pages rendered between.
constexpr std::uint64_t kReloadAfterObjects = 1024;
constexpr std::uint64_t kReloadTableShare = 16;

// The output budget of the text a document draws as glyph outlines, from its input's size.
std::uint64_t outline_budget_for(std::uint64_t input_bytes) {
  if (input_bytes > (UINT64_MAX - kMinOutlineBudget) / kOutlineBytesPerInputByte) return UINT64_MAX;
  return kMinOutlineBudget + input_bytes * kOutlineBytesPerInputByte;
}

// Takes each rendered page's warnings into the converter warnings, in page order, before
// the page goes on to the sink, and holds the pages' glyph outlines to the document's
// outline budget in page order: the page that takes them past it is not emitted, and its
// limit error ends the document, whatever the number of workers.
class WarningCollector final : public PageSink {
 public:
  WarningCollector(Warnings& warnings, PageSink& next, const std::vector<std::uint64_t>& outline_bytes,
                   std::uint64_t outline_budget)
      : warnings_(warnings), next_(next), outline_bytes_(outline_bytes), outline_budget_(outline_budget) {}
  Status emit_page(Page page) override {
    const std::uint64_t drawn = emitted_ < outline_bytes_.size() ? outline_bytes_[emitted_] : 0;
    ++emitted_;
    if (drawn > outline_budget_ - outline_total_) return outline_budget_error(outline_budget_, page.number);
    outline_total_ += drawn;
    for (const std::string& w : page.warnings) warnings_.push_back(w);
    return next_.emit_page(std::move(page));
  }

 private:
  Warnings& warnings_;
  PageSink& next_;
  const std::vector<std::uint64_t>& outline_bytes_;  // by page index, written as each page is rendered
  std::uint64_t outline_budget_;
  std::uint64_t outline_total_ = 0;
  std::size_t emitted_ = 0;  // pages are emitted in page order, one for each rendered page
};

}  // namespace

}  // namespace lq::pdf

namespace lq {

using namespace lq::pdf;

ConvertResult render_pdf_document(std::vector<std::uint8_t> input, const ConvertOptions& options, PageSink& sink) {
  if (input.size() > options.max_input_bytes) {
    return ConvertError::limit("PDF input exceeds maximum limit of " + std::to_string(options.max_input_bytes) +
                               " bytes");
  }
  const std::uint64_t stream_limit = options.max_zip_entry_bytes;
  const std::uint64_t outline_budget = outline_budget_for(input.size());
  auto bytes = std::make_shared<const Bytes>(std::move(input));
  Warnings warnings;

  auto loaded = PdfDocument::load(bytes, stream_limit);
  if (!loaded.ok()) {
    ConvertError first = loaded.error();
    if (contains_encrypt_name(*bytes)) return first;
    std::optional<Bytes> rebuilt = rebuild_xref_table(*bytes);
    if (!rebuilt) return first;
    auto rebuilt_bytes = std::make_shared<const Bytes>(std::move(*rebuilt));
    loaded = PdfDocument::load(rebuilt_bytes, stream_limit);
    if (!loaded.ok()) return first;
    bytes = std::move(rebuilt_bytes);
    warnings.push_back("PDF cross-reference table could not be parsed (" + first.message +
                       "); it was rebuilt by scanning the file for indirect objects");
  }
  std::unique_ptr<PdfDocument> document = std::move(*loaded);

  if (document->trailer().has_key("Encrypt")) {
    return encrypted_pdf_refusal(false);
  }
  const bool was_encrypted = document->is_encrypted();
  // A page tree that declares more pages than allowed is listed only until it shows more
  // than the limit: the pages past them (and the object streams they share with their
  // annotations) are never read for the refusal, which names the declared count. A tree
  // whose Count claims more than it holds is listed whole that way and goes on.
  std::optional<std::size_t> stop_after;
  const std::optional<std::int64_t> declared = document->catalog().get("Pages").get("Count").as_int();
  if (declared && *declared > 0 && static_cast<std::uint64_t>(*declared) > options.max_pages &&
      options.max_pages < std::numeric_limits<std::size_t>::max()) {
    stop_after = options.max_pages + 1;
  }
  LQ_ASSIGN_OR_RETURN(std::vector<PdfPageRef> pages, document->page_list(stop_after));
  if (pages.size() > options.max_pages) {
    const std::uint64_t count =
        stop_after ? std::max<std::uint64_t>(static_cast<std::uint64_t>(*declared), pages.size()) : pages.size();
    return ConvertError::limit("PDF contains " + std::to_string(count) + " pages; maximum is " +
                               std::to_string(options.max_pages));
  }
  if (pages.empty()) return dedup_strings(std::move(warnings));

  const std::uint64_t content_limit =
      std::min<std::uint64_t>(options.max_zip_entry_bytes, std::numeric_limits<std::int64_t>::max());
  const bool outline = options.outline_embedded_pdf_text;

  // Pages are rendered on the calling thread with the document loaded above, or on a pool
  // whose workers each have a document of their own over the same bytes: the first worker
  // takes the one loaded above (its objects already read for the page list, and no longer
  // touched here), the others load theirs. A document is only ever used by one thread.
  // Pages leave in page order either way.
  auto make_context = [&](std::size_t worker) -> Result<std::unique_ptr<PdfDocument>> {
    if (worker == 0 && document) {
      document->use_on_this_thread();
      return std::move(document);
    }
    return PdfDocument::load(bytes, stream_limit);
  };
  //
  // The library keeps every object it resolved (a page's annotations, resources, fonts)
  // until its document goes, so a long document would keep them all. With a page list of
  // our own, whose pages are all objects of the file, a worker drops its document after a
  // while and goes on with a fresh load of the same bytes. Pages do not depend on what the
  // document has cached, so the output is the same.
  const bool reloadable = document->page_list_is_own();
  const std::uint64_t reload_after = std::max<std::uint64_t>(
      kReloadAfterObjects, static_cast<std::uint64_t>(document->xref_entries()) / kReloadTableShare);
  // Each page's glyph outlines, written by the worker that renders it and read when it is
  // emitted.
  std::vector<std::uint64_t> outline_bytes(pages.size(), 0);
  auto render_page = [&](std::unique_ptr<PdfDocument>& doc, std::size_t index) -> Result<Page> {
    const PdfPageRef& ref = pages[index];
    Result<Page> page = render_pdf_page(*doc, ref.number, ref.id, content_limit, outline, was_encrypted, outline_budget,
                                        &outline_bytes[index]);
    if (reloadable && doc->objects_reached() > reload_after && index + 1 < pages.size()) {
      auto fresh = PdfDocument::load(bytes, stream_limit);
      if (fresh.ok()) doc = std::move(*fresh);
    }
    return page;
  };
  WarningCollector collector(warnings, sink, outline_bytes, outline_budget);
  LQ_TRY(emit_pages_in_order(pages.size(), options, "PDF", make_context, render_page, collector));
  return dedup_strings(std::move(warnings));
}

}  // namespace lq
