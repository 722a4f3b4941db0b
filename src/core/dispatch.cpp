// The one dispatch table: every format tag with its format id, the converter entry it
// reaches and the call shape of that entry. Nothing else in the system branches on the
// format id; the convert and preview drivers both dispatch through dispatch_converter.
#include "core/dispatch.hpp"

#include <array>
#include <string_view>

#include "ascii.hpp"
#include "cad/cad_entries.hpp"
#include "cad/electronics_entries.hpp"
#include "cad/model_entries.hpp"
#include "cad/point_cloud_entries.hpp"
#include "cad/simulation/mesh2_entries.hpp"
#include "cad/simulation/mesh_entries.hpp"
#include "diagram/diagram_entries.hpp"
#include "document/api_config/api_config.hpp"
#include "document/bio_chem/bio_chem.hpp"
#include "document/html/html_entries.hpp"
#include "document/imaging/imaging.hpp"
#include "document/json_data/json_data.hpp"
#include "document/mail/mail.hpp"
#include "document/markup/markup.hpp"
#include "document/odf_legacy/odf_legacy.hpp"
#include "document/office_other/office_other.hpp"
#include "document/science/science.hpp"
#include "document/text_records/text_records.hpp"
#include "document/xml_vocab1/xml_vocab1.hpp"
#include "document/xml_vocab2/xml_vocab2.hpp"
#include "document/xml_vocab3/xml_vocab3.hpp"
#include "drawio/drawio_entries.hpp"
#include "geospatial/geospatial_entries.hpp"
#include "ooxml/chart/chart_entries.hpp"
#include "ooxml/docx/docx_entries.hpp"
#include "ooxml/pptx/pptx_entries.hpp"
#include "ooxml/xlsx/spreadsheet_entries.hpp"
#include "path_names.hpp"
#include "pdf/pdf_entries.hpp"
#include "svg/svg_entries.hpp"
#include "table/table_entries.hpp"

namespace lq {
namespace {

// The fixed texts of the rows whose entries take them.
ConvertResult texts_netcdf(const Path& p, const ConvertOptions& o, PageSink& s) {
  // The optional last text is left empty here, while texts_exodus fills it. Both rows run the same
  // convert_netcdf, so the id, the title and this note are all that tell the two formats apart
  // inside the converter.
  return convert_netcdf(p, o, s, "netcdf", "NetCDF dataset", std::nullopt);
}
// Exodus II files are stored as NetCDF, so this row reuses the NetCDF converter under its own id
// and title. The added note states what the conversion leaves out, and it has to change with
// convert_netcdf if that ever starts to rebuild meshes or element blocks.
ConvertResult texts_exodus(const Path& p, const ConvertOptions& o, PageSink& s) {
  return convert_netcdf(p, o, s, "exodus", "Exodus II dataset",
                        "Exodus-specific mesh topology, element blocks, sets, result semantics, and solver "
                        "operations are not reconstructed");
}
// Binds the id and the version text for iCalendar, whose VERSION property is 2.0. The wrapper has
// the plain path, options and sink signature, which is what lets the PathTexts rows be called
// exactly like the Path rows.
ConvertResult texts_ical(const Path& p, const ConvertOptions& o, PageSink& s) {
  return convert_ical(p, o, s, "ical", "2.0");
}
// The older vCalendar format carries version 1.0 and shares convert_ical with the row above it in
// the table. Swapping the two version texts would still compile, since both are plain string
// arguments.
ConvertResult texts_vcalendar(const Path& p, const ConvertOptions& o, PageSink& s) {
  return convert_ical(p, o, s, "vcalendar", "1.0");
}
// Hands convert_hdf5 an id, a title and two sentences: the first says what is rendered and what is
// not traversed, the second what is never loaded or executed. Both are claims about convert_hdf5
// itself, so a change that makes it read groups or dataset values must also change these texts and
// those of texts_cgns.
ConvertResult texts_hdf5(const Path& p, const ConvertOptions& o, PageSink& s) {
  return convert_hdf5(p, o, s, "hdf5", "HDF5 scientific dataset",
                      "HDF5 superblock metadata is rendered as bounded inert rows; groups, datasets, attributes, "
                      "links and data filters are not traversed",
                      "HDF5 dataset values, compression filters, virtual datasets, external links and "
                      "user-defined callbacks are never loaded or executed");
}
// CGNS databases can be stored as HDF5, so the same converter runs with texts in CGNS terms. The
// order of the arguments matters: id, title, the sentence on what is rendered, then the sentence
// on what is never loaded. The last two are both strings, and exchanging them would not be caught
// by the compiler.
ConvertResult texts_cgns(const Path& p, const ConvertOptions& o, PageSink& s) {
  return convert_hdf5(p, o, s, "cgns", "CGNS/HDF5 CFD database",
                      "CGNS/HDF5 superblock metadata is rendered as bounded inert rows; CGNS SIDS nodes, grids and "
                      "solution arrays are not traversed",
                      "CGNS datasets, links, external files, compression filters and solver operations are never "
                      "loaded or executed");
}

// Indexed directly by tag, so the row at position i must carry tag i: format_id and
// dispatch_converter read kRows[tag] without comparing the row's own tag. Inserting a row in the
// middle means renumbering those after it. Too many rows fail to compile, but too few leave empty
// rows at the end. The shape must name the kind of function stored in the last field. The third
// field is a readable entry name, which for the PathTexts rows is the converter behind the
// wrapper: row 117 says convert_netcdf and calls texts_netcdf.
constexpr std::array<DispatchRow, kFormatTagCount> kRows = {{
    {0, "pdf", "convert_pdf", CallShape::Path, &convert_pdf},
    {1, "fdf", "convert_fdf", CallShape::Path, &convert_fdf},
    {2, "xfdf", "convert_xfdf", CallShape::Path, &convert_xfdf},
    {3, "landxml", "convert_landxml", CallShape::Path, &convert_landxml},
    {4, "mathml", "convert_mathml", CallShape::Path, &convert_mathml},
    {5, "xmp", "convert_xmp", CallShape::Path, &convert_xmp},
    {6, "xdp", "convert_xdp", CallShape::Path, &convert_xdp},
    {7, "spreadsheetml", "convert_spreadsheetml", CallShape::Path, &convert_spreadsheetml},
    {8, "projectxml", "convert_projectxml", CallShape::Path, &convert_projectxml},
    {9, "xml", "convert_xml", CallShape::Path, &convert_xml},
    {10, "bpmn", "convert_bpmn", CallShape::Path, &convert_bpmn},
    {11, "dmn", "convert_dmn", CallShape::Path, &convert_dmn},
    {12, "cmmn", "convert_cmmn", CallShape::Path, &convert_cmmn},
    {13, "reqif", "convert_reqif", CallShape::Path, &convert_reqif},
    {14, "xmi", "convert_xmi", CallShape::Path, &convert_xmi},
    {15, "ppt", "convert_ppt", CallShape::Path, &convert_ppt},
    {16, "pptx", "convert_pptx", CallShape::Path, &convert_pptx},
    {17, "xls", "convert_xls", CallShape::Path, &convert_xls},
    {18, "xlsb", "convert_xlsb", CallShape::Path, &convert_xlsb},
    {19, "xlsx", "convert_xlsx", CallShape::Path, &convert_xlsx},
    {20, "doc", "convert_doc", CallShape::PathLabel, &convert_doc},
    {21, "geojson", "convert_geojson", CallShape::Path, &convert_geojson},
    {22, "geojsonseq", "convert_geojsonseq", CallShape::Path, &convert_geojsonseq},
    {23, "topojson", "convert_topojson", CallShape::Path, &convert_topojson},
    {24, "geopackage", "convert_geopackage", CallShape::Path, &convert_geopackage},
    {25, "georss", "convert_georss", CallShape::Path, &convert_georss},
    {26, "feed", "convert_feed", CallShape::Path, &convert_feed},
    {27, "gml", "convert_gml", CallShape::Path, &convert_gml},
    {28, "citygml", "convert_citygml", CallShape::Path, &convert_citygml},
    {29, "cityjson", "convert_cityjson", CallShape::Path, &convert_cityjson},
    {30, "graphgml", "convert_graphgml", CallShape::Path, &convert_graphgml},
    {31, "gpx", "convert_gpx", CallShape::Path, &convert_gpx},
    {32, "wkt", "convert_wkt", CallShape::Path, &convert_wkt},
    {33, "kml", "convert_kml", CallShape::Path, &convert_kml},
    {34, "kmz", "convert_kmz", CallShape::Path, &convert_kmz},
    {35, "shapefile", "convert_shapefile", CallShape::Path, &convert_shapefile},
    {36, "dbf", "convert_dbf", CallShape::Path, &convert_dbf},
    {37, "esri_ascii_grid", "convert_esri_ascii_grid", CallShape::Path, &convert_esri_ascii_grid},
    {38, "properties", "convert_properties", CallShape::Path, &convert_properties},
    {39, "plist", "convert_plist", CallShape::Path, &convert_plist},
    {40, "premis", "convert_premis", CallShape::Path, &convert_premis},
    {41, "docx", "convert_docx", CallShape::Path, &convert_docx},
    {42, "drawio", "convert_drawio", CallShape::Path, &convert_drawio},
    {43, "dxf", "convert_cad", CallShape::Path, &convert_cad},
    {44, "gerber", "convert_cad", CallShape::Path, &convert_cad},
    {45, "kicad_pcb", "convert_kicad_pcb", CallShape::Path, &convert_kicad_pcb},
    {46, "kicad_sch_legacy", "convert_kicad_sch_legacy", CallShape::Path, &convert_kicad_sch_legacy},
    {47, "kicad_sch", "convert_kicad_sch", CallShape::Path, &convert_kicad_sch},
    {48, "ltspice_asc", "convert_ltspice_asc", CallShape::Path, &convert_ltspice_asc},
    {49, "eagle_sch", "convert_eagle_sch", CallShape::Path, &convert_eagle_sch},
    {50, "hpgl", "convert_cad", CallShape::Path, &convert_cad},
    {51, "dot", "convert_dot_mermaid", CallShape::Path, &convert_dot_mermaid},
    {52, "mermaid", "convert_dot_mermaid", CallShape::Path, &convert_dot_mermaid},
    {53, "markdown", "convert_markdown", CallShape::Path, &convert_markdown},
    {54, "chart", "convert_chart", CallShape::Path, &convert_chart},
    {55, "json", "convert_json", CallShape::Path, &convert_json},
    {56, "jsonld", "convert_jsonld", CallShape::Path, &convert_jsonld},
    {57, "iiif", "convert_iiif", CallShape::Path, &convert_iiif},
    {58, "jsonseq", "convert_jsonseq", CallShape::Path, &convert_jsonseq},
    {59, "graphml", "convert_graphml", CallShape::Path, &convert_graphml},
    {60, "gexf", "convert_gexf", CallShape::Path, &convert_gexf},
    {61, "xgmml", "convert_xgmml", CallShape::Path, &convert_xgmml},
    {62, "toml", "convert_toml", CallShape::Path, &convert_toml},
    {63, "yaml", "convert_yaml", CallShape::Path, &convert_yaml},
    {64, "bib", "convert_bib", CallShape::Path, &convert_bib},
    {65, "tex", "convert_tex", CallShape::Path, &convert_tex},
    {66, "qr", "convert_qr", CallShape::Path, &convert_qr},
    {67, "raster", "convert_raster", CallShape::Path, &convert_raster},
    {68, "jpeg2000", "convert_jpeg2000", CallShape::Path, &convert_jpeg2000},
    {69, "gcode", "convert_cad", CallShape::Path, &convert_cad},
    {70, "excellon", "convert_cad", CallShape::Path, &convert_cad},
    {71, "stl", "convert_cad", CallShape::Path, &convert_cad},
    {72, "simulation", "convert_cad", CallShape::Path, &convert_cad},
    {73, "gltf", "convert_cad", CallShape::Path, &convert_cad},
    {74, "collada", "convert_cad", CallShape::Path, &convert_cad},
    {75, "x3d", "convert_cad", CallShape::Path, &convert_cad},
    {76, "vrml", "convert_vrml", CallShape::File, &convert_vrml},
    {77, "step", "convert_cad", CallShape::Path, &convert_cad},
    {78, "obj", "convert_cad", CallShape::Path, &convert_cad},
    {79, "ply", "convert_cad", CallShape::Path, &convert_cad},
    {80, "pcd", "convert_cad", CallShape::Path, &convert_cad},
    {81, "pts", "convert_pts", CallShape::FileBytesPages, &convert_pts},
    {82, "ptx", "convert_ptx", CallShape::File, &convert_ptx},
    {83, "xyz", "convert_xyz", CallShape::FileBytesPages, &convert_xyz},
    {84, "e57", "convert_e57", CallShape::Path, &convert_e57},
    {85, "las", "convert_cad", CallShape::Path, &convert_cad},
    {86, "unv", "convert_unv", CallShape::FileBytes, &convert_unv},
    {87, "csv", "convert_csv", CallShape::Path, &convert_csv},
    {88, "emf", "convert_emf", CallShape::Path, &convert_emf},
    {89, "excalidraw", "convert_excalidraw", CallShape::Path, &convert_excalidraw},
    {90, "plantuml", "convert_plantuml", CallShape::Path, &convert_plantuml},
    {91, "d2", "convert_d2", CallShape::Path, &convert_d2},
    {92, "threemf", "convert_cad", CallShape::Path, &convert_cad},
    {93, "iges", "convert_cad", CallShape::Path, &convert_cad},
    {94, "ifc", "convert_ifc", CallShape::FileFlag0, &convert_ifc},
    {95, "ifcxml", "convert_ifc", CallShape::FileFlag1, &convert_ifc},
    {96, "ifczip", "convert_ifczip", CallShape::Path, &convert_ifczip},
    {97, "html", "convert_html", CallShape::Path, &convert_html},
    {98, "docbook", "convert_docbook", CallShape::Path, &convert_docbook},
    {99, "dublin-core", "convert_dublin_core", CallShape::Path, &convert_dublin_core},
    {100, "iso19115", "convert_iso19115", CallShape::Path, &convert_iso19115},
    {101, "ubl", "convert_ubl", CallShape::Path, &convert_ubl},
    {102, "xbrl", "convert_xbrl", CallShape::Path, &convert_xbrl},
    {103, "dif", "convert_dif", CallShape::Path, &convert_dif},
    {104, "dita", "convert_dita", CallShape::Path, &convert_dita},
    {105, "ead", "convert_ead", CallShape::Path, &convert_ead},
    {106, "eac-cpf", "convert_eac_cpf", CallShape::Path, &convert_eac_cpf},
    {107, "fasta", "convert_fastx", CallShape::PathFlag0, &convert_fastx},
    {108, "fastq", "convert_fastx", CallShape::PathFlag1, &convert_fastx},
    {109, "pdb", "convert_pdb", CallShape::Path, &convert_pdb},
    {110, "hwpx", "convert_hwpx", CallShape::Path, &convert_hwpx},
    {111, "xmind", "convert_xmind", CallShape::Path, &convert_xmind},
    {112, "nifti", "convert_nifti", CallShape::Path, &convert_nifti},
    {113, "fits", "convert_fits", CallShape::Path, &convert_fits},
    {114, "gff3", "convert_gff", CallShape::PathFlag0, &convert_gff},
    {115, "gtf", "convert_gff", CallShape::PathFlag1, &convert_gff},
    {116, "mrc", "convert_mrc", CallShape::Path, &convert_mrc},
    {117, "netcdf", "convert_netcdf", CallShape::PathTexts, &texts_netcdf},
    {118, "sqlite", "convert_sqlite", CallShape::Path, &convert_sqlite},
    {119, "sylk", "convert_sylk", CallShape::Path, &convert_sylk},
    {120, "cif", "convert_cif", CallShape::Path, &convert_cif},
    {121, "cml", "convert_cml", CallShape::Path, &convert_cml},
    {122, "rdf-xml", "convert_rdf_xml", CallShape::Path, &convert_rdf_xml},
    {123, "bcfzip", "convert_bcfzip", CallShape::Path, &convert_bcfzip},
    {124, "flat-opc", "convert_flat_opc", CallShape::Path, &convert_flat_opc},
    {125, "aasx", "convert_aasx", CallShape::Path, &convert_aasx},
    {126, "openscad", "convert_openscad", CallShape::Path, &convert_openscad},
    {127, "amf", "convert_amf", CallShape::Path, &convert_amf},
    {128, "plmxml", "convert_plmxml", CallShape::Path, &convert_plmxml},
    {129, "stepxml", "convert_stepxml", CallShape::Path, &convert_stepxml},
    {130, "qif", "convert_qif", CallShape::Path, &convert_qif},
    {131, "b2mml", "convert_b2mml", CallShape::Path, &convert_b2mml},
    {132, "jdf", "convert_jdf", CallShape::PathFlag0, &convert_jdf},
    {133, "xjdf", "convert_jdf", CallShape::PathFlag1, &convert_jdf},
    {134, "tmx", "convert_tmx", CallShape::Path, &convert_tmx},
    {135, "tbx", "convert_tbx", CallShape::Path, &convert_tbx},
    {136, "gbxml", "convert_gbxml", CallShape::Path, &convert_gbxml},
    {137, "idml", "convert_idml", CallShape::Path, &convert_idml},
    {138, "oaipmh", "convert_oaipmh", CallShape::Path, &convert_oaipmh},
    {139, "onix", "convert_onix", CallShape::Path, &convert_onix},
    {140, "xpdl", "convert_xpdl", CallShape::Path, &convert_xpdl},
    {141, "mol2", "convert_mol2", CallShape::Path, &convert_mol2},
    {142, "turtle", "convert_turtle", CallShape::Path, &convert_turtle},
    {143, "eps", "convert_eps", CallShape::Path, &convert_eps},
    {144, "epub", "convert_epub", CallShape::Path, &convert_epub},
    {145, "fb2", "convert_fb2", CallShape::Path, &convert_fb2},
    {146, "mobi", "convert_mobi", CallShape::Path, &convert_mobi},
    {147, "eml", "convert_eml", CallShape::Path, &convert_eml},
    {148, "emlx", "convert_emlx", CallShape::Path, &convert_emlx},
    {149, "mbox", "convert_mbox", CallShape::Path, &convert_mbox},
    {150, "mhtml", "convert_mhtml", CallShape::Path, &convert_mhtml},
    {151, "mets", "convert_mets", CallShape::Path, &convert_mets},
    {152, "mods", "convert_mods", CallShape::Path, &convert_mods},
    {153, "msg", "convert_msg", CallShape::Path, &convert_msg},
    {154, "ical", "convert_ical", CallShape::PathTexts, &texts_ical},
    {155, "vcalendar", "convert_ical", CallShape::PathTexts, &texts_vcalendar},
    {156, "vcard", "convert_vcard", CallShape::Path, &convert_vcard},
    {157, "vcf", "convert_vcf", CallShape::Path, &convert_vcf},
    {158, "wig", "convert_wig", CallShape::Path, &convert_wig},
    {159, "odt", "convert_odt", CallShape::Path, &convert_odt},
    {160, "ods", "convert_ods", CallShape::Path, &convert_ods},
    {161, "odp", "convert_odp_odg", CallShape::PathFlag0, &convert_odp_odg},
    {162, "odg", "convert_odp_odg", CallShape::PathFlag1, &convert_odp_odg},
    {163, "visio", "convert_visio or convert_vsdx", CallShape::ByExtension, ByExtension{"vdx", &convert_visio, &convert_vsdx}},
    {164, "rtf", "convert_rtf", CallShape::Path, &convert_rtf},
    {165, "xps", "convert_xps", CallShape::Path, &convert_xps},
    {166, "tiff", "convert_tiff", CallShape::Path, &convert_tiff},
    {167, "dicom", "convert_dicom", CallShape::Path, &convert_dicom},
    {168, "dicom-sr", "convert_dicom", CallShape::Path, &convert_dicom},
    {169, "dicomdir", "convert_dicomdir", CallShape::Path, &convert_dicomdir},
    {170, "rxn", "convert_rxn", CallShape::Path, &convert_rxn},
    {171, "mol", "convert_molfile", CallShape::PathTag, &convert_molfile},
    {172, "sdf", "convert_molfile", CallShape::PathTag, &convert_molfile},
    {173, "cbz", "convert_cbz", CallShape::Path, &convert_cbz},
    {174, "abaqus", "convert_abaqus", CallShape::File, &convert_abaqus},
    {175, "nastran", "convert_nastran", CallShape::File, &convert_nastran},
    {176, "op2", "convert_op2", CallShape::Path, &convert_op2},
    {177, "lsdyna", "convert_lsdyna", CallShape::File, &convert_lsdyna},
    {178, "jupyter", "convert_jupyter", CallShape::File, &convert_jupyter},
    {179, "jats", "convert_jats", CallShape::Path, &convert_jats},
    {180, "tei", "convert_tei", CallShape::Path, &convert_tei},
    {181, "quarto", "convert_quarto", CallShape::Path, &convert_quarto},
    {182, "medit", "convert_medit", CallShape::FileBytes, &convert_medit},
    {183, "off", "convert_off", CallShape::File, &convert_off},
    {184, "asciidoc", "convert_asciidoc", CallShape::Path, &convert_asciidoc},
    {185, "arff", "convert_arff", CallShape::Path, &convert_arff},
    {186, "bed", "convert_bed", CallShape::PathFlag0, &convert_bed},
    {187, "bedgraph", "convert_bed", CallShape::PathFlag1, &convert_bed},
    {188, "rst", "convert_rst", CallShape::Path, &convert_rst},
    {189, "org", "convert_org", CallShape::Path, &convert_org},
    {190, "sam", "convert_sam", CallShape::Path, &convert_sam},
    {191, "s1000d", "convert_s1000d", CallShape::Path, &convert_s1000d},
    {192, "maf", "convert_maf", CallShape::Path, &convert_maf},
    {193, "marcxml", "convert_marcxml", CallShape::Path, &convert_marcxml},
    {194, "marc21", "convert_marc21", CallShape::Path, &convert_marc21},
    {195, "po", "convert_po", CallShape::Path, &convert_po},
    {196, "srt", "convert_subtitle", CallShape::PathFlag0, &convert_subtitle},
    {197, "ttml", "convert_ttml", CallShape::Path, &convert_ttml},
    {198, "vtt", "convert_subtitle", CallShape::PathFlag1, &convert_subtitle},
    {199, "xliff", "convert_xliff", CallShape::Path, &convert_xliff},
    {200, "svg", "convert_svg", CallShape::Path, &convert_svg},
    {201, "su2", "convert_su2", CallShape::FileBytes, &convert_su2},
    {202, "openfoam", "convert_openfoam", CallShape::Path, &convert_openfoam},
    {203, "opendrive", "convert_opendrive", CallShape::Path, &convert_opendrive},
    {204, "opencrg", "convert_opencrg", CallShape::Path, &convert_opencrg},
    {205, "openscenario", "convert_openscenario", CallShape::Path, &convert_openscenario},
    {206, "openlabel", "convert_openlabel", CallShape::Path, &convert_openlabel},
    {207, "openfoam-field", "convert_openfoam_field", CallShape::Path, &convert_openfoam_field},
    {208, "tecplot", "convert_tecplot", CallShape::File, &convert_tecplot},
    {209, "ensight", "convert_ensight or convert_ensight_geometry", CallShape::ByExtension, ByExtension{"case", &convert_ensight, &convert_ensight_geometry}},
    {210, "plot3d", "convert_plot3d", CallShape::File, &convert_plot3d},
    {211, "newick", "convert_newick", CallShape::Path, &convert_newick},
    {212, "stockholm", "convert_stockholm", CallShape::Path, &convert_stockholm},
    {213, "clustal", "convert_clustal", CallShape::Path, &convert_clustal},
    {214, "nexus", "convert_nexus", CallShape::Path, &convert_nexus},
    {215, "genbank", "convert_genbank", CallShape::Path, &convert_genbank},
    {216, "embl", "convert_embl", CallShape::Path, &convert_embl},
    {217, "uniprot", "convert_uniprot", CallShape::Path, &convert_uniprot},
    {218, "ris", "convert_ris", CallShape::Path, &convert_ris},
    {219, "spice", "convert_spice", CallShape::Path, &convert_spice},
    {220, "openapi", "convert_openapi", CallShape::Path, &convert_openapi},
    {221, "asyncapi", "convert_asyncapi", CallShape::Path, &convert_asyncapi},
    {222, "alto", "convert_alto", CallShape::Path, &convert_alto},
    {223, "wsdl", "convert_wsdl", CallShape::Path, &convert_wsdl},
    {224, "opml", "convert_opml", CallShape::Path, &convert_opml},
    {225, "jsonschema", "convert_jsonschema", CallShape::Path, &convert_jsonschema},
    {226, "cdb", "convert_cdb", CallShape::File, &convert_cdb},
    {227, "har", "convert_har", CallShape::Path, &convert_har},
    {228, "warc", "convert_warc", CallShape::Path, &convert_warc},
    {229, "wacz", "convert_wacz", CallShape::Path, &convert_wacz},
    {230, "postman", "convert_postman", CallShape::Path, &convert_postman},
    {231, "graphql", "convert_graphql", CallShape::Path, &convert_graphql},
    {232, "protobuf", "convert_protobuf", CallShape::Path, &convert_protobuf},
    {233, "kubernetes", "convert_kubernetes", CallShape::Path, &convert_kubernetes},
    {234, "compose", "convert_compose", CallShape::Path, &convert_compose},
    {235, "github-actions", "convert_github_actions", CallShape::Path, &convert_github_actions},
    {236, "junit", "convert_junit", CallShape::Path, &convert_junit},
    {237, "sarif", "convert_sarif", CallShape::Path, &convert_sarif},
    {238, "terraform-plan", "convert_terraform_plan", CallShape::Path, &convert_terraform_plan},
    {239, "cyclonedx", "convert_cyclonedx", CallShape::Path, &convert_cyclonedx},
    {240, "spdx", "convert_spdx", CallShape::Path, &convert_spdx},
    {241, "stix-json", "convert_stix_json", CallShape::Path, &convert_stix_json},
    {242, "taxii-json", "convert_taxii_json", CallShape::Path, &convert_taxii_json},
    {243, "coverage", "convert_coverage", CallShape::Path, &convert_coverage},
    {244, "csl-json", "convert_csl_json", CallShape::Path, &convert_csl_json},
    {245, "lcov", "convert_lcov", CallShape::Path, &convert_lcov},
    {246, "jsonpatch", "convert_jsonpatch", CallShape::Path, &convert_jsonpatch},
    {247, "jsonmergepatch", "convert_jsonmergepatch", CallShape::Path, &convert_jsonmergepatch},
    {248, "jsonfeed", "convert_jsonfeed", CallShape::Path, &convert_jsonfeed},
    {249, "cloudevents", "convert_cloudevents", CallShape::Path, &convert_cloudevents},
    {250, "fhir-json", "convert_fhir_json", CallShape::Path, &convert_fhir_json},
    {251, "fhir-xml", "convert_fhir_xml", CallShape::Path, &convert_fhir_xml},
    {252, "cda", "convert_cda", CallShape::Path, &convert_cda},
    {253, "iso20022", "convert_iso20022", CallShape::Path, &convert_iso20022},
    {254, "sbml", "convert_sbml", CallShape::Path, &convert_sbml},
    {255, "cellml", "convert_cellml", CallShape::Path, &convert_cellml},
    {256, "ocel-xml", "convert_ocel_xml", CallShape::Path, &convert_ocel_xml},
    {257, "energyplus-idf", "convert_energyplus_idf", CallShape::Path, &convert_energyplus_idf},
    {258, "energyplus-epw", "convert_energyplus_epw", CallShape::Path, &convert_energyplus_epw},
    {259, "rinex", "convert_rinex", CallShape::Path, &convert_rinex},
    {260, "sat", "convert_sat", CallShape::Path, &convert_sat},
    {261, "sedml", "convert_sedml", CallShape::Path, &convert_sedml},
    {262, "sbgnml", "convert_sbgnml", CallShape::Path, &convert_sbgnml},
    {263, "omex", "convert_omex", CallShape::Path, &convert_omex},
    {264, "xdmf", "convert_xdmf", CallShape::Path, &convert_xdmf},
    {265, "pvd", "convert_pvd", CallShape::Path, &convert_pvd},
    {266, "fds", "convert_fds", CallShape::Path, &convert_fds},
    {267, "abiword", "convert_abiword", CallShape::Path, &convert_abiword},
    {268, "neuroml", "convert_neuroml", CallShape::Path, &convert_neuroml},
    {269, "biopax", "convert_biopax", CallShape::Path, &convert_biopax},
    {270, "xsd", "convert_xsd", CallShape::Path, &convert_xsd},
    {271, "xslt", "convert_xslt", CallShape::Path, &convert_xslt},
    {272, "xsl-fo", "convert_xsl_fo", CallShape::Path, &convert_xsl_fo},
    {273, "hdf5", "convert_hdf5", CallShape::PathTexts, &texts_hdf5},
    {274, "cgns", "convert_hdf5", CallShape::PathTexts, &texts_cgns},
    {275, "exodus", "convert_netcdf", CallShape::PathTexts, &texts_exodus},
    {276, "iwork", "convert_iwork", CallShape::Path, &convert_iwork},
    {277, "dwg", "convert_dwg", CallShape::Path, &convert_dwg},
    {278, "3dm", "convert_3dm", CallShape::Path, &convert_3dm},
    {279, "access", "convert_access", CallShape::Path, &convert_access},
    {280, "3dxml", "convert_3dxml", CallShape::Path, &convert_3dxml},
    {281, "ipc2581", "convert_ipc2581", CallShape::Path, &convert_ipc2581},
    {282, "jt", "convert_jt", CallShape::Path, &convert_jt},
    {283, "vsd", "convert_vsd", CallShape::Path, &convert_vsd},
    {284, "xproc", "convert_xproc", CallShape::Path, &convert_xproc},
    {285, "wadl", "convert_wadl", CallShape::Path, &convert_wadl},
    {286, "opensearch", "convert_opensearch", CallShape::Path, &convert_opensearch},
    {287, "saml", "convert_saml", CallShape::Path, &convert_saml},
    {288, "xacml", "convert_xacml", CallShape::Path, &convert_xacml},
    {289, "avro", "convert_avro", CallShape::Path, &convert_avro},
    {290, "otlp-json", "convert_otlp_json", CallShape::Path, &convert_otlp_json},
    {291, "ocel-json", "convert_ocel_json", CallShape::Path, &convert_ocel_json},
    {292, "json-api", "convert_json_api", CallShape::Path, &convert_json_api},
}};

// The extension: the text after the last "." of the last path component; a name whose only
// dot is its first character has none. Compared ignoring ASCII case; must be valid UTF-8
// (the comparison targets are ASCII, so any non-ASCII byte simply fails to match).
bool extension_is(const Path& path, std::string_view want) {
  // A missing extension is an empty optional, which is different from an extension that is present
  // but does not match. Both end as false here, so a file named just "drawing" takes the fallback
  // entry of a ByExtension row.
  const std::optional<std::string_view> extension = path_extension(path);
  // The optional is tested before it is read, and the order of the two operands keeps it so. For
  // want "vdx", the names plan.vdx and plan.VDX match, and plan.vsdx does not.
  return extension && equals_ascii_ci(*extension, want);
}

// Opens the input for the entries that take a file instead of a path, and runs fn on it before
// returning. The opened file is a local of this function, so fn gets a reference that ends with
// the call, and a converter must not keep it. The callers' lambdas capture by reference, which
// holds because fn is called at once and not stored.
ConvertResult call_file(const Path& input, auto&& fn) {
  auto file = InputFile::open(input);
  // A failed open becomes the result of the whole conversion. The error is moved out of the open
  // result, and fn is not called, so the converter has written nothing to the sink by then.
  if (!file.ok()) return std::move(file).error();
  return fn(file.value());
}

}  // namespace

// The span views the constant table itself and copies no rows. The table has static storage, so
// the span stays valid for the whole run of the program, and its rows come in tag order.
std::span<const DispatchRow> dispatch_rows() { return kRows; }

// Turns a tag into its id by direct index, so tag 54 gives "chart". The bound is checked first
// because operator[] of the array does not check it. A tag at or beyond kFormatTagCount gives an
// empty view and no error, so a caller that puts the id in a message gets an empty name there.
std::string_view format_id(FormatTag tag) {
  if (tag >= kFormatTagCount) return {};
  return kRows[tag].id;
}

// The reverse of format_id, by a linear search. The comparison is exact: "pdf" gives tag 0 while
// "PDF" gives nothing, and the ids mix hyphens and underscores, as in "eac-cpf" and "kicad_pcb".
// The first match wins, so a second row with the same id could never be reached from here.
std::optional<FormatTag> format_tag_from_id(std::string_view id) {
  for (const auto& row : kRows)
    if (row.id == id) return row.tag;
  // No row has an empty id, so the empty view that format_id gives for a bad tag ends here as well
  // and does not turn into some valid tag.
  return std::nullopt;
}

// Picks the row by tag and lets its shape decide which arguments the entry gets and whether the
// input is opened here or by the entry. Each std::get names the function type that belongs to the
// shape. A row whose shape and function disagree compiles, but throws std::bad_variant_access on
// its first dispatch, so a new row should be run once. The warnings or the error of the entry are
// returned unchanged.
ConvertResult dispatch_converter(FormatTag tag, const Path& input, const ConvertOptions& options,
                                 DirectoryPageSink& sink) {
  // This must come before the row is read, since the index below is unchecked. The smallest tag
  // refused is kFormatTagCount itself, and the message carries the number because such a tag has
  // no id to show.
  if (tag >= kFormatTagCount) return ConvertError::invalid("unknown format tag " + std::to_string(tag));
  const DispatchRow& row = kRows[tag];
  // The same sink object seen through its base type, not a copy. Entries that take a path are
  // given this view, while those run through call_file are handed the directory sink itself.
  PageSink& as_sink = sink;
  switch (row.shape) {
    case CallShape::Path:
    // PathTexts needs no code of its own, because its wrappers have already bound the extra texts
    // and have the type PathEntry. An entry of this type is not told the tag: convert_cad serves
    // dxf, stl, step and others, and has only the path, the options and the sink to tell them
    // apart.
    case CallShape::PathTexts:
      return std::get<PathEntry>(row.fn)(input, options, as_sink);
    case CallShape::PathLabel:
      // The label is fixed for the shape and not taken from the row. The doc row is the only one
      // that uses it, and any further PathLabel row would be given "doc" too.
      return std::get<PathLabelEntry>(row.fn)(input, options, "doc", as_sink);
    case CallShape::PathTag:
      // Passes the tag on so that one converter can tell its formats apart: convert_molfile gets
      // 171 for mol and 172 for sdf. The value comes from the row's own field, which is one more
      // reason for that field to equal the index.
      return std::get<PathTagEntry>(row.fn)(input, options, row.tag, as_sink);
    case CallShape::PathFlag0:
    case CallShape::PathFlag1:
      // The shape carries a single bit: PathFlag0 passes false and PathFlag1 true. What it selects
      // depends on the converter. For convert_fastx false is fasta and true is fastq, while for
      // convert_bed false is bed and true is bedgraph. Exchanging the shapes of such a pair
      // compiles and runs, but treats each format as the other.
      return std::get<PathFlagEntry>(row.fn)(input, options, as_sink, row.shape == CallShape::PathFlag1);
    case CallShape::File:
      // The entry is looked up inside the lambda, so it is read only once the file has opened. An
      // input that cannot be opened therefore returns its open error before the row's function is
      // touched.
      return call_file(input, [&](InputFile& f) { return std::get<FileEntry>(row.fn)(f, options, sink); });
    case CallShape::FileBytes:
      return call_file(input, [&](InputFile& f) {
        // These entries (unv, medit and su2) take the input size limit alone and not the options.
        // An option that one of them should obey has to be added to its signature, or the row
        // moved to another shape.
        return std::get<FileBytesEntry>(row.fn)(f, options.max_input_bytes, sink);
      });
    case CallShape::FileBytesPages:
      return call_file(input, [&](InputFile& f) {
        // As for FileBytes, with the page limit added, for pts and xyz. The byte limit comes first
        // and the page limit second; keep that order, as two integer arguments can be exchanged
        // without a compile error.
        return std::get<FileBytesPagesEntry>(row.fn)(f, options.max_input_bytes, options.max_pages, sink);
      });
    case CallShape::FileFlag0:
    case CallShape::FileFlag1:
      return call_file(input, [&](InputFile& f) {
        // The file counterpart of the path flags: convert_ifc gets false for ifc and true for
        // ifcxml. The ifczip row does not come this way, as it has a path entry of its own.
        return std::get<FileFlagEntry>(row.fn)(f, options, sink, row.shape == CallShape::FileFlag1);
      });
    case CallShape::ByExtension: {
      // For this shape the row holds a small record in place of a function: the extension to look
      // for, the entry for a match and the entry for everything else. The reference points into
      // the static table, so nothing is copied.
      const ByExtension& by = std::get<ByExtension>(row.fn);
      // Only the name is looked at, not the content. For visio, plan.vdx goes to convert_visio,
      // and plan.vsdx or a name with no extension goes to convert_vsdx. For ensight, run.case goes
      // to convert_ensight and run.geo to convert_ensight_geometry. The entry for a match is
      // called with the path, so it opens its own input.
      if (extension_is(input, by.extension)) return by.when_match(input, options, as_sink);
      // The fallback may be of either kind, a path entry or a file entry. get_if gives null for
      // the other kind where std::get would throw, so this test tells them apart and the file is
      // opened here only for a file entry.
      if (auto* p = std::get_if<PathEntry>(&by.otherwise)) return (*p)(input, options, as_sink);
      // What is not a path entry must be a file entry, and any third kind would throw here. The
      // pointer is copied to a local that the lambda captures by reference, which holds because
      // call_file runs the lambda before this block ends.
      FileEntry fe = std::get<FileEntry>(by.otherwise);
      return call_file(input, [&](InputFile& f) { return fe(f, options, sink); });
    }
  }
  // Reached only when a row's shape has no case above. The switch has no default, so compilers
  // that warn about unhandled enumerators can point out a new shape at build time; without that
  // warning it ends here as an error result at run time.
  return ConvertError::invalid("unknown call shape");
}

}  // namespace lq
