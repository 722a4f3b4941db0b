// O-word control flow over a program held as normalised lines.
#include "cad/gcode/gcode_program.hpp"

#include <cmath>
#include <optional>
#include <unordered_map>

#include "base/ascii.hpp"

namespace lq::gcode {

namespace {

enum class OKind {
  None,
  Sub,
  EndSub,
  Return,
  Call,
  If,
  ElseIf,
  Else,
  EndIf,
  While,
  EndWhile,
  Do,
  DoWhile,
  Repeat,
  EndRepeat,
  Break,
  Continue,
  Other
};

struct OWord {
  OKind kind = OKind::None;
  std::string label;
  std::size_t args = 0;  // offset of the text after the keyword
};

OKind keyword_kind(std::string_view k) {
  if (k == "sub") return OKind::Sub;
  if (k == "endsub") return OKind::EndSub;
  if (k == "return") return OKind::Return;
  if (k == "call") return OKind::Call;
  if (k == "if") return OKind::If;
  if (k == "elseif") return OKind::ElseIf;
  if (k == "else") return OKind::Else;
  if (k == "endif") return OKind::EndIf;
  if (k == "while") return OKind::While;
  if (k == "endwhile") return OKind::EndWhile;
  if (k == "do") return OKind::Do;
  if (k == "repeat") return OKind::Repeat;
  if (k == "endrepeat") return OKind::EndRepeat;
  if (k == "break") return OKind::Break;
  if (k == "continue") return OKind::Continue;
  return OKind::Other;
}

// "o100while[...]" or "n20o<loop>endwhile": the label and the keyword of an O-word line.
OWord read_oword(std::string_view line) {
  std::size_t at = 0;
  if (at < line.size() && line[at] == 'n') {
    ++at;
    while (at < line.size() && (is_ascii_digit(line[at]) || line[at] == '.')) ++at;
  }
  if (at >= line.size() || line[at] != 'o') return {};
  ++at;
  OWord word;
  if (at < line.size() && line[at] == '<') {
    std::size_t name_at = at;
    const std::optional<std::string> name = read_gcode_name(line, name_at);
    if (!name) return {};
    word.label = *name;
    at = name_at;
  } else {
    const std::size_t start = at;
    while (at < line.size() && is_ascii_digit(line[at])) ++at;
    if (at == start) return {};
    word.label = std::string(line.substr(start, at - start));
  }
  const std::size_t start = at;
  while (at < line.size() && is_ascii_letter(line[at])) ++at;
  word.kind = keyword_kind(line.substr(start, at - start));
  word.args = at;
  return word;
}

// The O-word blocks matched: for each line its kind, its partner (sub <-> endsub, loop head
// <-> loop end, a branch -> the next branch), the endif of each branch and the loop head of
// each break and continue.
struct Blocks {
  std::vector<OWord> words;
  std::vector<std::ptrdiff_t> partner, endif_of, loop_of;
  std::unordered_map<std::string, std::size_t> subs;
  std::uint64_t unmatched = 0;
};

void unmatch(Blocks& b, std::size_t i) {
  b.words[i].kind = OKind::Other;
  ++b.unmatched;
}

Blocks match_blocks(const std::vector<std::string>& lines) {
  Blocks b;
  const std::size_t n = lines.size();
  b.words.resize(n);
  b.partner.assign(n, -1);
  b.endif_of.assign(n, -1);
  b.loop_of.assign(n, -1);
  struct Open {
    std::size_t index;
    std::size_t last_branch;
  };
  std::vector<Open> stack;
  const auto top_is = [&](const OWord& w, std::initializer_list<OKind> kinds) {
    if (stack.empty() || b.words[stack.back().index].label != w.label) return false;
    for (const OKind k : kinds) {
      if (b.words[stack.back().index].kind == k) return true;
    }
    return false;
  };
  for (std::size_t i = 0; i < n; ++i) {
    OWord& w = b.words[i];
    w = read_oword(lines[i]);
    switch (w.kind) {
      case OKind::Sub:
      case OKind::If:
      case OKind::Do:
      case OKind::Repeat: stack.push_back({i, i}); break;
      case OKind::While:
        if (top_is(w, {OKind::Do})) {
          w.kind = OKind::DoWhile;
          b.partner[i] = static_cast<std::ptrdiff_t>(stack.back().index);
          b.partner[stack.back().index] = static_cast<std::ptrdiff_t>(i);
          stack.pop_back();
        } else {
          stack.push_back({i, i});
        }
        break;
      case OKind::EndSub:
      case OKind::EndWhile:
      case OKind::EndRepeat: {
        const OKind head = w.kind == OKind::EndSub     ? OKind::Sub
                           : w.kind == OKind::EndWhile ? OKind::While
                                                       : OKind::Repeat;
        if (!top_is(w, {head})) {
          unmatch(b, i);
          break;
        }
        const std::size_t h = stack.back().index;
        b.partner[i] = static_cast<std::ptrdiff_t>(h);
        b.partner[h] = static_cast<std::ptrdiff_t>(i);
        if (head == OKind::Sub) b.subs.emplace(w.label, h);
        stack.pop_back();
        break;
      }
      case OKind::ElseIf:
      case OKind::Else:
      case OKind::EndIf: {
        if (!top_is(w, {OKind::If})) {
          unmatch(b, i);
          break;
        }
        b.partner[stack.back().last_branch] = static_cast<std::ptrdiff_t>(i);
        stack.back().last_branch = i;
        if (w.kind == OKind::EndIf) {
          // Every branch of the chain learns where the chain ends.
          for (std::ptrdiff_t at = static_cast<std::ptrdiff_t>(stack.back().index);
               at >= 0 && at != static_cast<std::ptrdiff_t>(i); at = b.partner[static_cast<std::size_t>(at)]) {
            b.endif_of[static_cast<std::size_t>(at)] = static_cast<std::ptrdiff_t>(i);
          }
          b.endif_of[i] = static_cast<std::ptrdiff_t>(i);
          stack.pop_back();
        }
        break;
      }
      case OKind::Break:
      case OKind::Continue: {
        for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
          const OWord& head = b.words[it->index];
          if (head.label == w.label &&
              (head.kind == OKind::While || head.kind == OKind::Do || head.kind == OKind::Repeat)) {
            b.loop_of[i] = static_cast<std::ptrdiff_t>(it->index);
            break;
          }
        }
        if (b.loop_of[i] < 0) unmatch(b, i);
        break;
      }
      default: break;
    }
  }
  // Blocks still open at the end never close: their heads (and the branches of an open
  // conditional) are skipped, and so are breaks and continues of loops that never close.
  for (const Open& open : stack) {
    std::ptrdiff_t at = static_cast<std::ptrdiff_t>(open.index);
    const bool chain = b.words[open.index].kind == OKind::If;
    while (at >= 0) {
      const std::size_t i = static_cast<std::size_t>(at);
      const std::ptrdiff_t next = chain ? b.partner[i] : -1;
      unmatch(b, i);
      at = next;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const bool jump = b.words[i].kind == OKind::Break || b.words[i].kind == OKind::Continue;
    if (jump && b.words[static_cast<std::size_t>(b.loop_of[i])].kind == OKind::Other) unmatch(b, i);
  }
  return b;
}

std::optional<double> condition(const std::string& line, const OWord& w, const GcodeParameters& params) {
  std::size_t at = w.args;
  return read_gcode_real(line, at, params);
}

}  // namespace

std::string normalise_gcode_line(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  bool in_comment = false;
  for (const char c : raw) {
    if (!in_comment && c == ';') break;
    if (c == '(') {
      in_comment = true;
    } else if (c == ')') {
      in_comment = false;
    } else if (!in_comment && !(c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v')) {
      out += ascii_lower(c);
    }
  }
  return out;
}

namespace {

// One run of a program: the program counter, the stacks of calls and of repeats, and the
// counts the run reports. Each O-word's step moves the program counter.
struct ProgramRun {
  struct Frame {
    std::size_t return_to;
    std::size_t repeats;
  };
  struct Repeat {
    std::size_t head;
    double remaining;
  };

  const std::vector<std::string>& lines;
  GcodeParameters& params;
  const Blocks& b;
  GcodeRunStats& stats;
  std::vector<Frame> calls{};
  std::vector<Repeat> repeats{};
  std::size_t pc = 0;

  static std::size_t at(std::ptrdiff_t v) { return static_cast<std::size_t>(v); }

  // endsub and return: back to the line after the call (past it when no call is open).
  void return_from_call() {
    if (calls.empty()) {
      ++pc;
      return;
    }
    params.leave_call();
    repeats.resize(calls.back().repeats);
    pc = calls.back().return_to;
    calls.pop_back();
  }

  // call: its arguments evaluated and the subroutine entered; a call that cannot be made
  // (no such subroutine, too deep, an argument that does not evaluate) is passed over.
  void call_subroutine(const OWord& w, const std::string& text) {
    const auto sub = b.subs.find(w.label);
    std::vector<double> arguments;
    std::size_t arg_at = w.args;
    bool ok = sub != b.subs.end() && calls.size() < kGcodeMaxCallDepth;
    while (ok && arg_at < text.size()) {
      const std::optional<double> v = read_gcode_real(text, arg_at, params);
      if (!v)
        ok = false;
      else
        arguments.push_back(*v);
    }
    if (!ok) {
      ++stats.unevaluated;
      ++pc;
      return;
    }
    calls.push_back({pc + 1, repeats.size()});
    params.enter_call(arguments);
    pc = sub->second + 1;
  }

  // if: the first branch whose condition holds (else, or past endif); a condition that does
  // not evaluate skips the whole chain.
  void take_if_branch(const OWord& w, const std::string& text) {
    std::optional<double> c = condition(text, w, params);
    std::size_t branch = pc;
    while (c && *c == 0) {
      branch = at(b.partner[branch]);
      const OWord& next = b.words[branch];
      if (next.kind == OKind::ElseIf) {
        c = condition(lines[branch], next, params);
      } else {
        break;  // else or endif: its body follows
      }
    }
    if (!c) {
      ++stats.unevaluated;
      pc = at(b.endif_of[pc]) + 1;
    } else {
      pc = branch + 1;
    }
  }

  void enter_while(const OWord& w, const std::string& text) {
    const std::optional<double> c = condition(text, w, params);
    if (!c) ++stats.unevaluated;
    pc = c && *c != 0 ? pc + 1 : at(b.partner[pc]) + 1;
  }

  void close_do_while(const OWord& w, const std::string& text) {
    const std::optional<double> c = condition(text, w, params);
    if (!c) ++stats.unevaluated;
    pc = c && *c != 0 ? at(b.partner[pc]) + 1 : pc + 1;
  }

  void enter_repeat(const OWord& w, const std::string& text) {
    const std::optional<double> c = condition(text, w, params);
    if (!c) ++stats.unevaluated;
    const double count = c ? std::round(*c) : 0;
    if (count > 0) {
      repeats.push_back({pc, count});
      ++pc;
    } else {
      pc = at(b.partner[pc]) + 1;
    }
  }

  void end_repeat() {
    if (!repeats.empty() && repeats.back().head == at(b.partner[pc]) && --repeats.back().remaining > 0) {
      pc = repeats.back().head + 1;
    } else {
      if (!repeats.empty() && repeats.back().head == at(b.partner[pc])) repeats.pop_back();
      ++pc;
    }
  }

  void break_loop() {
    const std::size_t head = at(b.loop_of[pc]);
    if (b.words[head].kind == OKind::Repeat && !repeats.empty() && repeats.back().head == head) repeats.pop_back();
    pc = at(b.partner[head]) + 1;
  }

  void continue_loop() {
    const std::size_t head = at(b.loop_of[pc]);
    pc = b.words[head].kind == OKind::While ? head : at(b.partner[head]);
  }
};

}  // namespace

// The interpreter loop: one step per line executed, each O-word's step one case of the
// switch, all moving the one program counter of the run.
GcodeRunStats run_gcode_program(const std::vector<std::string>& lines, GcodeParameters& params,
                                const std::function<bool(std::string_view, GcodeParameters&)>& line) {
  GcodeRunStats stats;
  const Blocks b = match_blocks(lines);
  stats.unmatched = b.unmatched;
  ProgramRun run{.lines = lines, .params = params, .b = b, .stats = stats};
  std::size_t& pc = run.pc;
  std::uint64_t steps = 0;
  // Running a line again costs a step per kGcodeRepeatBytesPerStep bytes more, since its
  // evaluation reads the whole line, so a loop over long lines is held to the budget's time as
  // well as a loop over short ones.
  std::size_t reached = 0;  // lines before this one have run (or been passed over) once
  while (pc < lines.size()) {
    const std::string& text = lines[pc];
    if (pc < reached) {
      steps += 1 + text.size() / kGcodeRepeatBytesPerStep;
      if (steps > kGcodeMaxSteps) {
        stats.budget_exhausted = true;
        break;
      }
    } else {
      reached = pc + 1;
    }
    const OWord& w = b.words[pc];
    switch (w.kind) {
      case OKind::None:
        if (!line(text, params)) return stats;
        ++pc;
        break;
      case OKind::Sub: pc = ProgramRun::at(b.partner[pc]) + 1; break;
      case OKind::EndSub:
      case OKind::Return: run.return_from_call(); break;
      case OKind::Call: run.call_subroutine(w, text); break;
      case OKind::If: run.take_if_branch(w, text); break;
      case OKind::ElseIf:
      case OKind::Else: pc = ProgramRun::at(b.endif_of[pc]) + 1; break;
      case OKind::While: run.enter_while(w, text); break;
      case OKind::EndWhile: pc = ProgramRun::at(b.partner[pc]); break;
      case OKind::DoWhile: run.close_do_while(w, text); break;
      case OKind::Repeat: run.enter_repeat(w, text); break;
      case OKind::EndRepeat: run.end_repeat(); break;
      case OKind::Break: run.break_loop(); break;
      case OKind::Continue: run.continue_loop(); break;
      case OKind::Do:
      case OKind::EndIf:
      case OKind::Other: ++pc; break;
    }
  }
  return stats;
}

GcodeSubroutineCounts count_gcode_subroutines(const std::vector<std::string>& lines) {
  const Blocks b = match_blocks(lines);
  GcodeSubroutineCounts counts;
  counts.defined = b.subs.size();
  // A sub's body runs only when called: its lines, up to the matching endsub, are not the
  // program's own.
  std::size_t body_end = 0;
  for (std::size_t i = 0; i < b.words.size(); ++i) {
    const OWord& w = b.words[i];
    if (w.kind == OKind::Sub && b.partner[i] > static_cast<std::ptrdiff_t>(i) && i >= body_end) {
      body_end = static_cast<std::size_t>(b.partner[i]);
    }
    if (w.kind != OKind::Call) continue;
    ++counts.calls;
    if (i >= body_end) ++counts.top_level_calls;
  }
  return counts;
}

}  // namespace lq::gcode
