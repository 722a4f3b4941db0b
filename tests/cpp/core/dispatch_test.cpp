// Walks the whole dispatch table: tag numbering, ids, shapes and what every entry answers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "driver/dispatch_table.hpp"

namespace lq {
namespace {

// Checks the dispatch table as data, then by running it. The first two tests compare each row's
// tag, id, shape and stored function type, and pin chosen rows by value. The last two call
// dispatch_converter with a scratch file or a missing path, and look at the error and the pages
// that come back. Shapes that share a function type, such as the two flag shapes, cannot be told
// apart here, so the pinned rows cover that difference.
bool shape_matches_fn(const DispatchRow& row) {
  switch (row.shape) {
    case CallShape::Path:
    case CallShape::PathTexts: return std::holds_alternative<PathEntry>(row.fn);
    case CallShape::PathLabel: return std::holds_alternative<PathLabelEntry>(row.fn);
    case CallShape::PathTag: return std::holds_alternative<PathTagEntry>(row.fn);
    case CallShape::PathFlag0:
    case CallShape::PathFlag1: return std::holds_alternative<PathFlagEntry>(row.fn);
    case CallShape::File: return std::holds_alternative<FileEntry>(row.fn);
    case CallShape::FileBytes: return std::holds_alternative<FileBytesEntry>(row.fn);
    case CallShape::FileBytesPages: return std::holds_alternative<FileBytesPagesEntry>(row.fn);
    case CallShape::FileFlag0:
    case CallShape::FileFlag1: return std::holds_alternative<FileFlagEntry>(row.fn);
    case CallShape::ByExtension: return std::holds_alternative<ByExtension>(row.fn);
  }
  // Reached only by a shape outside the cases above. Without a default label, a compiler that
  // warns about switches can point out a newly added shape.
  return false;
}

TEST(DispatchTable, CoversEveryTagOnceWithDistinctLowercaseIds) {
  auto rows = dispatch_rows();
  ASSERT_EQ(rows.size(), kFormatTagCount);
  std::set<std::string_view> ids;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const DispatchRow& row = rows[i];
    // Tag and position must be equal, because the next test finds its rows by using the tag as an
    // index.
    EXPECT_EQ(row.tag, i);
    EXPECT_FALSE(row.id.empty());
    for (char c : row.id) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') << row.id;
    // insert() reports false in its second member when the id is already in the set.
    EXPECT_TRUE(ids.insert(row.id).second) << "duplicate id " << row.id;
    EXPECT_TRUE(shape_matches_fn(row)) << row.id;
    EXPECT_EQ(format_id(row.tag), row.id);
    EXPECT_EQ(format_tag_from_id(row.id), row.tag);
  }
  // Failed lookups are ordinary answers: a tag without a row gives an empty id, and an unknown id
  // gives no tag.
  EXPECT_EQ(format_id(293), "");
  EXPECT_FALSE(format_tag_from_id("nope").has_value());
}

// The entry is the function's name as text. Where the file extension decides between two
// functions, both names are joined by "or".
struct Expect {
  FormatTag tag;
  const char* id;
  const char* entry;
  CallShape shape;
};

// Pins rows whose neighbours differ only in a flag or a shape, such as fasta with PathFlag0 and
// fastq with PathFlag1, where a swap would still pass the type check.
TEST(DispatchTable, RowsWithSpecialShapes) {
  const Expect cases[] = {
      {0, "pdf", "convert_pdf", CallShape::Path},
      {20, "doc", "convert_doc", CallShape::PathLabel},
      {43, "dxf", "convert_cad", CallShape::Path},
      {76, "vrml", "convert_vrml", CallShape::File},
      {81, "pts", "convert_pts", CallShape::FileBytesPages},
      {86, "unv", "convert_unv", CallShape::FileBytes},
      {87, "csv", "convert_csv", CallShape::Path},
      {94, "ifc", "convert_ifc", CallShape::FileFlag0},
      {95, "ifcxml", "convert_ifc", CallShape::FileFlag1},
      {107, "fasta", "convert_fastx", CallShape::PathFlag0},
      {108, "fastq", "convert_fastx", CallShape::PathFlag1},
      {117, "netcdf", "convert_netcdf", CallShape::PathTexts},
      {154, "ical", "convert_ical", CallShape::PathTexts},
      {163, "visio", "convert_visio or convert_vsdx", CallShape::ByExtension},
      {171, "mol", "convert_molfile", CallShape::PathTag},
      {172, "sdf", "convert_molfile", CallShape::PathTag},
      {178, "jupyter", "convert_jupyter", CallShape::File},
      {196, "srt", "convert_subtitle", CallShape::PathFlag0},
      {198, "vtt", "convert_subtitle", CallShape::PathFlag1},
      {200, "svg", "convert_svg", CallShape::Path},
      {209, "ensight", "convert_ensight or convert_ensight_geometry", CallShape::ByExtension},
      {273, "hdf5", "convert_hdf5", CallShape::PathTexts},
      {275, "exodus", "convert_netcdf", CallShape::PathTexts},
      {292, "json-api", "convert_json_api", CallShape::Path},
  };
  auto rows = dispatch_rows();
  for (const auto& c : cases) {
    const DispatchRow& row = rows[c.tag];
    EXPECT_EQ(row.id, c.id);
    EXPECT_EQ(row.entry, c.entry);
    EXPECT_EQ(row.shape, c.shape) << c.id;
  }
  // Seventeen tags go to the CAD front door.
  int cad = 0;
  // Each match adds one, so giving this entry to another row, or taking it from one, means
  // changing the expected count too.
  for (const auto& row : rows) cad += row.entry == "convert_cad";
  EXPECT_EQ(cad, 17);
}

// Owns a fresh directory holding a one-byte file, and removes both when it goes out of scope. The
// tests also use the directory as a sink's output place.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& name) {
    // mkdtemp writes the chosen name over the X characters, so the template has to be a writable
    // array.
    char tmpl[] = "/tmp/lq-dispatch-XXXXXX";
    dir_ = mkdtemp(tmpl);
    path_ = dir_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the byte is written out before
    // a converter opens the file.
    std::ofstream(path_) << "x";
  }
  ~ScratchFile() {
    // The file goes first, since rmdir removes only an empty directory.
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  const std::string& path() const { return path_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_, path_;
};

// Entries whose family is not built answer Unsupported naming the id and emit nothing.
TEST(DispatchTable, EntriesNotYetBuiltNameTheirFormat) {
  // One input serves every row, while each row gets its own sink, so pages accepted by one
  // converter are not counted against the next.
  ScratchFile input("input.bin");
  ConvertOptions options;
  for (const auto& row : dispatch_rows()) {
    DirectoryPageSink sink(input.dir(), options);
    ConvertResult r = dispatch_converter(row.tag, input.path(), options, sink);
    if (r.ok()) continue;  // a built converter may accept even this input
    EXPECT_TRUE(sink.pages().empty()) << row.id;
    const std::string want = "no converter for format '" + std::string(row.id) + "' in this build";
    // Searching backwards from position 0 tests for a prefix. Only Unsupported errors that start
    // this way are held to the full text; for tag 0 that is "no converter for format 'pdf' in this
    // build". A converter that rejects the input for its own reasons passes, and three entries are
    // exempt from the comparison.
    if (r.error().kind == ErrorKind::Unsupported && r.error().message.rfind("no converter", 0) == 0 &&
        row.entry != "convert_cad" && row.entry != "convert_dot_mermaid" && row.entry != "convert_dicom") {
      EXPECT_EQ(r.error().message, want);
    }
  }
}

TEST(DispatchTable, FileShapeRowsReportAMissingFileAsIo) {
  ConvertOptions options;
  ScratchFile scratch("unused.bin");
  std::string missing = "/tmp/lq-dispatch-definitely-missing/file.ply";
  DirectoryPageSink sink(scratch.dir(), options);
  // Tag 76 is the vrml row, which has the File shape. The row is chosen by tag, so the .ply ending
  // of the path plays no part.
  auto r = dispatch_converter(76, missing, options, sink);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::Io);
  EXPECT_EQ(r.error().message, "No such file or directory: " + missing);
  EXPECT_EQ(r.error().os_errno, ENOENT);
}

}  // namespace
}  // namespace lq
