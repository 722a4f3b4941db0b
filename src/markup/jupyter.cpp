// The "jupyter" format: its converter entry and notebook reader. Markdown cells go through
// the Markdown grammar (with their attachment images), code cells show an "In [n]:" heading,
// their source and their stored outputs, each output by its first supported representation,
// and a rule follows every cell.
#include "markup/jupyter.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/ascii.hpp"
#include "base/json_writer.hpp"
#include "base/text_lines.hpp"
#include "core/page.hpp"
#include "markup/markup.hpp"

namespace lq {
namespace jupyter {
namespace {

// Reads the input under a byte cap, parses it as JSON and walks the cells once, gathering blocks
// and warnings; rendering starts after the whole walk has succeeded, so a rejected notebook sends
// nothing to the sink. A NotebookReader serves one notebook: run() checks the version and the
// cells array, cell() dispatches on the cell type, output() on the output type, and display()
// picks one representation from a MIME bundle. They share budget_ and out_, so the limits hold for
// the notebook as a whole, not per cell. A broken structure or an exceeded limit ends the walk
// with an error, while unknown cell types, output types and MIME types leave a warning and the
// walk goes on.
constexpr std::uint64_t kMaxNotebookBytes = 268435456;
constexpr std::size_t kMaxCells = 100000;
constexpr std::uint64_t kMaxOutputs = 100000;
constexpr std::uint64_t kMaxBlocks = 500000;
constexpr std::uint64_t kMaxTextBytes = 67108864;
constexpr std::uint64_t kMaxMarkdownLines = 500000;
constexpr std::uint64_t kMaxHtmlEvents = 500000;

// Cell indexes count from 0 throughout the reader and become 1-based here, so index 0 is reported
// as "Jupyter cell 1".
std::string cell_name(std::uint64_t cell) { return "Jupyter cell " + std::to_string(cell + 1); }

// A JSON number written without fraction, exponent or minus sign.
std::optional<std::uint64_t> non_negative_integer(const JsonValue* value) {
  // The number kind decides, not the value: a notebook whose nbformat is written 4.0 or -4 counts
  // as having no integer there. A null pointer is accepted, so a member lookup can be passed in
  // directly.
  if (!value || !value->is_number() || value->number_kind != JsonValue::NumberKind::Unsigned) return std::nullopt;
  return value->unsigned_number;
}

// Follows nested member names from the root and gives nullptr at the first one absent. With
// is_true() this makes a missing "metadata" or "jupyter" object mean "not hidden".
const JsonValue* path(const JsonValue& root, std::initializer_list<std::string_view> keys) {
  const JsonValue* at = &root;
  for (const std::string_view key : keys) {
    at = at->member(key);
    if (!at) return nullptr;
  }
  return at;
}

bool is_true(const JsonValue* value) { return value && value->is_boolean() && value->boolean; }

// The pointer returned points into the parsed tree, so it is valid only while that tree lives. An
// absent member and one of another type both give nullptr.
const std::string* string_member(const JsonValue& object, std::string_view key) {
  const JsonValue* v = object.member(key);
  return v && v->is_string() ? &v->string : nullptr;
}

// JSON text with two spaces of indent per level and no final line feed.
void write_pretty_json(std::string& out, const JsonValue& value, std::size_t depth) {
  // The caller indents the line a value starts on, so a value writes no indent before its own
  // first character. An object holding "a": [1] at depth 0 puts "a" after two spaces, 1 after
  // four, the "]" after two and the "}" at the margin.
  const auto indent = [&](std::size_t d) { out.append(2 * d, ' '); };
  switch (value.kind) {
    case JsonValue::Kind::Null: out += "null"; break;
    case JsonValue::Kind::Boolean: out += value.boolean ? "true" : "false"; break;
    case JsonValue::Kind::Number:
      if (value.number_kind == JsonValue::NumberKind::Unsigned) {
        append_json_u64(out, value.unsigned_number);
      } else if (value.number_kind == JsonValue::NumberKind::Signed) {
        out += std::to_string(value.signed_number);
      } else {
        append_json_number(out, value.float_number);
      }
      break;
    case JsonValue::Kind::String: append_json_string(out, value.string); break;
    case JsonValue::Kind::Array:
      // An empty array stays on one line as "[]"; without this case it would be spread over two
      // lines. Empty objects get the same treatment below.
      if (value.elements.empty()) {
        out += "[]";
        break;
      }
      out += "[\n";
      for (std::size_t i = 0; i < value.elements.size(); ++i) {
        indent(depth + 1);
        write_pretty_json(out, value.elements[i], depth + 1);
        out += i + 1 < value.elements.size() ? ",\n" : "\n";
      }
      indent(depth);
      out += "]";
      break;
    case JsonValue::Kind::Object:
      if (value.members.empty()) {
        out += "{}";
        break;
      }
      out += "{\n";
      for (std::size_t i = 0; i < value.members.size(); ++i) {
        indent(depth + 1);
        append_json_string(out, value.members[i].name);
        out += ": ";
        write_pretty_json(out, value.members[i].value, depth + 1);
        out += i + 1 < value.members.size() ? ",\n" : "\n";
      }
      indent(depth);
      out += "}";
      break;
  }
}

class NotebookReader {
 public:
  // The caller's event limit can lower the cap for HTML outputs but cannot raise it above 500000.
  explicit NotebookReader(const ConvertOptions& options)
      : html_events_(std::min<std::uint64_t>(options.max_xml_events, kMaxHtmlEvents)) {}

  // Call once per reader: the result is moved out of out_ and the budget totals are not reset.
  Result<MarkdownBlocks> run(const JsonValue& notebook) {
    // The object test comes first so that a notebook whose top level is an array or a plain value
    // ends in the missing-nbformat error.
    const std::optional<std::uint64_t> major =
        notebook.is_object() ? non_negative_integer(notebook.member("nbformat")) : std::nullopt;
    if (!major) return ConvertError::invalid("Jupyter notebook is missing integer nbformat");
    if (*major != 4) {
      return ConvertError::unsupported("Jupyter notebook format version " + std::to_string(*major) +
                                       " is unsupported; nbformat 4 is required");
    }
    // A missing or non-integer minor version is read as 0 and is no error. Above 5 it costs one
    // warning, pushed before the cells are walked, so it precedes every warning they add.
    const std::uint64_t minor = non_negative_integer(notebook.member("nbformat_minor")).value_or(0);
    const JsonValue* cells = notebook.member("cells");
    if (!cells || !cells->is_array()) return ConvertError::invalid("Jupyter notebook is missing its cells array");
    if (cells->elements.size() > kMaxCells) {
      return ConvertError::limit("Jupyter notebook exceeds " + std::to_string(kMaxCells) + " cells");
    }
    if (minor > 5) {
      out_.warnings.push_back("Jupyter notebook nbformat minor version " + std::to_string(minor) +
                              " is newer than the renderer's known schema; unknown fields were ignored");
    }
    // Cells are converted in order and the first error drops everything gathered so far; there is
    // no partial result.
    for (std::size_t n = 0; n < cells->elements.size(); ++n) LQ_TRY(cell(cells->elements[n], n));
    return std::move(out_);
  }

 private:
  // For notices whose wording is the same wherever they arise. Warnings that name a cell are
  // pushed to the list directly instead.
  void notice_once(std::string_view text) { add_warning_to_list(out_.warnings, text); }

  // Call it on a text before that text is parsed or pushed, so that an oversized one fails before
  // further work is spent on it. It counts the source text, not what is rendered from it; fixed
  // headings such as "In [3]:" are not charged.
  Status count_text(std::uint64_t length) {
    // Tested by subtraction because the addition itself could wrap and slip under the limit.
    if (budget_.text_bytes > UINT64_MAX - length) return ConvertError::limit("Jupyter rendered text size overflowed");
    budget_.text_bytes += length;
    if (budget_.text_bytes > kMaxTextBytes) {
      return ConvertError::limit("Jupyter rendered text exceeds " + std::to_string(kMaxTextBytes) + " bytes");
    }
    return ok_status();
  }

  Status push(DocumentBlock block) {
    if (budget_.blocks == UINT64_MAX) return ConvertError::limit("Jupyter block count overflowed");
    // The count before the increment is compared, so block 500000 is still accepted (499999 is
    // below the limit) and block 500001 fails. append() compares the new total with ">", which
    // gives the same boundary.
    if (budget_.blocks++ >= kMaxBlocks) {
      return ConvertError::limit("Jupyter rendered output exceeds " + std::to_string(kMaxBlocks) + " blocks");
    }
    out_.blocks.push_back(std::move(block));
    return ok_status();
  }

  // Charges the whole batch before moving any block, so a batch that does not fit adds nothing to
  // out_.
  Status append(std::vector<DocumentBlock> blocks) {
    if (budget_.blocks > UINT64_MAX - blocks.size()) return ConvertError::limit("Jupyter block count overflowed");
    budget_.blocks += blocks.size();
    if (budget_.blocks > kMaxBlocks) {
      return ConvertError::limit("Jupyter rendered output exceeds " + std::to_string(kMaxBlocks) + " blocks");
    }
    for (DocumentBlock& b : blocks) out_.blocks.push_back(std::move(b));
    return ok_status();
  }

  // Used for Markdown cells and for text/markdown outputs, which therefore draw on one line total:
  // 300000 lines in cells and 250000 in outputs together exceed the 500000 allowed. Both this
  // total and check_markdown_limits() must pass before the parser runs.
  Result<std::vector<DocumentBlock>> markdown_blocks(std::string_view text, const ImageMap& images) {
    std::uint64_t lines = 0;
    for_each_line(text, [&](std::string_view) {
      ++lines;
      return true;
    });
    if (budget_.markdown_lines > UINT64_MAX - lines)
      return ConvertError::limit("Jupyter Markdown line count overflowed");
    budget_.markdown_lines += lines;
    if (budget_.markdown_lines > kMaxMarkdownLines) {
      return ConvertError::limit("Jupyter Markdown content exceeds " + std::to_string(kMaxMarkdownLines) + " lines");
    }
    LQ_TRY(check_markdown_limits(text));
    MarkdownBlocks parsed = parse_markdown_blocks_with_math(text, images);
    for (const std::string& w : parsed.warnings) {
      // Only the notice about kept math is handed on; the parser's other warnings are dropped
      // here.
      if (w == kMarkdownMathKeptNotice) notice_once(w);
    }
    return std::move(parsed.blocks);
  }

  // Builds the image map that the cell's Markdown is parsed with. An attachment that cannot be
  // decoded, or that would break an image budget, is left out with a notice, whereas the same
  // failure in an output ends the conversion.
  ImageMap attachments(const JsonValue& cell) {
    ImageMap images;
    const JsonValue* all = cell.member("attachments");
    if (!all || !all->is_object()) return images;
    for (const JsonMember& entry : all->members) {
      if (!entry.value.is_object()) continue;
      const JsonValue* png = entry.value.member("image/png");
      // JPEG is considered only if there is no PNG entry; a PNG that fails to decode does not fall
      // back to the JPEG beside it.
      const JsonValue* chosen = png ? png : entry.value.member("image/jpeg");
      bool entered = false;
      if (chosen) {
        Result<DocumentBlock> block =
            decode_notebook_image(chosen, png ? "image/png" : "image/jpeg", budget_, current_cell_, out_.warnings);
        if (block.ok()) {
          const auto& image = std::get<DocumentBlock::Image>(block->v);
          EmbeddedImage embedded{image.href, image.width, image.height, image.orientation};
          // Entered under two keys, so an attachment "plot.png" is found as "attachment:plot.png"
          // and as "plot.png". The first entry copies and the second moves, so their order
          // matters.
          images["attachment:" + entry.name] = embedded;
          images[entry.name] = std::move(embedded);
          entered = true;
        } else {
          notice_once("malformed Jupyter Markdown attachment images were omitted");
        }
      }
      if (!entered && !entry.value.members.empty()) {
        notice_once("unsupported Jupyter Markdown attachment types were omitted; only PNG and JPEG are embedded");
      }
    }
    if (!images.empty()) {
      notice_once(
          "Jupyter Markdown attachment images are rendered as centered flow blocks; inline placement is approximated");
    }
    return images;
  }

  Status cell(const JsonValue& cell, std::size_t index) {
    // Set before anything else because attachments() takes no index and names the cell through
    // this field.
    current_cell_ = index;
    const std::string* type = cell.is_object() ? string_member(cell, "cell_type") : nullptr;
    if (!type) return ConvertError::invalid(cell_name(index) + " is missing its cell_type");
    // The two flags are independent: a code cell can show its outputs without its source, or the
    // reverse. A hidden part is skipped before its fields are read, so it is neither validated nor
    // charged to a budget.
    const bool source_hidden = is_true(path(cell, {"metadata", "jupyter", "source_hidden"}));
    const bool outputs_hidden = is_true(path(cell, {"metadata", "jupyter", "outputs_hidden"}));
    if (*type == "markdown") {
      if (!source_hidden) {
        // Attachments must be decoded before the Markdown is parsed, since the parser receives the
        // finished map.
        const ImageMap images = attachments(cell);
        LQ_ASSIGN_OR_RETURN(const std::string text,
                            notebook_source_text(cell.member("source"), "Markdown source", index));
        LQ_TRY(count_text(text.size()));
        LQ_ASSIGN_OR_RETURN(std::vector<DocumentBlock> blocks, markdown_blocks(text, images));
        LQ_TRY(append(std::move(blocks)));
      }
    } else if (*type == "code") {
      if (!source_hidden) {
        // The count may be null but not absent: 3 gives "In [3]:", null gives "In []:", and -1,
        // 1.5 or a string is an error. With the source hidden it is not looked at.
        const JsonValue* count = cell.member("execution_count");
        if (!count)
          return ConvertError::invalid("Jupyter code cell " + std::to_string(index + 1) +
                                       " is missing execution_count");
        std::string label;
        if (const auto n = non_negative_integer(count)) {
          label = "In [" + std::to_string(*n) + "]:";
        } else if (count->is_null()) {
          label = "In []:";
        } else {
          return ConvertError::invalid("Jupyter code cell " + std::to_string(index + 1) +
                                       " has an invalid execution_count");
        }
        LQ_TRY(push(DocumentBlock{DocumentBlock::Heading{std::move(label), 5}}));
        LQ_ASSIGN_OR_RETURN(std::string text, notebook_source_text(cell.member("source"), "code source", index));
        LQ_TRY(count_text(text.size()));
        // An empty source adds no code block, though the "In" heading above it remains.
        if (!text.empty()) LQ_TRY(push(DocumentBlock{DocumentBlock::CodeBlock{std::move(text)}}));
      }
      if (!outputs_hidden) {
        const JsonValue* outputs = cell.member("outputs");
        if (!outputs || !outputs->is_array()) {
          return ConvertError::invalid("Jupyter code cell " + std::to_string(index + 1) +
                                       " is missing its outputs array");
        }
        // Written with this-> because the loop variable has the same name as the method and hides
        // it.
        for (const JsonValue& output : outputs->elements) LQ_TRY(this->output(output, index));
      }
    } else if (*type == "raw") {
      if (!source_hidden) {
        LQ_ASSIGN_OR_RETURN(std::string text, notebook_source_text(cell.member("source"), "raw source", index));
        LQ_TRY(count_text(text.size()));
        if (!text.empty()) LQ_TRY(push(DocumentBlock{DocumentBlock::CodeBlock{std::move(text)}}));
      }
    } else {
      out_.warnings.push_back(cell_name(index) + " has unsupported type '" + *type + "' and was omitted");
    }
    // Reached for hidden cells and unsupported types too, so each cell that raises no error adds
    // exactly one rule.
    return push(DocumentBlock{DocumentBlock::Rule{}});
  }

  // Output text shown as code: the final line feed of a stream makes no empty code line.
  static std::string without_final_line_feed(std::string text) {
    // One line ending goes, not all of them: "a\r\n" becomes "a", while "a\n\n" becomes "a\n" and
    // keeps its deliberate blank line. The order matters, as the carriage return is last only once
    // the line feed is gone.
    if (text.ends_with('\n')) text.pop_back();
    if (text.ends_with('\r')) text.pop_back();
    return text;
  }

  Status output(const JsonValue& output, std::size_t index) {
    // Counted before the type is known, so unsupported and empty outputs use up the limit as well.
    // The outputs of a cell that hides them are not counted.
    if (budget_.outputs < UINT64_MAX) ++budget_.outputs;
    if (budget_.outputs > kMaxOutputs) {
      return ConvertError::limit("Jupyter notebook exceeds " + std::to_string(kMaxOutputs) + " outputs");
    }
    const std::string* type_text = output.is_object() ? string_member(output, "output_type") : nullptr;
    // An output that is no object, or has no string type, gets an empty type, matches no branch
    // and ends in the unsupported-type warning. The branches may therefore read members knowing
    // that the output is an object.
    const std::string type = type_text ? *type_text : std::string();
    if (type == "stream") {
      LQ_ASSIGN_OR_RETURN(std::string text, notebook_source_text(output.member("text"), "stream output", index));
      LQ_TRY(count_text(text.size()));
      // Returns before the heading is pushed, so an empty stream leaves no lone "stdout" title.
      if (text.empty()) return ok_status();
      const std::string* name = string_member(output, "name");
      LQ_TRY(push(DocumentBlock{DocumentBlock::Heading{strip_control_characters(name ? *name : "output"), 6}}));
      return push(DocumentBlock{DocumentBlock::CodeBlock{without_final_line_feed(std::move(text))}});
    }
    if (type == "error") {
      const std::string* ename = string_member(output, "ename");
      const std::string* evalue = string_member(output, "evalue");
      std::string traceback;
      if (const JsonValue* lines = output.member("traceback"); lines && lines->is_array()) {
        // A flag rather than a test for empty text, because the first line may itself be empty:
        // the lines "" and "x" must give a line feed and then "x". Entries that are not strings
        // are skipped without a separator.
        bool first = true;
        for (const JsonValue& line : lines->elements) {
          if (!line.is_string()) continue;
          if (!first) traceback.push_back('\n');
          traceback += line.string;
          first = false;
        }
      }
      std::string text =
          strip_control_characters((ename ? *ename : "Error") + ": " + (evalue ? *evalue : "") + "\n" + traceback);
      LQ_TRY(count_text(text.size()));
      LQ_TRY(push(DocumentBlock{DocumentBlock::Heading{"Error", 6}}));
      return push(DocumentBlock{DocumentBlock::CodeBlock{std::move(text)}});
    }
    if (type == "display_data" || type == "execute_result") return display(output, index);
    out_.warnings.push_back(cell_name(index) + " has an unsupported output type '" + type + "'");
    return ok_status();
  }

  // The order of the tests is the order of preference: PNG, JPEG, HTML, Markdown, plain text,
  // JSON. The first one present is final, so an image that fails to decode is an error even when a
  // text form stands beside it.
  Status display(const JsonValue& output, std::size_t index) {
    const JsonValue* bundle = output.member("data");
    if (!bundle || !bundle->is_object()) {
      out_.warnings.push_back(cell_name(index) + " has an output without a MIME data bundle");
      return ok_status();
    }
    // Only leaves a notice and goes on, so a PNG or text form in the same bundle is still shown. A
    // bundle with SVG alone also gets the warning at the end of the method.
    if (bundle->has_member("image/svg+xml")) {
      notice_once("Jupyter SVG MIME outputs are not embedded; use a PNG/JPEG or text fallback");
    }
    for (const std::string_view mime : {"image/png", "image/jpeg"}) {
      if (const JsonValue* value = bundle->member(mime)) {
        LQ_ASSIGN_OR_RETURN(DocumentBlock block, decode_notebook_image(value, mime, budget_, index, out_.warnings));
        return push(std::move(block));
      }
    }
    if (const JsonValue* value = bundle->member("text/html")) {
      LQ_ASSIGN_OR_RETURN(std::string text, notebook_source_text(value, "HTML output", index));
      LQ_TRY(count_text(text.size()));
      // The lower-case copy serves the search alone, so "<IMG" is found too; the original text
      // goes to the HTML reader and to the fallback.
      std::string lower = text;
      for (char& c : lower) c = ascii_lower(c);
      if (lower.find("<img") != std::string::npos) {
        notice_once("Jupyter HTML output images are omitted unless supplied as a PNG/JPEG MIME representation");
      }
      Result<std::vector<DocumentBlock>> blocks = notebook_html_to_blocks(text, html_events_);
      // An HTML failure is not passed on as an error. The text must still be whole here, because
      // this case and the empty result below both show it as code.
      if (!blocks.ok()) {
        notice_once("Jupyter HTML outputs that exceed the supported safe subset are shown as source text");
        return push(DocumentBlock{DocumentBlock::CodeBlock{std::move(text)}});
      }
      if (blocks->empty()) return push(DocumentBlock{DocumentBlock::CodeBlock{std::move(text)}});
      return append(std::move(*blocks));
    }
    if (const JsonValue* value = bundle->member("text/markdown")) {
      LQ_ASSIGN_OR_RETURN(const std::string text, notebook_source_text(value, "Markdown output", index));
      LQ_TRY(count_text(text.size()));
      // Attachments belong to Markdown cells, so Markdown in an output is parsed with an empty
      // map.
      LQ_ASSIGN_OR_RETURN(std::vector<DocumentBlock> blocks, markdown_blocks(text, ImageMap{}));
      return append(std::move(blocks));
    }
    if (const JsonValue* value = bundle->member("text/plain")) {
      LQ_ASSIGN_OR_RETURN(std::string text, notebook_source_text(value, "plain-text output", index));
      LQ_TRY(count_text(text.size()));
      return push(DocumentBlock{DocumentBlock::CodeBlock{without_final_line_feed(std::move(text))}});
    }
    if (const JsonValue* value = bundle->member("application/json")) {
      std::string text;
      // The value may be any JSON, so it is printed rather than read as a source field. Its size
      // is known, and charged, only after it has been written out.
      write_pretty_json(text, *value, 0);
      LQ_TRY(count_text(text.size()));
      return push(DocumentBlock{DocumentBlock::CodeBlock{std::move(text)}});
    }
    out_.warnings.push_back(cell_name(index) + " has an output with no supported MIME representation");
    return ok_status();
  }

  std::uint64_t html_events_;
  // The text, output, block and line totals are charged in this class; the image totals are
  // charged by decode_notebook_image(), which receives the whole structure.
  NotebookBudget budget_;
  MarkdownBlocks out_;
  std::uint64_t current_cell_ = 0;
};

}  // namespace

Result<std::string> notebook_source_text(const JsonValue* value, std::string_view label, std::uint64_t cell) {
  if (value && value->is_string()) return strip_control_characters(value->string);
  if (value && value->is_array()) {
    std::string text;
    for (const JsonValue& item : value->elements) {
      if (!item.is_string()) {
        return ConvertError::invalid(cell_name(cell) + " " + std::string(label) + " array contains a non-string value");
      }
      // Nothing is put between the items, because they carry their own line feeds: "a\n" and "b"
      // give two lines. An empty array gives an empty text, while a missing or null field is an
      // error.
      text += item.string;
    }
    return strip_control_characters(text);
  }
  return ConvertError::invalid(cell_name(cell) + " has an invalid " + std::string(label));
}

}  // namespace jupyter

Result<MarkdownBlocks> parse_jupyter_notebook(const JsonValue& notebook, const ConvertOptions& options) {
  // A new reader for every call, so budgets and warnings start empty for each notebook.
  return jupyter::NotebookReader(options).run(notebook);
}

ConvertResult convert_jupyter(InputFile& input, const ConvertOptions& options, DirectoryPageSink& sink) {
  const std::uint64_t cap = std::min(options.max_input_bytes, jupyter::kMaxNotebookBytes);
  Result<std::vector<std::uint8_t>> read = input.read_bounded(cap, "Jupyter notebook");
  { InputFile closing = std::move(input); }
  // The input has been moved into a scoped object and released by now, whether or not the read
  // worked; do not use it below.
  if (!read.ok()) {
    // Reworded to state the cap that applied, the smaller of the caller's limit and 268435456.
    // Other read errors pass through as they are.
    if (read.error().kind == ErrorKind::LimitExceeded) {
      return ConvertError::limit("Jupyter notebook exceeds maximum input limit of " + std::to_string(cap) + " bytes");
    }
    return std::move(read).error();
  }
  const std::vector<std::uint8_t>& bytes = *read;
  // The parser reads a view of the bytes, so the buffer has to outlive this call.
  JsonParseResult parsed = parse_json(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!parsed.value) return ConvertError::invalid("Jupyter notebook is not valid JSON: " + parsed.error);
  Result<MarkdownBlocks> notebook = parse_jupyter_notebook(*parsed.value, options);
  // The tree is dropped before rendering so that it is not held in memory beside the blocks and
  // the output. Nothing after this line may point into it.
  parsed.value.reset();
  if (!notebook.ok()) return std::move(notebook).error();
  LQ_TRY(render_document_blocks(std::move(notebook->blocks), sink, options));
  return std::move(notebook->warnings);
}

}  // namespace lq
