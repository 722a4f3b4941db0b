/*
 * Guesses from the first bytes of a file which biology, chemistry or data exchange format they
 * hold. Most sniffers pass the head through valid_text, which gives a view of the caller's bytes,
 * and then test the first non-blank line or walk the lines with for_each_line, whose callback
 * returns true to go on and false to stop. The MOL2, RINEX and RXN tests take their text from
 * head_text instead, and the MARC 21 test reads raw bytes. No state outlives a call, and the views
 * are valid only while the head or the local string behind them exists. Some tests overlap, so the
 * order in which a caller asks them affects the result.
 */
#include "document/bio_chem_sniff.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <optional>
#include <string_view>
#include <vector>

#include "detect_tags.hpp"
#include "sniff_lines.hpp"
#include "sniff_text.hpp"
#include "text_numbers.hpp"
#include "text_utf8.hpp"

namespace lq {

namespace {

using sniff::for_each_line;
using sniff::is_unsigned_decimal;
using sniff::starts_with_upper;
using sniff::trim;

constexpr unsigned long long kU16Max = 0xFFFFull;
constexpr unsigned long long kU64Max = ~0ull;

// The head as text when it is valid UTF-8 as a whole; most text sniffers refuse any other
// head, a head cut inside a multi-byte character included.
bool valid_text(HeadBytes head, std::string_view& text) {
  // The view is set before the check, so after a false answer it still holds the refused bytes;
  // callers return at once and do not use it.
  text = head_view(head);
  return is_valid_utf8(text);
}

// The first line of the text that is not empty once trimmed, trimmed; empty when there is
// none.
std::string_view first_non_blank_trimmed(std::string_view text) {
  std::string_view found;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty()) return true;
    found = t;
    return false;
  });
  return found;
}

// The pieces of a text cut at every tab, empty pieces included.
template <std::size_t N>
std::size_t split_tabs(std::string_view text, std::array<std::string_view, N>& out) {
  // "a", tab, tab, "b" gives three pieces, the middle one empty; an empty text gives one empty
  // piece.
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = text.find('\t', start);
    const std::string_view piece = text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
    // Pieces past N are counted but not stored, so callers can tell exactly N fields from more
    // than N: GTF needs exactly nine, SAM at least eleven.
    if (count < N) out[count] = piece;
    ++count;
    if (tab == std::string_view::npos) break;
    // After a trailing tab `start` equals the text's size, where substr is still valid and yields
    // the last, empty piece.
    start = tab + 1;
  }
  return count;
}

// The first "BED-like" data line of a head: trimmed lines, blank, "#", "track" and
// "browser" lines passed over, the first one of at least three fields whose first field
// names a chromosome, scaffold, contig or RefSeq sequence. Its fields, or an empty list.
std::vector<std::string_view> first_bed_like_fields(std::string_view text) {
  // The fields are views into `text`, so the list must not outlive it.
  std::vector<std::string_view> found;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty() || t.front() == '#' || t.starts_with("track") || t.starts_with("browser")) return true;
    std::vector<std::string_view> fields = split_number_list(t);
    if (fields.size() < 3) return true;
    const std::string_view first = fields[0];
    // The prefixes are case-sensitive, and a line with another first field is passed over rather
    // than ending the search. A file that names its chromosomes "1" or "Chr1" therefore gives an
    // empty list.
    if (!first.starts_with("chr") && !first.starts_with("scaffold") && !first.starts_with("contig") &&
        !first.starts_with("NC_"))
      return true;
    found = std::move(fields);
    return false;
  });
  return found;
}

// An ARFF line with everything from the first '%' outside quotes cut off. A quote (' or ")
// opens a stretch closed by the same character; inside it a backslash escapes the next
// character.
std::string_view cut_arff_comment(std::string_view line) {
  // Zero while outside quotes, else the character that must close the stretch; the other kind of
  // quote inside it is ordinary text.
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote != 0) {
      if (c == '\\') {
        // Steps over the escaped character, so in 'a\'%' the middle quote does not close the
        // stretch and the '%' is kept. A backslash at the end of the line just ends the loop.
        ++i;
      } else if (c == quote) {
        quote = 0;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '%') {
      return line.substr(0, i);
    }
  }
  // Also reached when a quote is left open: a '%' behind it counts as quoted and nothing is cut.
  return line;
}

// The first word of a text delimited by ASCII white space.
std::string_view first_ascii_word(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && sniff::is_ascii_white_space(text[i])) ++i;
  std::size_t j = i;
  while (j < text.size() && !sniff::is_ascii_white_space(text[j])) ++j;
  return text.substr(i, j - i);
}

// A fixed-column count field of a molfile counts line: bytes [from, to) of the line, which
// must reach `to` with both ends on character boundaries, trimmed, an unsigned decimal.
bool molfile_count_field(std::string_view line, std::size_t from, std::size_t to) {
  if (line.size() < to) return false;
  const auto boundary = [&](std::size_t at) {
    // UTF-8 continuation bytes have the form 10xxxxxx; a cut in front of one would split a
    // character. The end of the line counts as a boundary.
    return at >= line.size() || (static_cast<unsigned char>(line[at]) & 0xC0) != 0x80;
  };
  if (!boundary(from) || !boundary(to)) return false;
  return is_unsigned_decimal(trim(line.substr(from, to - from)), kU64Max);
}

}  // namespace

bool sniff_arff(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  bool relation = false;
  bool attribute = false;
  for_each_line(text, [&](std::string_view line) {
    // The comment is cut first, so a keyword behind a '%' is not seen; lower-casing lets
    // "@RELATION" match as well.
    const std::string word = ascii_lower(first_ascii_word(trim(cut_arff_comment(line))));
    if (word == "@relation") relation = true;
    if (word == "@attribute") attribute = true;
    // The two keywords may come in either order, with other lines between them; reading stops once
    // both are seen.
    return !(relation && attribute);
  });
  return relation && attribute;
}

bool sniff_bed(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  const std::vector<std::string_view> fields = first_bed_like_fields(text);
  // The lower bound also catches the empty list returned when no data line was found.
  if (fields.size() < 3 || fields.size() > 12) return false;
  return is_unsigned_decimal(fields[1], kU64Max) && is_unsigned_decimal(fields[2], kU64Max);
}

bool sniff_bedgraph(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  const std::string lower = ascii_lower(text);
  bool track = false;
  for_each_line(lower, [&](std::string_view line) {
    if (skip_unicode_white_space(line).starts_with("track") && contains(line, "type=bedgraph")) track = true;
    return !track;
  });
  if (track) return true;
  const std::vector<std::string_view> fields = first_bed_like_fields(text);
  // Without a track line, exactly four fields with a number in the last are needed. A line with
  // the fields chr1, 100, 200 and 5 satisfies sniff_bed too, so the caller's order decides between
  // them.
  return fields.size() == 4 && parse_f64_text(std::string(fields[3])).has_value();
}

bool sniff_clustal(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  return starts_with_upper(first_non_blank_trimmed(text), "CLUSTAL");
}

bool sniff_dif(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  // The first non-empty line must be TABLE; DATA must then come within 16 non-empty lines.
  bool table = false;
  // Counts the non-empty lines after TABLE that are not DATA.
  int after_table = 0;
  bool found = false;
  bool refused = false;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty()) return true;
    if (!table) {
      if (t != "TABLE") {
        refused = true;
        return false;
      }
      table = true;
      return true;
    }
    if (t == "DATA") {
      found = true;
      return false;
    }
    // DATA is tested before counting, so it is still accepted as the 16th non-empty line after
    // TABLE, but not as the 17th.
    return ++after_table < 16;
  });
  return !refused && found;
}

// A UniProt entry opens with the same prefix and is accepted here too; sniff_uniprot is the
// narrower test and has to be asked first to be told apart.
bool sniff_embl(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  return starts_with_upper(first_non_blank_trimmed(text), "ID   ");
}

bool sniff_fasta(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  return first_non_blank_trimmed(text).starts_with('>');
}

bool sniff_fastq(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  std::array<std::string_view, 4> lines;
  std::size_t count = 0;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty()) return true;
    // The index stays below four because the callback stops as soon as the fourth line is stored.
    lines[count++] = t;
    return count < lines.size();
  });
  if (count < lines.size()) return false;
  // The quality line must be at least as long as the sequence line. A head that ends inside it is
  // refused: 100 bases with only 60 quality characters in view answer no.
  return lines[0].starts_with('@') && lines[2].starts_with('+') && lines[3].size() >= lines[1].size();
}

bool sniff_genbank(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  const std::string_view first = first_non_blank_trimmed(text);
  // Trimming removes blanks after a bare "LOCUS", hence the separate length test; otherwise a
  // space must follow, so "LOCUSTS" is refused.
  return (first.size() == 5 && starts_with_upper(first, "LOCUS")) || starts_with_upper(first, "LOCUS ");
}

bool sniff_gff3(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  return starts_with_ascii_ci(first_non_blank_trimmed(text), "##gff-version");
}

bool sniff_gtf(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  bool answer = false;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty() || t.front() == '#') return true;
    std::array<std::string_view, 9> pieces;
    if (split_tabs(t, pieces) != pieces.size()) return true;
    if (pieces[0].empty() || pieces[2].empty() || pieces[3].empty() || pieces[8].empty()) return true;
    if (!is_unsigned_decimal(pieces[3], kU64Max) || !is_unsigned_decimal(pieces[4], kU64Max)) return true;
    answer = contains(pieces[8], "gene_id") || contains(pieces[8], "transcript_id");
    // The first line with nine columns and numeric positions settles the answer. If its last
    // column reads "ID=gene1", as in GFF3, the search ends with no.
    return false;
  });
  return answer;
}

bool sniff_maf(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  bool found = false;
  for_each_line(text, [&](std::string_view line) {
    // The marker may stand on any line of the head, not just the first.
    found = starts_with_ascii_ci(trim(line), "##maf");
    return !found;
  });
  return found;
}

bool sniff_marc21(std::span<const std::uint8_t> head) {
  // The leader takes 24 bytes; this check keeps the digit reads at offsets 0 to 4 and 12 to 16
  // inside the head.
  if (head.size() < 24) return false;
  const auto number = [&](std::size_t at) -> std::optional<std::size_t> {
    std::size_t value = 0;
    for (std::size_t i = at; i < at + 5; ++i) {
      if (head[i] < '0' || head[i] > '9') return std::nullopt;
      value = value * 10 + (head[i] - '0');
    }
    return value;
  };
  const std::optional<std::size_t> record_length = number(0);
  if (!record_length || *record_length < 25) return false;
  const std::optional<std::size_t> base = number(12);
  // The data must start after the leader and before the end of the record.
  if (!base || *base < 24 || *base >= *record_length) return false;
  // The head may end before the directory does, so the scan stops at whichever comes first.
  const std::size_t end = std::min(*base, head.size());
  for (std::size_t at = 24; at < end; ++at) {
    if (head[at] != 0x1E) continue;
    const std::size_t k = at - 24;
    // The first 0x1E ends the directory, which is made of 12-byte entries. Found at offset 60 it
    // leaves 36 bytes, three entries, and answers yes; at 61 it leaves 37 and at 24 none, and both
    // answer no.
    return k != 0 && k % 12 == 0;
  }
  return false;
}

FormatTag sniff_mol(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return kNotMolfile;
  std::array<std::string_view, 4> lines;
  std::size_t count = 0;
  for_each_line(text, [&](std::string_view line) {
    // Lines are kept untrimmed and blank ones count, because the counts line is found by its
    // position, the fourth, and its fields by their columns.
    lines[count++] = line;
    return count < lines.size();
  });
  if (count < lines.size()) return kNotMolfile;
  const std::string_view counts = lines[3];
  // For a counts line starting "  6  5" the two fields are "  6" and "  5", which trim to 6 and 5.
  if (!molfile_count_field(counts, 0, 3) || !molfile_count_field(counts, 3, 6)) return kNotMolfile;
  for (std::string_view line : lines)
    if (contains(line, "V3000")) return detect_tags::kTagMol;
  // The record separator is looked for in the whole head, so an SD file whose first "$$$$" lies
  // beyond it is reported as a single molfile.
  if (contains(counts, "V2000")) return contains(text, "$$$$") ? detect_tags::kTagSdf : detect_tags::kTagMol;
  return kNotMolfile;
}

bool sniff_mol2(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  bool found = false;
  int seen = 0;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view t = trim(line);
    // The prefix is 17 characters long, so the size test turns the prefix match into a match of
    // the whole line.
    found = t.size() == 17 && starts_with_upper(t, "@<TRIPOS>MOLECULE");
    // At most 32 lines are examined, blank ones included.
    return !found && ++seen < 32;
  });
  return found;
}

bool sniff_newick(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  const std::string_view rest = skip_unicode_white_space(text);
  // The closing semicolon must lie within the head, so a tree that runs past its end is refused.
  return rest.starts_with('(') && contains(rest, ";");
}

bool sniff_nexus(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  return starts_with_upper(first_non_blank_trimmed(text), "#NEXUS");
}

bool sniff_rinex(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  bool found = false;
  int seen = 0;
  for_each_line(text, [&](std::string_view line) {
    std::string upper(line);
    for (char& c : upper) c = sniff::upper_ascii(c);
    found = contains(upper, "RINEX VERSION / TYPE");
    return !found && ++seen < 64;
  });
  return found;
}

bool sniff_rxn(std::span<const std::uint8_t> head) {
  const std::string text = head_text(head);
  // `first` will point into this string, so it has to live until the final comparison.
  std::string_view first;
  bool any = false;
  for_each_line(text, [&](std::string_view line) {
    first = trim(line);
    any = true;
    // Stops after one line even if it is blank, so a leading empty line makes the answer no.
    return false;
  });
  if (!any) return false;
  return first == "$RXN" || (first.size() > 4 && first.starts_with("$RXN "));
}

bool sniff_sam(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  bool found = false;
  for_each_line(text, [&](std::string_view line) {
    // Header lines are tested untrimmed: an indented "@HD" does not count.
    found = line.starts_with("@HD\t") || line.starts_with("@SQ\t");
    return !found;
  });
  if (found) return true;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view t = trim(line);
    if (t.empty() || t.front() == '@') return true;
    std::array<std::string_view, 11> fields;
    if (split_tabs(t, fields) < fields.size()) return true;
    // With no header found, an alignment line decides: column 2, the flag, must be a number within
    // 16 bits and column 4, the position, a plain number. Lines that fail are passed over.
    found = is_unsigned_decimal(fields[1], kU16Max) && is_unsigned_decimal(fields[3], kU64Max);
    return !found;
  });
  return found;
}

bool sniff_stockholm(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  const std::string_view first = first_non_blank_trimmed(text);
  // The text is 15 characters long, so the size test demands the whole line; "# STOCKHOLM 1.01" is
  // refused.
  return first.size() == 15 && starts_with_upper(first, "# STOCKHOLM 1.0");
}

bool sniff_sylk(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  bool first_seen = false;
  bool answer = false;
  for_each_line(text, [&](std::string_view line) {
    if (trim(line).empty()) return true;
    if (!first_seen) {
      first_seen = true;
      std::string_view rest = line;
      while (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
      // Any other first line ends the walk with `answer` still false; a match goes on to look for
      // a cell record.
      return trim(rest).starts_with("ID;");
    }
    // "ID;" alone is not enough: a later line must start with "C;".
    answer = skip_unicode_white_space(line).starts_with("C;");
    return !answer;
  });
  return answer;
}

bool sniff_uniprot(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  const std::string_view first = first_non_blank_trimmed(text);
  if (!starts_with_upper(first, "ID   ")) return false;
  // The review status is matched in the line's ASCII upper-case form ("Reviewed;" as the
  // entries write it).
  std::string upper(first);
  for (char& c : upper) c = sniff::upper_ascii(c);
  return contains(upper, "REVIEWED;") || contains(upper, "UNREVIEWED;");
}

bool sniff_vcf(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  bool found = false;
  for_each_line(text, [&](std::string_view line) {
    const std::string_view t = skip_unicode_white_space(line);
    // The column header line alone is enough, so a head without the version line can still match;
    // that test is case-sensitive and needs the tab.
    found = starts_with_ascii_ci(t, "##fileformat=vcf") || t.starts_with("#CHROM\t");
    return !found;
  });
  return found;
}

bool sniff_wig(std::span<const std::uint8_t> head) {
  std::string_view text;
  if (!valid_text(head, text)) return false;
  bool found = false;
  for_each_line(text, [&](std::string_view line) {
    const std::string lower = ascii_lower(trim(line));
    // The blank after the step keywords is part of the match, so longer words starting the same
    // way fail. The track type may stand anywhere in a line.
    found = lower.starts_with("fixedstep ") || lower.starts_with("variablestep ") || contains(lower, "type=wiggle_0");
    return !found;
  });
  return found;
}

}  // namespace lq
