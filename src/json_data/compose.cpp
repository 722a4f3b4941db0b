// The "compose" format: Docker Compose files in YAML or JSON, summarised as one row per
// service (image reference and counts only). Environment values, commands, health checks,
// configs and secrets are never shown; nothing is interpolated, merged, pulled or run.
#include "json_data/json_data.hpp"

#include <array>
#include <string_view>

#include "api_config/yaml_loader.hpp"
#include "base/text_utf8.hpp"
#include "json_data/internal.hpp"
#include "sniff/sniff_head.hpp"
#include "sniff/sniff_text.hpp"
#include "summary_kit/json_summary.hpp"

namespace lq {
namespace {

using json_data::bump;
using json_data::has_any;
using json_data::kEmDash;

// 64 MiB (64 × 1024 × 1024), the read cap for both syntaxes; YAML meets the tighter cap below once
// its syntax is known.
constexpr std::uint64_t kComposeMaxInput = 67108864;
constexpr std::size_t kComposeMaxYaml = 16777216;
// The limit messages spell this number out, so the constant and both texts have to change
// together.
constexpr std::size_t kComposeMaxServices = 100000;

// The last two numbers are the value count and the string length in bytes that the messages quote.
// The nesting depth of 100 appears only in its message and is not set here.
const JsonWalkLimits kComposeLimits{"Docker Compose JSON nesting exceeds 100 levels",
                                    "Docker Compose JSON contains more than 300000 values",
                                    "Docker Compose JSON string exceeds 2097152 bytes", 300000, 2097152};

constexpr json_data::PageStamp kComposeStamp{
    "compose", "Docker Compose",
    "Docker Compose services and resource references are rendered as inert metadata; no runtime operation is "
    "performed"};

using Row = std::vector<std::string>;

// The common result of the JSON and YAML readers, which lets render_compose work without knowing
// which syntax was read.
struct ComposeSummary {
  std::vector<std::string> lines;
  std::vector<Row> rows;
};

// Notices shared by both syntaxes; convert_compose adds one more that names the syntax it read.
Warnings compose_notices() {
  return {
      "Docker Compose services and resource references are rendered inertly; Docker daemon access, image "
      "pull/build, command, healthcheck, network, volume, config and secret operations are never executed",
      "Compose interpolation, include and merge semantics are not evaluated; secret and environment values "
      "remain omitted"};
}

// The service being scanned in YAML; turned into a row when the next service or section
// begins.
struct ComposeService {
  std::string name;
  std::string image;
  bool build = false;
  bool command = false;
  // Block entries and inline values both add to these counts while the service is open.
  std::uint64_t ports = 0, depends = 0, volumes = 0, networks = 0, secrets = 0;
};

// With build set, an empty image gives "build" and "nginx" gives "nginx + build". Without build,
// an empty image gives a dash.
std::string image_cell(std::string image, bool build) {
  if (image.empty()) return build ? "build" : std::string(kEmDash);
  return build ? image + " + build" : image;
}

// Both readers build their rows here, so the six cells stay in the order of the headings in
// render_compose. The last cell packs three facts: two networks, one secret and a command give
// "net:2 sec:1 cmd".
Row service_row(std::string name, std::string image_text, std::uint64_t ports, std::uint64_t depends,
                std::uint64_t volumes, std::uint64_t networks, std::uint64_t secrets, bool command) {
  return {truncate_text_2mib(name),
          truncate_text_2mib(image_text),
          std::to_string(ports),
          std::to_string(depends),
          std::to_string(volumes),
          "net:" + std::to_string(networks) + " sec:" + std::to_string(secrets) + (command ? " cmd" : "")};
}

// An array counts its elements, an object its members, a string 1 when it holds anything
// besides white space; everything else 0.
std::uint64_t compose_json_count(const JsonValue* v) {
  // An absent member arrives as null, so callers can pass the result of member() straight in.
  if (v == nullptr) return 0;
  if (v->is_array()) return v->elements.size();
  if (v->is_object()) return v->members.size();
  if (v->is_string()) return trim_unicode_white_space(v->string).empty() ? 0 : 1;
  return 0;
}

// A service whose value is not an object, such as null, still gets a row with its name, a dash and
// zero counts, so the number of rows matches the "Services" line.
Row compose_json_service_row(const JsonMember& member) {
  const JsonValue& v = member.value;
  if (!v.is_object()) return service_row(member.name, std::string(kEmDash), 0, 0, 0, 0, 0, false);
  // Only the presence of the key matters; its value is not looked at.
  const bool build = v.has_member("build");
  std::string image;
  if (const JsonValue* i = v.member("image"); i != nullptr && i->is_string()) {
    image = i->string;
  } else {
    image = build ? "build" : std::string(kEmDash);
  }
  // The comparison keeps the fallback text set just above from becoming "build + build", while an
  // image "nginx" with a build key becomes "nginx + build".
  if (build && image != "build") image += " + build";
  return service_row(member.name, std::move(image), compose_json_count(v.member("ports")),
                     compose_json_count(v.member("depends_on")), compose_json_count(v.member("volumes")),
                     compose_json_count(v.member("networks")), compose_json_count(v.member("secrets")),
                     v.has_member("command"));
}

// Checks run from the outside in: an object root, then a services object that is neither empty nor
// over the limit. The count is tested before rows are built, so an oversized file costs no row
// memory.
Result<ComposeSummary> compose_json_summary(const JsonValue& root) {
  if (!root.is_object()) return ConvertError::invalid("Docker Compose JSON root must be an object");
  const JsonValue* services = root.member("services");
  if (services == nullptr || !services->is_object()) {
    return ConvertError::invalid("Docker Compose JSON requires a services object");
  }
  if (services->members.empty()) return ConvertError::invalid("Docker Compose JSON services object is empty");
  if (services->members.size() > kComposeMaxServices) {
    return ConvertError::limit("Docker Compose services exceed 100000");
  }
  ComposeSummary out;
  for (const JsonMember& member : services->members) out.rows.push_back(compose_json_service_row(member));
  // Name and version are optional and shown only when they are strings; a numeric version adds no
  // line and is no error.
  if (const JsonValue* name = root.member("name"); name != nullptr && name->is_string()) {
    out.lines.push_back("Name: " + truncate_text_2mib(name->string));
  }
  out.lines.push_back("Services: " + std::to_string(services->members.size()));
  out.lines.push_back("Networks: " + std::to_string(compose_json_count(root.member("networks"))));
  out.lines.push_back("Volumes: " + std::to_string(compose_json_count(root.member("volumes"))));
  out.lines.push_back("Secrets: " + std::to_string(compose_json_count(root.member("secrets"))));
  out.lines.push_back("Configs: " + std::to_string(compose_json_count(root.member("configs"))));
  if (const JsonValue* version = root.member("version"); version != nullptr && version->is_string()) {
    out.lines.push_back("Version: " + truncate_text_2mib(version->string));
  }
  return out;
}

// The YAML scan reads block structure by relative indentation (IndentLevels), so a file
// indented four spaces per level reads as its two-space twin: level 1 is a service or a
// section entry, level 2 a service key, level 3 a list entry or nested key of one.
class ComposeYamlScan {
 public:
  // Takes one line without its line break, in file order, since the meaning of a line depends on
  // the levels and keys seen before it. A service stays open across calls until flush() turns it
  // into a row.
  Status line(std::string_view raw) {
    const std::string_view t = trim_unicode_white_space(raw);
    // Blank and comment lines leave before the level is worked out, so their indentation cannot
    // disturb the structure.
    if (t.empty() || t.front() == '#') return ok_status();
    // A document marker closes the open service and forgets the position, but keeps the rows and
    // section totals. Several documents in one file therefore add up to one summary.
    if (t == "---" || t == "...") {
      LQ_TRY(flush());
      in_services_ = false;
      section_ = nullptr;
      service_key_.reset();
      levels_.reset();
      return ok_status();
    }
    // The flag marks a list entry, which YAML allows to stand in the same column as its parent
    // key, so indentation alone would not place it.
    const std::size_t level = levels_.level(line_indent(raw), t.starts_with('-'));
    const std::size_t colon = t.find(':');
    const bool has_colon = colon != std::string_view::npos;
    if (level == 0) {
      // Any top-level line ends the services section or starts it anew, so the last service must
      // be stored before the state changes.
      LQ_TRY(flush());
      service_key_.reset();
      if (!has_colon) {
        in_services_ = false;
        section_ = nullptr;
        return ok_status();
      }
      const std::string key = unquote_scalar(t.substr(0, colon));
      in_services_ = key == "services";
      section_ = nullptr;
      // section_ points at one of this object's own totals, so a copied or moved scan would go on
      // adding to the totals of its source.
      if (key == "networks") section_ = &networks_;
      if (key == "volumes") section_ = &volumes_;
      if (key == "secrets") section_ = &secrets_;
      if (key == "configs") section_ = &configs_;
      // Counts items written on the key's own line; entries on the lines below are added one by
      // one in the branch for level 1.
      if (section_ != nullptr) bump(*section_, count_flow_items(yaml_scalar_text(t.substr(colon + 1))));
      return ok_status();
    }
    if (!in_services_) {
      // Only direct entries count. With "front:" and "back:" under networks, and "driver: bridge"
      // one level deeper under "front:", the total is 2.
      if (level == 1 && section_ != nullptr && has_colon) bump(*section_);
      return ok_status();
    }
    if (level == 1) {
      // A line at service level ends the previous service even when it turns out not to name a new
      // one. Deeper lines then find no open service and are ignored.
      LQ_TRY(flush());
      if (!has_colon) {
        service_key_.reset();
        return ok_status();
      }
      std::string name = unquote_scalar(t.substr(0, colon));
      if (name.empty()) return ok_status();
      open_.emplace();
      open_->name = std::move(name);
      service_key_.reset();
      // A value on the service's own line, such as a flow map, is not taken apart. The placeholder
      // key matches no counter in service_count, so the service keeps its name and zero counts.
      if (!yaml_scalar_text(t.substr(colon + 1)).empty()) service_key_ = "service_inline";
      return ok_status();
    }
    if (level == 2) {
      if (!has_colon) return ok_status();
      // The key is remembered for the level 3 lines that follow, while a value on the same line is
      // handled at once.
      service_key_ = unquote_scalar(t.substr(0, colon));
      if (open_) apply_service_key(*service_key_, yaml_scalar_text(t.substr(colon + 1)));
      return ok_status();
    }
    // Each list entry or nested key directly under a counted key adds one: two "- " lines under
    // ports give 2. Anything deeper, such as a condition under a depends_on entry, is level 4 and
    // is not counted.
    if (level == 3 && open_ && service_key_ && (t.starts_with('-') || has_colon)) {
      if (std::uint64_t* count = service_count(*service_key_)) bump(*count);
    }
    return ok_status();
  }

  // Stores the open service as a row and does nothing when none is open, so it can be called at
  // every boundary. The limit is tested before the push: row 100000 is accepted and the next one
  // fails.
  Status flush() {
    if (!open_) return ok_status();
    if (rows_.size() >= kComposeMaxServices) return ConvertError::limit("Docker Compose services exceed 100000");
    ComposeService& s = *open_;
    rows_.push_back(service_row(std::move(s.name), image_cell(std::move(s.image), s.build), s.ports, s.depends,
                                s.volumes, s.networks, s.secrets, s.command));
    open_.reset();
    return ok_status();
  }

  // Callable only on an rvalue because it moves the rows out and leaves the scan spent. The flush
  // comes first, since no later line closes the last service.
  Result<ComposeSummary> finish() && {
    LQ_TRY(flush());
    if (rows_.empty()) return ConvertError::invalid("Docker Compose YAML requires a non-empty services map");
    ComposeSummary out;
    // The row count has to be read before the rows are moved below.
    out.lines = {"Services: " + std::to_string(rows_.size()), "Networks: " + std::to_string(networks_),
                 "Volumes: " + std::to_string(volumes_), "Secrets: " + std::to_string(secrets_),
                 "Configs: " + std::to_string(configs_)};
    out.rows = std::move(rows_);
    return out;
  }

 private:
  // The pointer leads into open_ and is valid only until flush() resets it, so callers use it at
  // once.
  std::uint64_t* service_count(std::string_view key) {
    if (!open_) return nullptr;
    if (key == "ports") return &open_->ports;
    if (key == "depends_on") return &open_->depends;
    if (key == "volumes") return &open_->volumes;
    if (key == "networks") return &open_->networks;
    if (key == "secrets") return &open_->secrets;
    return nullptr;
  }

  // Needs an open service, which line() checks before the call. For build and command only the
  // presence is recorded, so a command's text never reaches the row.
  void apply_service_key(std::string_view key, std::string_view value) {
    if (key == "image") {
      open_->image = truncate_text_2mib(value);
    } else if (key == "build") {
      open_->build = true;
    } else if (key == "command") {
      open_->command = true;
    } else if (std::uint64_t* count = service_count(key)) {
      bump(*count, count_flow_items(value));
    }
  }

  IndentLevels levels_;
  bool in_services_ = false;
  // Null inside services and under any top-level key whose entries are not counted.
  std::uint64_t* section_ = nullptr;
  // Empty between the start of a service and its first key, so stray deeper lines have nothing to
  // count towards.
  std::optional<std::string> service_key_;
  std::optional<ComposeService> open_;
  std::vector<Row> rows_;
  std::uint64_t networks_ = 0, volumes_ = 0, secrets_ = 0, configs_ = 0;
};

Result<ComposeSummary> scan_compose_yaml(std::string_view text) {
  ComposeYamlScan scan;
  std::size_t at = 0;
  // With "<=" the empty rest after a final newline, or an empty text, is passed on as one blank
  // line, which line() ignores.
  while (at <= text.size()) {
    const std::size_t next = text.find('\n', at);
    const std::size_t end = next == std::string_view::npos ? text.size() : next;
    std::string_view line = text.substr(at, end - at);
    // Removes the carriage return of a CRLF ending so that it does not count as part of the line.
    if (line.ends_with('\r')) line.remove_suffix(1);
    LQ_TRY(scan.line(line));
    if (next == std::string_view::npos) break;
    at = next + 1;
  }
  return std::move(scan).finish();
}

// The six headings must match the order of the cells in service_row.
ConvertResult render_compose(ComposeSummary summary, Warnings warnings, PageSink& sink, const ConvertOptions& options) {
  std::vector<DocumentBlock> blocks = summary_kit::summary_blocks(
      "Docker Compose", summary.lines, {"Service", "Image/build", "Ports", "Depends", "Volumes", "Net/sec/cmd"},
      std::move(summary.rows));
  return json_data::render_stamped(std::move(blocks), kComposeStamp, std::move(warnings), sink, options);
}

}  // namespace

// The head is searched for quoted key names and not parsed, so a document cut off in the middle
// can still match. "services" alone is too common a key, hence the second one from the list.
bool sniff_compose_json(HeadBytes head) {
  const DecodedHead h = decode_head(head);
  if (!h.rest_starts_with('{') || !h.has("\"services\"")) return false;
  return has_any(h, {"\"image\"", "\"build\"", "\"environment\"", "\"restart\"", "\"container_name\"", "\"expose\"",
                     "\"healthcheck\"", "\"deploy\"", "\"profiles\"", "\"ports\"", "\"depends_on\"", "\"volumes\"",
                     "\"networks\"", "\"secrets\""});
}

// Looks for a known service key under a service under a top-level "services". The lines
// "services:", "  web:" and "    image: nginx" are enough for a yes.
bool sniff_compose(HeadBytes head) {
  const std::string_view text = head_view(head);
  if (!is_valid_utf8(text)) return false;
  static constexpr std::array<std::string_view, 16> kServiceKeys = {
      "image",   "build",    "ports",    "expose",     "deploy",     "command",     "restart",     "volumes",
      "secrets", "profiles", "networks", "entrypoint", "depends_on", "environment", "healthcheck", "container_name"};
  bool in_services = false;
  bool service_seen = false;
  // The callback returns true to stop the search for a yes and for a no alike, so the verdict is
  // kept here instead of in the result of any_line.
  bool answer = false;
  any_line(text, [&](std::string_view line) {
    const std::string_view t = trim_unicode_white_space(line);
    if (t.empty() || t.front() == '#' || t == "---" || t == "...") return false;
    std::string_view key;
    if (!yaml_line_key(t, key)) return false;
    const std::size_t indent = leading_white_space_bytes(line);
    if (indent == 0) {
      if (key == "kind" || key == "apiVersion") return true;  // a Kubernetes-like head: no
      in_services = key == "services";
      // Each top-level key starts afresh, so a service seen in an earlier section cannot vouch for
      // keys in a later one.
      service_seen = false;
    } else if (in_services && indent == 2) {
      // Detection expects exactly two columns for a service name, which is stricter than the
      // relative levels used by the YAML scan.
      service_seen = true;
    } else if (in_services && service_seen && indent >= 4) {
      for (const std::string_view k : kServiceKeys) {
        if (key == k) {
          answer = true;
          return true;
        }
      }
    }
    return false;
  });
  return answer;
}

ConvertResult convert_compose(const Path& input_path, const ConvertOptions& options, PageSink& sink) {
  LQ_ASSIGN_OR_RETURN(const std::string text,
                      summary_kit::read_utf8_input(input_path, options, kComposeMaxInput, "Docker Compose input",
                                                   "Docker Compose input must be UTF-8: "));
  // A text that starts as a JSON object goes only through the JSON reader; a parse error there is
  // returned and YAML is not tried as a second chance.
  if (summary_kit::starts_as_json_object(text)) {
    LQ_ASSIGN_OR_RETURN(const JsonValue root,
                        json_data::parse_vocabulary_json(text, kComposeLimits, "invalid Docker Compose JSON: "));
    LQ_ASSIGN_OR_RETURN(ComposeSummary summary, compose_json_summary(root));
    Warnings warnings = compose_notices();
    warnings.push_back("Compose JSON command, environment, healthcheck, config and secret values are omitted");
    return render_compose(std::move(summary), std::move(warnings), sink, options);
  }
  // Tested after the JSON branch, so JSON may use the full 64 MiB and only YAML is held to 16 MiB.
  if (text.size() > kComposeMaxYaml) return ConvertError::limit("Docker Compose YAML exceeds 16777216 bytes");
  // The loader can reject the document and supplies warnings, but the rows come from the separate
  // line scan of the same text.
  LQ_ASSIGN_OR_RETURN(YamlPreview loaded, load_yaml_document(text));
  LQ_ASSIGN_OR_RETURN(ComposeSummary summary, scan_compose_yaml(text));
  // Warnings from the loader come first, then the shared notices, then the one for YAML.
  Warnings warnings = std::move(loaded.warnings);
  for (std::string& notice : compose_notices()) warnings.push_back(std::move(notice));
  warnings.push_back("Compose YAML command, environment, healthcheck, config and secret values are omitted");
  return render_compose(std::move(summary), std::move(warnings), sink, options);
}

}  // namespace lq
