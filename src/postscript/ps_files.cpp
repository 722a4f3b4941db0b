// File objects and the operators that read them. The only files there are the program's own
// text (currentfile), strings read as files, and decoding filters over those: what is read
// through one is consumed from the file beneath, so data read by a filter or a read operator
// is never read again as program. No file of the file system is opened.
#include <algorithm>

#include "base/ascii.hpp"
#include "postscript/internal.hpp"

namespace lq::postscript {

namespace {

constexpr std::string_view kFileBlocked = "PostScript execution/file operators were blocked";
// Decoded bytes that count as one operation against the program's budget.
constexpr std::uint64_t kBytesPerOperation = 64;
constexpr std::size_t kTailBytes = 4096;

Status charge_bytes(Interpreter& in, std::uint64_t bytes) {
  in.operations += bytes / kBytesPerOperation;
  if (in.operations > in.max_operations) {
    return operations_exceeded(in);
  }
  return ok_status();
}

// Decodes the next run of a filter into its pending bytes; false when nothing is left.
Result<bool> refill(Interpreter& in, FileBody& file) {
  while (file.pending_at >= file.pending.size()) {
    file.pending.clear();
    file.pending_at = 0;
    if (file.ended || file.closed) return false;
    if (file.procedure) {
      // A data procedure's strings, one after another; an empty one ends the data.
      if (!in.data_procedure) return false;
      LQ_ASSIGN_OR_RETURN(file.pending, in.data_procedure(file.procedure));
      LQ_TRY(charge_memory(in, file.pending.size()));
      if (file.pending.empty()) file.ended = true;
      continue;
    }
    if (!file.decoder || !file.source) return false;
    LQ_ASSIGN_OR_RETURN(const bool more, file.decoder->fill(in, *file.source, file.pending));
    LQ_TRY(charge_bytes(in, file.pending.size()));
    if (!more) {
      file.ended = true;
      // A filter beneath whose own end of data comes within a few bytes (its end marker)
      // is read to it, so the marker is not left to be read as program. A data procedure
      // is not called again: what it would read is no data of this filter's.
      if (!file.source->text && !file.source->procedure) {
        std::string tail;
        LQ_TRY(file_read(in, *file.source, tail, kTailBytes));
      }
    }
  }
  return true;
}

}  // namespace

FileRef text_file(StringRef text) {
  auto file = std::make_shared<FileBody>();
  file->text = std::make_shared<TextSource>(TextSource{std::move(text), 0});
  return file;
}

Result<int> file_read_byte(Interpreter& in, FileBody& file) {
  if (file.closed) return -1;
  if (file.text) {
    TextSource& t = *file.text;
    if (t.at >= t.text->size()) return -1;
    return static_cast<unsigned char>((*t.text)[t.at++]);
  }
  LQ_ASSIGN_OR_RETURN(const bool more, refill(in, file));
  if (!more) return -1;
  return static_cast<unsigned char>(file.pending[file.pending_at++]);
}

Result<std::size_t> file_read(Interpreter& in, FileBody& file, std::string& out, std::size_t n) {
  std::size_t got = 0;
  if (file.closed) return got;
  if (file.text) {
    TextSource& t = *file.text;
    const std::size_t take = std::min(n, t.text->size() - std::min(t.at, t.text->size()));
    out.append(*t.text, t.at, take);
    t.at += take;
    return take;
  }
  while (got < n) {
    LQ_ASSIGN_OR_RETURN(const bool more, refill(in, file));
    if (!more) break;
    const std::size_t take = std::min(n - got, file.pending.size() - file.pending_at);
    out.append(file.pending, file.pending_at, take);
    file.pending_at += take;
    got += take;
  }
  return got;
}

Status file_to_text(Interpreter& in, FileBody& file) {
  if (file.text) return ok_status();
  auto text = std::make_shared<std::string>();
  for (;;) {
    LQ_ASSIGN_OR_RETURN(const bool more, refill(in, file));
    if (!more) break;
    LQ_TRY(charge_memory(in, file.pending.size() - file.pending_at));
    text->append(file.pending, file.pending_at);
    file.pending_at = file.pending.size();
  }
  file.text = std::make_shared<TextSource>(TextSource{std::move(text), 0});
  file.decoder.reset();
  file.source.reset();
  file.pending.clear();
  file.pending_at = 0;
  return ok_status();
}

namespace {

Result<FileRef> pop_file(Interpreter& in, std::string_view op) {
  LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, op));
  if (auto* f = std::get_if<FileObj>(&o.v)) return f->file;
  // What a blocked file operator left in place of a file reads as an empty one.
  if (std::holds_alternative<Null>(o.v)) {
    warn(in, kFileBlocked);
    return FileRef{};
  }
  return type_error(op);
}

Result<StringObj> pop_buffer(Interpreter& in, std::string_view op) {
  LQ_ASSIGN_OR_RETURN(Object o, pop_any(in, op));
  if (auto* s = std::get_if<StringObj>(&o.v)) return *s;
  return type_error(op);
}

// The bytes read into the start of `buffer`, as the part of it they fill.
Status push_filled(Interpreter& in, StringObj buffer, std::size_t filled, bool flag) {
  buffer.length = filled;
  buffer.executable = false;
  LQ_TRY(push(in, Object{std::move(buffer)}));
  return push(in, Object{flag});
}

Status read_string(Interpreter& in, std::string_view name) {
  LQ_ASSIGN_OR_RETURN(StringObj buffer, pop_buffer(in, name));
  LQ_ASSIGN_OR_RETURN(FileRef file, pop_file(in, name));
  std::string got;
  const std::size_t size = buffer.size();
  if (file) {
    LQ_TRY(file_read(in, *file, got, size));
  }
  std::copy(got.begin(), got.end(), buffer.data());
  return push_filled(in, std::move(buffer), got.size(), got.size() == size);
}

// Hexadecimal digits in pairs; every other character is passed over.
Status read_hex_string(Interpreter& in, std::string_view name) {
  LQ_ASSIGN_OR_RETURN(StringObj buffer, pop_buffer(in, name));
  LQ_ASSIGN_OR_RETURN(FileRef file, pop_file(in, name));
  std::size_t filled = 0;
  int high = -1;
  const std::size_t size = buffer.size();
  char* out = buffer.data();
  while (file && filled < size) {
    LQ_ASSIGN_OR_RETURN(const int c, file_read_byte(in, *file));
    if (c < 0) break;
    if (!is_ascii_hex_digit(static_cast<char>(c))) continue;
    const int digit = ascii_hex_value(static_cast<char>(c));
    if (high < 0) {
      high = digit;
    } else {
      out[filled++] = static_cast<char>(high << 4 | digit);
      high = -1;
    }
  }
  return push_filled(in, std::move(buffer), filled, filled == size);
}

// A line ends at a line feed, a carriage return, or both together; the end is not kept.
Status read_line(Interpreter& in, std::string_view name) {
  LQ_ASSIGN_OR_RETURN(StringObj buffer, pop_buffer(in, name));
  LQ_ASSIGN_OR_RETURN(FileRef file, pop_file(in, name));
  std::size_t filled = 0;
  bool ended_line = false;
  const std::size_t size = buffer.size();
  char* out = buffer.data();
  while (file) {
    LQ_ASSIGN_OR_RETURN(const int c, file_read_byte(in, *file));
    if (c < 0) break;
    if (c == '\n') {
      ended_line = true;
      break;
    }
    if (c == '\r') {
      ended_line = true;
      if (file->text) {
        TextSource& t = *file->text;
        if (t.at < t.text->size() && (*t.text)[t.at] == '\n') ++t.at;
      } else if (file->pending_at < file->pending.size() && file->pending[file->pending_at] == '\n') {
        ++file->pending_at;
      }
      break;
    }
    if (filled >= size) return ConvertError::invalid("PostScript readline line is longer than its string");
    out[filled++] = static_cast<char>(c);
  }
  return push_filled(in, std::move(buffer), filled, ended_line);
}

// The filter operator: source, then the parameters its kind takes, then the name.
Status make_filter(Interpreter& in, std::string_view op) {
  LQ_ASSIGN_OR_RETURN(Object name_object, pop_any(in, op));
  const auto* name = std::get_if<Name>(&name_object.v);
  if (!name) return type_error(op);
  const std::string kind = name->text;
  // Encoding filters write, and nothing is ever written here: the file reads as empty.
  if (kind.ends_with("Encode") || kind == "NullEncode") {
    warn(in, kFileBlocked);
    if (!in.operands.empty() && std::holds_alternative<DictObj>(in.operands.back().v)) in.operands.pop_back();
    LQ_TRY(pop_any(in, op));
    auto file = std::make_shared<FileBody>();
    file->ended = true;
    return push(in, Object{FileObj{file, false}});
  }
  DictRef params;
  if (!in.operands.empty()) {
    if (auto* d = std::get_if<DictObj>(&in.operands.back().v)) {
      params = d->dict;
      in.operands.pop_back();
    }
  }
  // SubFileDecode takes its count and string as operands when no dictionary gives them.
  std::vector<Object> extra;
  if (kind == "SubFileDecode" && !params) {
    LQ_ASSIGN_OR_RETURN(Object eod_string, pop_any(in, op));
    LQ_ASSIGN_OR_RETURN(Object eod_count, pop_any(in, op));
    extra = {std::move(eod_count), std::move(eod_string)};
  }
  LQ_ASSIGN_OR_RETURN(Object source_object, pop_any(in, op));
  FileRef source;
  if (auto* f = std::get_if<FileObj>(&source_object.v)) {
    source = f->file;
  } else if (auto* s = std::get_if<StringObj>(&source_object.v)) {
    LQ_TRY(charge_memory(in, s->size()));
    source = text_file(std::make_shared<std::string>(s->view()));
  } else if (std::holds_alternative<Null>(source_object.v)) {
    source = std::make_shared<FileBody>();
    source->ended = true;
  } else if (auto* a = std::get_if<ArrayObj>(&source_object.v); a && a->executable) {
    source = std::make_shared<FileBody>();
    source->procedure = a->items;
  } else {
    return type_error(op);
  }
  if (source->chain >= kMaxFilterChain) {
    return ConvertError::limit("PostScript filters chain deeper than " + std::to_string(kMaxFilterChain));
  }
  LQ_ASSIGN_OR_RETURN(FileRef filter, make_decode_filter(in, kind, source, params, extra));
  if (!filter) return ConvertError::invalid("PostScript filter '" + kind.substr(0, 64) + "' is not supported");
  filter->chain = source->chain + 1;
  filter->name = kind;
  LQ_TRY(charge_memory(in, sizeof(FileBody)));
  return push(in, Object{FileObj{filter, false}});
}

Status bytes_available(Interpreter& in, std::string_view name) {
  LQ_ASSIGN_OR_RETURN(FileRef file, pop_file(in, name));
  if (file && file->text && !file->closed) {
    const TextSource& t = *file->text;
    return push(in, Object{double(t.text->size() - std::min(t.at, t.text->size()))});
  }
  return push(in, Object{-1.0});
}

}  // namespace

Status run_file_operator(Interpreter& in, Op op) {
  const std::string_view name = operator_name(op);
  switch (op) {
    case Op::ReadString: return read_string(in, name);
    case Op::ReadHexString: return read_hex_string(in, name);
    case Op::ReadLine: return read_line(in, name);
    case Op::Read: {
      LQ_ASSIGN_OR_RETURN(FileRef file, pop_file(in, name));
      int c = -1;
      if (file) {
        LQ_ASSIGN_OR_RETURN(c, file_read_byte(in, *file));
      }
      if (c >= 0) LQ_TRY(push(in, Object{double(c)}));
      return push(in, Object{c >= 0});
    }
    case Op::Filter: return make_filter(in, name);
    case Op::BytesAvailable: return bytes_available(in, name);
    // Closing a filter ends its data, not the file beneath; the program's own text is read on.
    case Op::CloseFile: {
      LQ_ASSIGN_OR_RETURN(FileRef file, pop_file(in, name));
      if (file && !file->text) file->closed = true;
      return ok_status();
    }
    // Flushing a filter reads and drops the rest of its data; the program's text is read on.
    case Op::FlushFile: {
      LQ_ASSIGN_OR_RETURN(FileRef file, pop_file(in, name));
      if (!file || file->text) return ok_status();
      while (true) {
        LQ_ASSIGN_OR_RETURN(const bool more, refill(in, *file));
        if (!more) break;
        file->pending_at = file->pending.size();
      }
      return ok_status();
    }
    case Op::ResetFile: LQ_TRY(pop_file(in, name)); return ok_status();
    default: return ok_status();
  }
}

}  // namespace lq::postscript
