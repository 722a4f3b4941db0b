// Optional content, the gs operator with its soft masks, and Form XObjects, called directly
// on a render context over small documents written here.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "pdf/internal.hpp"

namespace lq::pdf {
namespace {

// A document of numbered objects: 1 the catalog, 2 the page tree, 3 the one page (200 x 100);
// tests add their own objects from 4 on.
class TestPdf {
 public:
  // Raw text spliced into the catalog dictionary, so it has to be whole key and value pairs such
  // as "/OCProperties << ... >>". Like page_resources it is read in build(), so a test sets it
  // before it constructs a Rendering.
  std::string catalog_extra;
  // Unlike catalog_extra this is a complete value: it follows /Resources directly and has to be a
  // dictionary or a reference to one.
  std::string page_resources = "<< >>";

  // Returns the object number of the new body. The number follows from the order of calls: the
  // first add yields 1 + 3 = 4, the next 5. Tests write references like "5 0 R" by hand, so adding
  // or moving a call renumbers what those strings point at.
  int add(std::string body) {
    objects_.push_back(std::move(body));
    return static_cast<int>(objects_.size()) + 3;
  }
  // Wraps data as a stream object and numbers it like add. /Length counts the data alone, not the
  // newline written before endstream. dict holds bare entries without the enclosing brackets, and
  // is not escaped or checked.
  int add_stream(const std::string& dict, const std::string& data) {
    return add("<< /Length " + std::to_string(data.size()) + " " + dict + " >>\nstream\n" + data + "\nendstream");
  }

  // Serialises the objects into a complete file with a classic cross-reference table. The three
  // fixed objects come first, so the vector index plus one is the object number and entry i of
  // objects_ becomes object i + 4.
  std::shared_ptr<const Bytes> build() const {
    std::vector<std::string> all = {
        "<< /Type /Catalog /Pages 2 0 R " + catalog_extra + " >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Resources " + page_resources + " >>"};
    all.insert(all.end(), objects_.begin(), objects_.end());
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < all.size(); ++i) {
      // The offset is taken before the object's text is appended, because a cross-reference entry
      // points at the first byte of "N 0 obj".
      offsets.push_back(out.size());
      out += std::to_string(i + 1) + " 0 obj\n" + all[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // The table has one entry more than there are objects, for the free entry 0 that heads the
    // list. With five objects the subsection reads "0 6", and /Size in the trailer is the same 6.
    out += "xref\n0 " + std::to_string(all.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
      // Classic table entries have a fixed width of 20 bytes, so the offset is padded to ten
      // digits: 57 becomes 0000000057. The blank before the newline is part of that width.
      std::string digits = std::to_string(offset);
      out += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    // startxref gives the position of the word xref, which was saved before the table was written.
    out += "trailer\n<< /Size " + std::to_string(all.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return std::make_shared<const Bytes>(out.begin(), out.end());
  }

 private:
  // Bodies in the order they were added, without the "N 0 obj" frame, which build() puts around
  // them.
  std::vector<std::string> objects_;
};

// A loaded document with a context on its page, set up as the page stage does.
struct Rendering {
  // Owns the document that ctx.document points to. It stays null when loading fails, and object()
  // may not be called then.
  std::unique_ptr<PdfDocument> document;
  // Page number 1 turns up again in the generated ids, such as the first 1 in "pdf-mask-1-1". The
  // size repeats the MediaBox that TestPdf writes.
  Page page = new_page(1, "pdf", 200, 100);
  PdfRenderContext ctx;

  // Loading is checked with EXPECT because a fatal gtest assertion cannot be used in a
  // constructor. After a failed load the context is left without a document or page.
  explicit Rendering(const TestPdf& pdf) {
    auto loaded = PdfDocument::load(pdf.build(), 1 << 20);
    EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error().message);
    if (!loaded.ok()) return;
    document = std::move(*loaded);
    ctx.document = document.get();
    // The context points at a member of this same object, so a copied or moved Rendering would
    // still refer to the page of the old one. Helpers therefore return it as a temporary, which
    // C++17 constructs directly in the caller's variable.
    ctx.page = &page;
    ctx.page_id = PdfObjectId{3, 0};
    // Flips the y axis for a page 100 high: the PDF point (x, y) lands on (x, 100 - y), so (0, 0)
    // becomes (0, 100). The last number has to follow the page height.
    ctx.page_matrix = {1, 0, 0, -1, 0, 100};
    ctx.content_limit = 1 << 20;
    // The hidden groups are resolved once from the catalog and then shared through the context.
    // This needs the loaded document, so it comes after the assignment above.
    ctx.hidden_ocgs = std::make_shared<const ObjectIdSet>(resolve_hidden_ocgs(*document));
  }

  PdfObject object(std::uint32_t number) const { return document->object(PdfObjectId{number, 0}); }
};

// Compares whole messages, not parts of them. A warning with a prefix therefore does not count as
// the same warning without it, which the soft-mask prefix test relies on.
bool has_warning(const Page& page, std::string_view text) {
  for (const std::string& w : page.warnings) {
    if (w == text) return true;
  }
  return false;
}

// Puts the ids into ascending order so that the expected lists do not depend on how the set orders
// its elements. Generation numbers are dropped.
std::vector<std::uint32_t> sorted_numbers(const ObjectIdSet& ids) {
  std::vector<std::uint32_t> out;
  for (const PdfObjectId& id : ids) out.push_back(id.number);
  std::sort(out.begin(), out.end());
  return out;
}

// ---------------------------------------------------------------------------------------
// Optional content

struct HiddenCase {
  const char* name;
  std::string properties;  // the OCProperties value; objects 4, 5, 6 are groups, 7 an array
  std::vector<std::uint32_t> hidden;
};

TEST(PdfOptionalContent, DefaultConfigurationHidesGroups) {
  // With /BaseState /OFF the result is the groups in /OCGs minus those in /ON: {4, 5, 6} without 4
  // gives {5, 6}. In the other rows the /OFF array decides, and its elements count by their
  // reference, so a direct dictionary, a name or a number in it adds nothing. Object 8 is the name
  // /OFF, yet a /BaseState that refers to it is not followed, so that row still hides just 5.
  const std::vector<HiddenCase> cases = {
      {"none", "", {}},
      {"base off minus on", "<< /OCGs [4 0 R 5 0 R 6 0 R] /D << /BaseState /OFF /ON [4 0 R] >> >>", {5, 6}},
      {"off array", "<< /OCGs [4 0 R 5 0 R] /D << /OFF [5 0 R] >> >>", {5}},
      {"base on uses off", "<< /OCGs [4 0 R 5 0 R] /D << /BaseState /ON /OFF [4 0 R] >> >>", {4}},
      {"unchanged uses off", "<< /D << /BaseState /Unchanged /OFF [6 0 R] >> >>", {6}},
      {"off through a reference", "<< /D << /OFF 7 0 R >> >>", {4, 6}},
      {"direct elements ignored", "<< /D << /OFF [<< /Type /OCG >> /Foo 5 0 R 12] >> >>", {5}},
      {"off not an array", "<< /D << /OFF 5 >> >>", {}},
      {"no default configuration", "<< /OCGs [4 0 R] >>", {}},
      {"default not a dictionary", "<< /OCGs [4 0 R] /D [4 0 R] >>", {}},
      {"base state through a reference counts as another name",
       "<< /OCGs [4 0 R 5 0 R] /D << /BaseState 8 0 R /OFF [5 0 R] >> >>",
       {5}},
  };
  for (const HiddenCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestPdf pdf;
    // An empty string leaves /OCProperties out of the catalog altogether, which is a different
    // case from an empty dictionary.
    if (!c.properties.empty()) pdf.catalog_extra = "/OCProperties " + c.properties;
    pdf.add("<< /Type /OCG /Name (A) >>");
    pdf.add("<< /Type /OCG /Name (B) >>");
    pdf.add("<< /Type /OCG /Name (C) >>");
    pdf.add("[4 0 R 6 0 R]");
    pdf.add("/OFF");
    Rendering r(pdf);
    EXPECT_EQ(sorted_numbers(resolve_hidden_ocgs(*r.document)), c.hidden);
  }
}

struct VisibleCase {
  const char* name;
  std::string object;  // object 9, tested through its reference
  bool visible;
};

// Group 4 is off and group 5 is on. Over [4 5] AnyOn and AnyOff hold, while AllOn fails because of
// 4. AnyOff over [5] fails since no member is off. Membership 6 is itself hidden, so AllOff over
// [6] holds and the object shows.
TEST(PdfOptionalContent, MembershipPoliciesDecideOverTheirGroups) {
  // 4 hidden, 5 visible; 6 an OCMD hiding when 4 is hidden (AnyOn over [4]).
  const std::vector<VisibleCase> cases = {
      {"hidden group", "<< /Type /OCG >>", true},  // object 9 itself is not hidden
      {"all off over a hidden group", "<< /Type /OCMD /OCGs 4 0 R /P /AllOff >>", true},
      {"any on over a hidden group", "<< /Type /OCMD /OCGs 4 0 R /P /AnyOn >>", false},
      {"default policy is any on", "<< /Type /OCMD /OCGs [4 0 R] >>", false},
      {"unknown policy is any on", "<< /Type /OCMD /OCGs [4 0 R 5 0 R] /P /Most >>", true},
      {"all on over mixed", "<< /Type /OCMD /OCGs [4 0 R 5 0 R] /P /AllOn >>", false},
      {"any off over mixed", "<< /Type /OCMD /OCGs [4 0 R 5 0 R] /P /AnyOff >>", true},
      {"any off over visible", "<< /Type /OCMD /OCGs [5 0 R] /P /AnyOff >>", false},
      {"only a visibility expression", "<< /Type /OCMD /VE [/And 4 0 R] >>", true},
      {"members that do not resolve, any on", "<< /Type /OCMD /OCGs [40 0 R 41 0 R] >>", false},
      {"members that do not resolve, all on", "<< /Type /OCMD /OCGs [40 0 R 41 0 R] /P /AllOn >>", true},
      {"OCGs reference that does not resolve", "<< /Type /OCMD /OCGs 40 0 R >>", true},
      {"direct group member is visible", "<< /Type /OCMD /OCGs [<< /Type /OCG >>] >>", true},
      {"nested membership", "<< /Type /OCMD /OCGs [6 0 R] /P /AllOff >>", true},
      {"OCGs array through a reference", "<< /Type /OCMD /OCGs 7 0 R >>", false},
  };
  for (const VisibleCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestPdf pdf;
    pdf.catalog_extra = "/OCProperties << /OCGs [4 0 R 5 0 R] /D << /OFF [4 0 R] >> >>";
    pdf.add("<< /Type /OCG /Name (hidden) >>");
    pdf.add("<< /Type /OCG /Name (shown) >>");
    pdf.add("<< /Type /OCMD /OCGs [4 0 R] >>");
    pdf.add("[4 0 R]");
    // Fills number 8 so that the object under test becomes 9. Objects 4 to 7 are the ones the
    // table refers to.
    pdf.add("null");
    pdf.add(c.object);
    Rendering r(pdf);
    PdfObject object = r.object(9);
    // The id goes in beside the object because a group is looked up in the hidden set by its id,
    // while a membership is judged by its dictionary.
    EXPECT_EQ(is_oc_visible(r.ctx, object.object_id(), object), c.visible);
  }
}

TEST(PdfOptionalContent, GroupsAreHiddenOnlyThroughTheirReference) {
  TestPdf pdf;
  pdf.catalog_extra = "/OCProperties << /OCGs [4 0 R] /D << /OFF [4 0 R] >> >>";
  pdf.add("<< /Type /OCG >>");
  Rendering r(pdf);
  PdfObject group = r.object(4);
  // The same dictionary gives both answers: with id 4 it is found in the hidden set, without an id
  // there is nothing to look up and it counts as visible. The third call shows that an object
  // which is no dictionary is visible even under a hidden id.
  EXPECT_FALSE(is_oc_visible(r.ctx, PdfObjectId{4, 0}, group));
  EXPECT_TRUE(is_oc_visible(r.ctx, std::nullopt, group));
  EXPECT_TRUE(is_oc_visible(r.ctx, PdfObjectId{4, 0}, PdfObject::name("OC")));
}

TEST(PdfOptionalContent, MembershipNestingIsBounded) {
  // A membership that lists itself; and one whose members fan out ten ways at every level,
  // which would take 10^12 evaluations unbounded.
  TestPdf pdf;
  pdf.catalog_extra = "/OCProperties << /OCGs [4 0 R] /D << /OFF [4 0 R] >> >>";
  pdf.add("<< /Type /OCG >>");
  pdf.add("<< /Type /OCMD /OCGs [5 0 R] /P /AllOn >>");  // 5: itself
  // Level L creates object 6 + L, whose members are all object 7 + L. The last level, object 17,
  // would point at 18, which does not exist, so it lists the hidden group 4 instead.
  for (int level = 0; level < 12; ++level) {
    const int next = 7 + level;  // objects 6..17, each listing the next ten times
    std::string members;
    for (int i = 0; i < 10; ++i) members += std::to_string(level == 11 ? 4 : next) + " 0 R ";
    pdf.add("<< /Type /OCMD /OCGs [" + members + "] /P /AllOn >>");
  }
  Rendering r(pdf);
  PdfObject self = r.object(5);
  // The membership keeps finding itself until the depth limit counts it as visible. Under AllOn
  // that answer passes back up unchanged, so the outermost call is true as well.
  EXPECT_TRUE(is_oc_visible(r.ctx, self.object_id(), self));
  EXPECT_TRUE(has_warning(r.page,
                          "PDF optional-content membership nesting exceeds 8 levels; deeper memberships "
                          "count as visible"));
  // Twelve levels are deeper than the limit of 8, so the hidden group at the bottom is not
  // reached. Members cut off by depth or by the 4096 budget both count as visible, and AllOn over
  // visible members is true.
  PdfObject fan = r.object(6);
  EXPECT_TRUE(is_oc_visible(r.ctx, fan.object_id(), fan));
  EXPECT_TRUE(has_warning(r.page,
                          "PDF optional-content membership lists more than 4096 members; the rest count "
                          "as visible"));
}

TEST(PdfOptionalContent, ShallowMembershipNestingIsEvaluated) {
  // Seven levels of memberships over a hidden group: each level is evaluated, no warning.
  TestPdf pdf;
  pdf.catalog_extra = "/OCProperties << /OCGs [4 0 R] /D << /OFF [4 0 R] >> >>";
  pdf.add("<< /Type /OCG >>");
  // Object 5 lists group 4, object 6 lists 5, and so on up to object 11, the top one. With the
  // default AnyOn policy a single hidden member hides its parent, so the state of group 4 passes
  // through all seven levels.
  for (int level = 0; level < 7; ++level) {
    pdf.add("<< /Type /OCMD /OCGs [" + std::to_string(level == 0 ? 4 : 4 + level) + " 0 R] >>");
  }
  Rendering r(pdf);
  PdfObject top = r.object(11);
  EXPECT_FALSE(is_oc_visible(r.ctx, top.object_id(), top));
  EXPECT_TRUE(r.page.warnings.empty());
}

// ---------------------------------------------------------------------------------------
// ExtGState entries

struct StateCase {
  const char* name;
  std::string params;
  // Runs on the graphics state left by the operator. Its EXPECT failures are reported under the
  // name of the row through the SCOPED_TRACE in the loop.
  std::function<void(const PdfGraphicsState&)> check;
};

TEST(PdfExtGState, EntriesApplyToTheGraphicsState) {
  using GS = const PdfGraphicsState&;
  // Reads the opacity inside the paint, which is kept apart from fill_alpha, and the alpha rows
  // check both. std::get throws if the paint is not solid, so this relies on a fresh state
  // starting with a solid one.
  auto fill_opacity = [](GS gs) { return std::get<PaintSolid>(gs.fill_paint).opacity; };
  // Out-of-range values are treated in different ways. Alpha is clamped to 0..1, a negative line
  // width becomes 0 and a miter limit below 1 becomes 1. A cap of 1.5 is rounded to 2, but a cap
  // of 3 or a join of -1 leaves the default 0. For /BM an unknown name sets "normal", while an
  // empty array keeps the "screen" set before the call.
  const std::vector<StateCase> cases = {
      {"ca over 1", "/ca 1.5",
       [&](GS gs) {
         EXPECT_EQ(gs.fill_alpha, 1);
         EXPECT_EQ(fill_opacity(gs), 1);
       }},
      {"ca below 0", "/ca -0.2",
       [&](GS gs) {
         EXPECT_EQ(gs.fill_alpha, 0);
         EXPECT_EQ(fill_opacity(gs), 0);
       }},
      {"ca half", "/ca 0.5",
       [&](GS gs) {
         EXPECT_EQ(gs.fill_alpha, 0.5);
         EXPECT_EQ(fill_opacity(gs), 0.5);
       }},
      {"ca by reference is ignored", "/ca 4 0 R", [&](GS gs) { EXPECT_EQ(gs.fill_alpha, 1); }},
      {"CA", "/CA 0.25",
       [](GS gs) {
         EXPECT_EQ(gs.stroke_alpha, 0.25);
         EXPECT_EQ(std::get<PaintSolid>(gs.stroke_paint).opacity, 0.25);
         EXPECT_EQ(gs.fill_alpha, 1);
       }},
      {"LW", "/LW 3", [](GS gs) { EXPECT_EQ(gs.line_width, 3); }},
      {"LW negative", "/LW -2", [](GS gs) { EXPECT_EQ(gs.line_width, 0); }},
      {"LC rounded", "/LC 1.5 /LJ 1",
       [](GS gs) {
         EXPECT_EQ(gs.line_cap, 2);
         EXPECT_EQ(gs.line_join, 1);
       }},
      {"LC out of range", "/LC 3 /LJ -1",
       [](GS gs) {
         EXPECT_EQ(gs.line_cap, 0);
         EXPECT_EQ(gs.line_join, 0);
       }},
      {"LC not a number", "/LC /Round", [](GS gs) { EXPECT_EQ(gs.line_cap, 0); }},
      {"ML", "/ML 4", [](GS gs) { EXPECT_EQ(gs.miter_limit, 4); }},
      {"ML below one", "/ML 0.5", [](GS gs) { EXPECT_EQ(gs.miter_limit, 1); }},
      {"D", "/D [[3 2] 1]",
       [](GS gs) {
         EXPECT_EQ(gs.dash_array, (std::vector<double>{3, 2}));
         EXPECT_EQ(gs.dash_phase, 1);
       }},
      {"D empty lengths", "/D [[] 0]", [](GS gs) { EXPECT_TRUE(gs.dash_array.empty()); }},
      {"D without lengths", "/D [5]",
       [](GS gs) {
         EXPECT_TRUE(gs.dash_array.empty());
         EXPECT_EQ(gs.dash_phase, 0);
       }},
      {"D skips non-numbers", "/D [[4 /x 1] (p)]",
       [](GS gs) {
         EXPECT_EQ(gs.dash_array, (std::vector<double>{4, 1}));
         EXPECT_EQ(gs.dash_phase, 0);
       }},
      {"AIS", "/AIS true", [](GS gs) { EXPECT_TRUE(gs.alpha_is_shape); }},
      {"AIS not a boolean", "/AIS 1", [](GS gs) { EXPECT_FALSE(gs.alpha_is_shape); }},
      {"BM Multiply", "/BM /Multiply", [](GS gs) { EXPECT_EQ(gs.blend_mode, "multiply"); }},
      {"BM ColorDodge", "/BM /ColorDodge", [](GS gs) { EXPECT_EQ(gs.blend_mode, "color-dodge"); }},
      {"BM array", "/BM [/Multiply /Screen]", [](GS gs) { EXPECT_EQ(gs.blend_mode, "multiply"); }},
      {"BM lower case", "/BM /multiply", [](GS gs) { EXPECT_EQ(gs.blend_mode, "normal"); }},
      {"BM Compatible", "/BM /Compatible", [](GS gs) { EXPECT_EQ(gs.blend_mode, "normal"); }},
      {"BM empty array", "/BM []", [](GS gs) { EXPECT_EQ(gs.blend_mode, "screen"); }},
      {"unknown keys", "/OP true /Font [5 0 R 12] /TK false", [](GS gs) { EXPECT_EQ(gs.line_width, 1); }},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestPdf pdf;
    pdf.page_resources = "<< /ExtGState << /G1 5 0 R >> >>";
    // Object 4 exists for the row that writes /ca as "4 0 R". It holds a valid 0.5, so an alpha
    // that stays 1 shows that the reference was not followed.
    pdf.add("0.5");
    pdf.add("<< /Type /ExtGState " + c.params + " >>");
    Rendering r(pdf);
    r.ctx.gs.blend_mode = "screen";  // shows where BM changes nothing
    ASSERT_TRUE(set_ext_gstate(r.ctx, "G1").ok());
    c.check(r.ctx.gs);
  }
}

TEST(PdfExtGState, ConstantAlphaSetsEveryGradientStop) {
  TestPdf pdf;
  pdf.page_resources = "<< /ExtGState << /G1 << /ca 0.5 >> >> >>";
  Rendering r(pdf);
  // The stops start with the different opacities 0.2 and 1. Both must end at exactly 0.5, which
  // shows that the constant alpha replaces a stop's opacity and is not multiplied with it, as that
  // would give 0.1 for the first.
  r.ctx.gs.fill_paint = PaintLinearGradient{0, 0, 1, 0, {{0, "#FF0000", 0.2}, {1, "#0000FF", 1}}};
  r.ctx.gs.stroke_paint = PaintNone{};
  ASSERT_TRUE(set_ext_gstate(r.ctx, "G1").ok());
  const auto& stops = std::get<PaintLinearGradient>(r.ctx.gs.fill_paint).stops;
  EXPECT_EQ(stops[0].opacity, 0.5);
  EXPECT_EQ(stops[1].opacity, 0.5);
  EXPECT_TRUE(std::holds_alternative<PaintNone>(r.ctx.gs.stroke_paint));
}

// Resources are searched from the innermost dictionary outwards. An entry of the wrong type does
// not end the search, so a broken inner G1 cannot hide a usable one on the page.
TEST(PdfExtGState, LookupPassesOverEntriesThatAreNotDictionaries) {
  TestPdf pdf;
  pdf.page_resources = "<< /ExtGState << /G1 << /LW 7 >> >> >>";
  Rendering r(pdf);
  // The innermost Resources names G1 as a number: the page's dictionary is used instead.
  PdfObject inner = PdfObject::dictionary();
  PdfObject category = PdfObject::dictionary();
  category.set("G1", PdfObject::integer(3));
  inner.set("ExtGState", category);
  // The back of the stack is the innermost scope, and the page's own Resources are consulted after
  // it. The stack starts empty here because no form is being drawn.
  r.ctx.resource_stack.push_back(inner);
  ASSERT_TRUE(set_ext_gstate(r.ctx, "G1").ok());
  EXPECT_EQ(r.ctx.gs.line_width, 7);
  // A name found nowhere changes nothing and succeeds.
  ASSERT_TRUE(set_ext_gstate(r.ctx, "Missing").ok());
  EXPECT_EQ(r.ctx.gs.line_width, 7);
}

// ---------------------------------------------------------------------------------------
// Soft masks

// Page resources naming /M (the soft mask under test, object 4's dictionary text).
Rendering soft_mask_rendering(TestPdf& pdf, const std::string& smask, const std::string& form_dict = "",
                              const std::string& form_content = "q Q", const std::string& subtype = "/Form") {
  // Needs a TestPdf without objects of its own, since the text refers to 4, 5 and 6 by number. The
  // default content "q Q" draws nothing, so any node found in a mask was made by the mask code
  // itself. The /ca entry shows whether the rest of the dictionary was applied.
  pdf.page_resources = "<< /ExtGState << /M 4 0 R /Off << /SMask /None >> >> >>";
  pdf.add("<< /ca 0.5 /SMask " + smask + " >>");                                         // 4
  pdf.add_stream("/Type /XObject /Subtype " + subtype + " " + form_dict, form_content);  // 5
  pdf.add("<< /FunctionType 99 /Domain [0 1] >>");                                       // 6
  // Returned as a temporary so that no copy or move takes place. Through a named local variable,
  // ctx.page could end up pointing at a page that no longer exists.
  return Rendering(pdf);
}

TEST(PdfSoftMask, LuminosityMaskWithBackdropAndGroupClip) {
  TestPdf pdf;
  Rendering r = soft_mask_rendering(pdf, "<< /S /Luminosity /G 5 0 R /BC [1] >>",
                                    "/BBox [0 0 50 40] /Matrix [2 0 0 2 10 0] /Group << /S /Transparency >>");
  r.ctx.gs.ctm = {1, 0, 0, 1, 5, 5};
  ASSERT_TRUE(set_ext_gstate(r.ctx, "M").ok());
  ASSERT_EQ(r.page.masks.size(), 1u);
  const Mask& mask = r.page.masks[0];
  // The id is made of the page number and a running count on that page. The ids of the group and
  // the backdrop are derived from it by a suffix.
  EXPECT_EQ(mask.id, "pdf-mask-1-1");
  EXPECT_EQ(mask.mask_type, "luminance");
  EXPECT_TRUE(mask.transfer_values.empty());
  EXPECT_EQ(r.ctx.gs.soft_mask_id, std::optional<std::string>("pdf-mask-1-1"));
  EXPECT_EQ(r.ctx.gs.fill_alpha, 0.5);  // entries before SMask apply too

  // One group node, clipped to the BBox, holding the backdrop.
  ASSERT_EQ(mask.nodes.size(), 1u);
  const auto& group = std::get<GroupNode>(mask.nodes[0].v);
  EXPECT_EQ(group.id, "pdf-mask-1-1-group");
  EXPECT_EQ(group.meta.kind, "soft-mask-group");
  EXPECT_EQ(group.transform, kIdentityMatrix);
  ASSERT_EQ(r.page.clips.size(), 1u);
  const ClipPath& clip = r.page.clips[0];
  EXPECT_EQ(group.clip_id, std::optional<std::string>(clip.id));
  EXPECT_EQ(clip.id, "pdf-clip-1-1");
  EXPECT_EQ(clip.d, "M 0 0 H 50 V 40 H 0 Z");
  EXPECT_FALSE(clip.parent_id.has_value());
  // Traced for x: 2x + 10 from the form, then + 5 from the ctm, gives 2x + 15. For y: 2y, then +
  // 5, then 100 minus that, gives 95 - 2y.
  const Matrix t = {2, 0, 0, -2, 15, 95};  // Matrix, then the ctm, then the page matrix
  EXPECT_EQ(clip.transform, t);

  ASSERT_EQ(group.nodes.size(), 1u);
  const auto& backdrop = std::get<PathNode>(group.nodes[0].v);
  EXPECT_EQ(backdrop.id, "pdf-mask-1-1-backdrop");
  EXPECT_EQ(backdrop.d, "M 0 0 H 50 V 40 H 0 Z");
  // The group names no colour space, and the single component 1 of /BC is read as gray, which is
  // white.
  EXPECT_EQ(std::get<PaintSolid>(backdrop.fill).color, "#FFFFFF");
  EXPECT_TRUE(std::holds_alternative<PaintNone>(backdrop.stroke.paint));
  EXPECT_EQ(backdrop.transform, t);
  EXPECT_EQ(backdrop.meta.kind, "mask-backdrop");
  // The surrounding group already carries the clip, so the backdrop does not repeat it.
  EXPECT_FALSE(backdrop.clip_id.has_value());
  EXPECT_EQ(r.ctx.mask_count, 1u);
  EXPECT_EQ(r.ctx.clip_count, 1u);

  // SMask /None clears it again.
  ASSERT_TRUE(set_ext_gstate(r.ctx, "Off").ok());
  EXPECT_FALSE(r.ctx.gs.soft_mask_id.has_value());
}

TEST(PdfSoftMask, AlphaMaskHasNoBackdropAndBackdropFollowsTheGroupSpace) {
  {
    TestPdf pdf;
    // An alpha mask ignores /BC, so even with a backdrop colour given there are no nodes. The form
    // has no /BBox either, hence no clip.
    Rendering r = soft_mask_rendering(pdf, "<< /S /Alpha /G 5 0 R /BC [1] >>");
    ASSERT_TRUE(set_ext_gstate(r.ctx, "M").ok());
    ASSERT_EQ(r.page.masks.size(), 1u);
    EXPECT_EQ(r.page.masks[0].mask_type, "alpha");
    EXPECT_TRUE(r.page.masks[0].nodes.empty());
    EXPECT_TRUE(r.page.clips.empty());
  }
  {
    // No BBox: the backdrop covers the page; the group's colour space gives the colour.
    TestPdf pdf;
    // /S is left out as well, and the mask is then treated as a luminance mask. The components 0 0
    // 1 are blue only because the group declares DeviceRGB.
    Rendering r = soft_mask_rendering(pdf, "<< /G 5 0 R /BC [0 0 1] >>", "/Group << /CS /DeviceRGB >>");
    ASSERT_TRUE(set_ext_gstate(r.ctx, "M").ok());
    const Mask& mask = r.page.masks.at(0);
    // Without a /BBox there is no wrapping group, so the backdrop is the mask's direct child. In
    // the test with a BBox it sits one level deeper.
    EXPECT_EQ(mask.mask_type, "luminance");
    ASSERT_EQ(mask.nodes.size(), 1u);
    const auto& backdrop = std::get<PathNode>(mask.nodes[0].v);
    EXPECT_EQ(backdrop.d, "M 0 0 H 200 V 100 H 0 Z");
    EXPECT_EQ(std::get<PaintSolid>(backdrop.fill).color, "#0000FF");
  }
}

TEST(PdfSoftMask, TransferFunctions) {
  struct Case {
    const char* tr;
    bool warns;
  };
  // /Identity and /Default need no table, so empty values are the right result for them. An
  // unsupported function also leaves the values empty but adds a warning, so the warning is what
  // tells the two apart. The operator succeeds in all four cases.
  for (const Case& c :
       {Case{"/Identity", false}, Case{"/Default", false}, Case{"6 0 R", true}, Case{"/Negate", true}}) {
    SCOPED_TRACE(c.tr);
    TestPdf pdf;
    Rendering r = soft_mask_rendering(pdf, std::string("<< /G 5 0 R /TR ") + c.tr + " >>");
    ASSERT_TRUE(set_ext_gstate(r.ctx, "M").ok());
    EXPECT_TRUE(r.page.masks.at(0).transfer_values.empty());
    EXPECT_EQ(has_warning(r.page, "PDF soft-mask transfer function /TR is unsupported"), c.warns);
  }
  TestPdf pdf;
  Rendering r(pdf);
  // An absent /TR gives an engaged optional holding an empty vector, which is not the same as
  // nullopt. Comparing with a full optional keeps that difference visible.
  EXPECT_EQ(soft_mask_transfer_values(nullptr, *r.document), std::optional<std::vector<double>>(std::vector<double>{}));
}

TEST(PdfSoftMask, WarningsOfTheGroupArePrefixed) {
  TestPdf pdf;
  // A lone Q is the simplest content that makes the group's interpreter warn without failing.
  Rendering r = soft_mask_rendering(pdf, "<< /G 5 0 R >>", "", "Q");
  ASSERT_TRUE(set_ext_gstate(r.ctx, "M").ok());
  EXPECT_TRUE(has_warning(r.page, "soft mask: PDF Q operator has no matching q"));
  // The message must appear only in its prefixed form. Had the group's warnings also been added
  // unchanged, this exact match would find them.
  EXPECT_FALSE(has_warning(r.page, "PDF Q operator has no matching q"));
}

struct ErrorCase {
  const char* name;
  std::string smask;
  std::string form_dict;
  std::string subtype;
  ErrorKind kind;
  // Left empty when the text comes from the stream decoder; just the error kind is checked then.
  std::string message;
};

TEST(PdfSoftMask, Refusals) {
  // "G not a stream" points /G at object 4, the ExtGState dictionary itself, which serves as a
  // handy object of the wrong type. The last row declares a filter that cannot yield content
  // operators, so the group's data is refused before anything is drawn.
  const std::vector<ErrorCase> cases = {
      {"no G", "<< /S /Luminosity >>", "", "/Form", ErrorKind::InvalidInput, "PDF soft mask dictionary has no /G form"},
      {"G not a form", "<< /G 5 0 R >>", "", "/Image", ErrorKind::InvalidInput,
       "PDF soft mask /G is not a Form XObject"},
      {"G not a stream", "<< /G 4 0 R >>", "", "/Form", ErrorKind::Pdf,
       "PDF soft mask /G: expected stream, found dictionary"},
      {"SMask a number", "7", "", "/Form", ErrorKind::Pdf, "PDF ExtGState /SMask: expected dictionary, found integer"},
      {"group cannot be decoded", "<< /G 5 0 R >>", "/Filter /DCTDecode", "/Form", ErrorKind::Pdf, ""},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestPdf pdf;
    Rendering r = soft_mask_rendering(pdf, c.smask, c.form_dict, "q Q", c.subtype);
    Status s = set_ext_gstate(r.ctx, "M");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().kind, c.kind);
    if (!c.message.empty()) {
      EXPECT_EQ(s.error().message, c.message);
    }
    EXPECT_EQ(r.ctx.gs.fill_alpha, 0.5);  // applied before the SMask failed
    EXPECT_FALSE(r.ctx.gs.soft_mask_id.has_value());
    // A refused mask leaves nothing behind on the page, neither a partly built mask nor an id in
    // the graphics state that would refer to it.
    EXPECT_TRUE(r.page.masks.empty());
  }
}

TEST(PdfSoftMask, NestingAndCyclesAreRefused) {
  {
    TestPdf pdf;
    Rendering r = soft_mask_rendering(pdf, "<< /G 5 0 R >>");
    // Tests both sides of the limit: a mask entered at depth kMaxSoftMaskDepth - 1 is still built,
    // one entered at kMaxSoftMaskDepth is refused. The depth is set by hand instead of nesting
    // real masks.
    r.ctx.soft_mask_depth = kMaxSoftMaskDepth - 1;
    ASSERT_TRUE(set_ext_gstate(r.ctx, "M").ok());
    r.ctx.soft_mask_depth = kMaxSoftMaskDepth;
    Status s = set_ext_gstate(r.ctx, "M");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().kind, ErrorKind::LimitExceeded);
    EXPECT_EQ(s.error().message, "PDF soft mask nesting exceeds 8");
  }
  {
    TestPdf pdf;
    Rendering r = soft_mask_rendering(pdf, "<< /G 5 0 R >>");
    // active_forms holds the forms being drawn at the moment. Entering form 5 by hand imitates a
    // form whose own content selects a soft mask built from that same form.
    r.ctx.active_forms.insert(PdfObjectId{5, 0});
    Status s = set_ext_gstate(r.ctx, "M");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().kind, ErrorKind::InvalidInput);
    EXPECT_EQ(s.error().message, "cyclic PDF Form XObject at 5 0");
  }
}

// ---------------------------------------------------------------------------------------
// Form XObjects

// Page resources with /X naming object 4, the XObject under test.
Rendering xobject_rendering(TestPdf& pdf, const std::string& dict, const std::string& content = "q Q") {
  // Expects a TestPdf without objects, as the numbers 4 to 8 are fixed in the text. F1 on the page
  // is object 6. Object 7 is a second font, with which a form can redefine F1, and 8 is a group
  // that a form may name in /OC.
  pdf.page_resources = "<< /XObject << /X 4 0 R /Bad 5 0 R >> /Font << /F1 6 0 R >> >>";
  pdf.add_stream(dict, content);                                      // 4
  pdf.add("<< /Type /XObject /Subtype /Form >>");                     // 5: a dictionary, not a stream
  pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");  // 6
  pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");    // 7
  pdf.add("<< /Type /OCG >>");                                        // 8
  return Rendering(pdf);
}

// An XObject that cannot be used is reported as a warning with a successful status, so the rest of
// the page is still drawn. "Bad" exists but has no stream data, and is reported like a missing
// name.
TEST(PdfFormXObject, LookupAndSubtypeWarnings) {
  struct Case {
    const char* name;
    std::string dict;
    std::string xobject;
    std::string warning;
  };
  const std::vector<Case> cases = {
      {"missing", "/Subtype /Form", "Nope", "PDF XObject Nope was not found"},
      {"not a stream", "/Subtype /Form", "Bad", "PDF XObject Bad was not found"},
      {"PostScript", "/Subtype /PS", "X", "PDF XObject subtype PS is not supported"},
      {"no subtype", "/Type /XObject", "X", "PDF XObject subtype  is not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPdf pdf;
    Rendering r = xobject_rendering(pdf, c.dict);
    ASSERT_TRUE(draw_pdf_xobject(r.ctx, c.xobject, 0).ok());
    // Compares the whole list, so a second warning would fail the test too. With no subtype the
    // name is empty, which leaves two blanks in the expected text.
    EXPECT_EQ(r.page.warnings, std::vector<std::string>{c.warning});
    EXPECT_TRUE(r.page.nodes.empty());
  }
}

TEST(PdfFormXObject, TransparencyGroupNodeAndBBoxClip) {
  TestPdf pdf;
  Rendering r = xobject_rendering(
      pdf, "/Subtype /Form /BBox [0 0 100 100] /Matrix [2 0 0 2 10 10] /Group << /S /Transparency /I true >>");
  r.ctx.gs.ctm = {1, 0, 0, 1, 0, 5};
  r.ctx.gs.fill_alpha = 0.5;
  r.ctx.gs.blend_mode = "multiply";
  r.ctx.gs.soft_mask_id = "pdf-mask-1-3";
  r.ctx.gs.alpha_is_shape = true;
  // Pretends that four nodes were made before, so the group takes number 5 and its id ends in -5.
  // An id counted from the page's node list would end in -1.
  r.ctx.content_node_count = 4;
  ASSERT_TRUE(draw_pdf_xobject(r.ctx, "X", 0).ok());
  ASSERT_EQ(r.page.nodes.size(), 1u);
  const auto& group = std::get<GroupNode>(r.page.nodes[0].v);
  EXPECT_EQ(group.id, "pdf-group-1-5");
  // Alpha, blend mode, soft mask and the shape flag in force at the Do go onto the group node, so
  // they act on the finished group as a whole. /I true becomes the isolation flag.
  EXPECT_EQ(group.opacity, 0.5);
  EXPECT_EQ(group.transform, kIdentityMatrix);
  EXPECT_EQ(group.meta.kind, "transparency-group");
  EXPECT_EQ(group.meta.source_id, "page:1:xobject:X");
  EXPECT_EQ(group.meta.blend_mode, "multiply");
  EXPECT_EQ(group.meta.mask_id, "pdf-mask-1-3");
  EXPECT_TRUE(group.meta.isolation);
  EXPECT_TRUE(group.meta.alpha_is_shape);
  ASSERT_EQ(r.page.clips.size(), 1u);
  const ClipPath& clip = r.page.clips[0];
  EXPECT_EQ(clip.id, "pdf-clip-1-1");
  EXPECT_EQ(group.clip_id, std::optional<std::string>("pdf-clip-1-1"));
  EXPECT_EQ(clip.d, "M 0 0 H 100 V 100 H 0 Z");
  // Traced for y: 2y + 10 from the form, + 5 from the ctm, then 100 minus that, gives 85 - 2y. x
  // stays 2x + 10.
  const Matrix t = {2, 0, 0, -2, 10, 85};
  EXPECT_EQ(clip.transform, t);
  EXPECT_FALSE(clip.parent_id.has_value());
  // The state at the Do is back.
  EXPECT_EQ(r.ctx.gs.fill_alpha, 0.5);
  EXPECT_EQ(r.ctx.gs.blend_mode, "multiply");
  EXPECT_EQ(r.ctx.gs.ctm, (Matrix{1, 0, 0, 1, 0, 5}));
  EXPECT_TRUE(r.ctx.active_forms.empty());
}

TEST(PdfFormXObject, PlainFormLeavesNoGroupAndRestoresTheContext) {
  TestPdf pdf;
  Rendering r = xobject_rendering(
      pdf, "/Subtype /Form /BBox [0 0 10 10] /Matrix [1 0 0 1 3 4] /Resources << /Font << /F1 7 0 R /F2 7 0 R >> >>");
  // Stands for a page font loaded earlier under F1. The form's Resources use F1 for another font
  // and add F2, so leftovers of the form would show up as a changed pointer or a second entry.
  r.ctx.font_table["F1"] = std::make_shared<PdfFont>();
  auto page_font = r.ctx.font_table["F1"];
  ASSERT_TRUE(draw_pdf_xobject(r.ctx, "X", 0).ok());
  EXPECT_TRUE(r.page.nodes.empty());
  // No group, but the BBox clips what the form draws (in its own space); the clip ends with it.
  ASSERT_EQ(r.page.clips.size(), 1u);
  EXPECT_EQ(r.page.clips[0].d, "M 0 0 H 10 V 10 H 0 Z");
  EXPECT_EQ(r.page.clips[0].transform, concat_matrix(r.ctx.page_matrix, Matrix{1, 0, 0, 1, 3, 4}));
  EXPECT_FALSE(r.page.clips[0].parent_id.has_value());
  EXPECT_FALSE(r.ctx.gs.clip_id.has_value());
  EXPECT_EQ(r.ctx.font_table.size(), 1u);
  // Compares pointers: the page must get back the very font object it had, not one loaded again
  // under the same name.
  EXPECT_EQ(r.ctx.font_table["F1"], page_font);
  EXPECT_TRUE(r.ctx.resource_stack.empty());
  EXPECT_EQ(r.ctx.base_matrix, kIdentityMatrix);
  EXPECT_EQ(r.ctx.gs.ctm, kIdentityMatrix);
  // Drawn twice in a row is no cycle.
  ASSERT_TRUE(draw_pdf_xobject(r.ctx, "X", 0).ok());
}

TEST(PdfFormXObject, OptionalContentOfTheForm) {
  // The empty /Group is enough to make a group node even though the content draws nothing. The
  // number of nodes therefore tells whether the form was run or skipped.
  const std::string dict = "/Subtype /Form /Group << >> /OC 8 0 R";
  {
    TestPdf pdf;
    pdf.catalog_extra = "/OCProperties << /OCGs [8 0 R] /D << /OFF [8 0 R] >> >>";
    Rendering r = xobject_rendering(pdf, dict);
    ASSERT_TRUE(draw_pdf_xobject(r.ctx, "X", 0).ok());
    EXPECT_TRUE(r.page.nodes.empty());
    // Inside hidden marked content the form's own test is skipped.
    r.ctx.hidden = true;
    // The group is still off, yet a node appears now. The list was empty after the first call, so
    // the one node comes from this call.
    ASSERT_TRUE(draw_pdf_xobject(r.ctx, "X", 0).ok());
    EXPECT_EQ(r.page.nodes.size(), 1u);
  }
  {
    TestPdf pdf;
    Rendering r = xobject_rendering(pdf, dict);
    ASSERT_TRUE(draw_pdf_xobject(r.ctx, "X", 0).ok());
    EXPECT_EQ(r.page.nodes.size(), 1u);
  }
}

TEST(PdfFormXObject, Failures) {
  {
    TestPdf pdf;
    Rendering r = xobject_rendering(pdf, "/Subtype /Form");
    r.ctx.active_forms.insert(PdfObjectId{4, 0});
    Status s = draw_pdf_xobject(r.ctx, "X", 0);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().kind, ErrorKind::InvalidInput);
    EXPECT_EQ(s.error().message, "cyclic PDF Form XObject at 4 0");
  }
  {
    TestPdf pdf;
    Rendering r = xobject_rendering(pdf, "/Subtype /Form");
    // A draw at depth kMaxContentDepth - 1 is the deepest one allowed, and the next depth is
    // refused. The success comes first, so the failure cannot have another cause in the document.
    ASSERT_TRUE(draw_pdf_xobject(r.ctx, "X", kMaxContentDepth - 1).ok());
    Status s = draw_pdf_xobject(r.ctx, "X", kMaxContentDepth);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().kind, ErrorKind::LimitExceeded);
    EXPECT_EQ(s.error().message, "PDF Form XObject recursion exceeds 32");
  }
  {
    TestPdf pdf;
    Rendering r = xobject_rendering(pdf, "/Subtype /Form /Filter /DCTDecode");
    Status s = draw_pdf_xobject(r.ctx, "X", 0);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().kind, ErrorKind::Pdf);
  }
  {
    // The form's operations count against the page's operation budget.
    TestPdf pdf;
    Rendering r = xobject_rendering(pdf, "/Subtype /Form", "q Q");
    *r.ctx.operation_count = kMaxPageOperations - 1;
    // One operation is left and the form has two, so q uses up the budget and Q goes over it.
    Status s = draw_pdf_xobject(r.ctx, "X", 0);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().kind, ErrorKind::LimitExceeded);
    EXPECT_EQ(s.error().message, "PDF page exceeds the limit of 20000000 content operations");
  }
}

TEST(PdfFormXObject, FormsThatDrawEachOtherSpendTheOperationBudget) {
  // Four levels of forms each drawing the next eight times, down to an empty form: 4680
  // operations in all. With more budget left they run; with less the page ends.
  TestPdf pdf;
  // Each form has Resources of its own in which N is the next object: 4 draws 5, 5 draws 6, down
  // to 8. The same name thus means another form at each level, and no form is entered while it is
  // active.
  pdf.page_resources = "<< /XObject << /N 4 0 R >> >>";
  for (int level = 0; level < 5; ++level) {
    std::string content;
    std::string dict = "/Subtype /Form";
    // The Do operators add up to 8 + 64 + 512 + 4096 = 4680. The last form, object 8, is empty and
    // adds none, and the outermost draw is called directly, so it is not counted either.
    if (level < 4) {
      for (int i = 0; i < 8; ++i) content += "/N Do ";
      dict += " /Resources << /XObject << /N " + std::to_string(5 + level) + " 0 R >> >>";
    }
    pdf.add_stream(dict, content);
  }
  {
    // The budget left is exactly what the forms need, so reaching the limit is still allowed.
    Rendering r(pdf);
    *r.ctx.operation_count = kMaxPageOperations - 4680;
    ASSERT_TRUE(draw_pdf_xobject(r.ctx, "N", 0).ok());
  }
  // A fresh context over the same document, because the first one has spent its budget. With one
  // operation less, the very last Do is the one that fails.
  Rendering r(pdf);
  *r.ctx.operation_count = kMaxPageOperations - 4679;
  Status s = draw_pdf_xobject(r.ctx, "N", 0);
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(s.error().message, "PDF page exceeds the limit of 20000000 content operations");
  // The counter stops at the limit and is not carried past it by the refused operation.
  EXPECT_EQ(*r.ctx.operation_count, kMaxPageOperations);
}

}  // namespace
}  // namespace lq::pdf
