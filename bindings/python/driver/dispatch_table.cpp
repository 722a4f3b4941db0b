// The one dispatch table: every format tag with the converter entry it reaches and the call
// shape of that entry. Nothing else in the system branches on the format id; the convert and
// preview drivers both dispatch through dispatch_converter. The table sits with the drivers,
// above every family, so that only this file includes the family entry headers; the tags and
// ids it keys on come from the core (core/format_ids.def).
#include "driver/dispatch_table.hpp"

#include <array>
#include <string_view>

#include "api_config/api_config.hpp"
#include "base/ascii.hpp"
#include "base/path_names.hpp"
#include "bio_chem/bio_chem.hpp"
#include "blocks_html/html_entries.hpp"
#include "cad/cad_entries.hpp"
#include "diagram/diagram_entries.hpp"
#include "drawio/drawio_entries.hpp"
#include "electronics/electronics_entries.hpp"
#include "geospatial/geospatial_entries.hpp"
#include "hwpx/hwpx.hpp"
#include "imaging/imaging.hpp"
#include "json_data/json_data.hpp"
#include "legacy_office/legacy_office.hpp"
#include "mail/mail.hpp"
#include "markup/markup.hpp"
#include "models/model_entries.hpp"
#include "odf/odf.hpp"
#include "ooxml/chart/chart_entries.hpp"
#include "ooxml/docx/docx_entries.hpp"
#include "ooxml/pptx/pptx_entries.hpp"
#include "ooxml/xlsx/spreadsheet_entries.hpp"
#include "pdf/pdf_entries.hpp"
#include "point_clouds/point_cloud_entries.hpp"
#include "postscript/postscript.hpp"
#include "science/science.hpp"
#include "simulation/mesh2_entries.hpp"
#include "simulation/mesh_entries.hpp"
#include "summaries/summaries.hpp"
#include "svg/svg_entries.hpp"
#include "table/table_entries.hpp"
#include "text_records/text_records.hpp"
#include "visio/visio.hpp"
#include "xml_vocab1/xml_vocab1.hpp"
#include "xml_vocab2/xml_vocab2.hpp"
#include "xml_vocab3/xml_vocab3.hpp"
#include "xps/xps.hpp"

namespace lq {
namespace {

// The fixed texts of the rows whose entries take them.
ConvertResult texts_netcdf(const Path& p, const ConvertOptions& o, PageSink& s) {
  // PathTexts entries must have the plain path signature, so this adapter supplies the extra
  // arguments of convert_netcdf itself. The last one is empty here, where the Exodus adapter
  // passes a sentence about what is not reconstructed.
  return convert_netcdf(p, o, s, "netcdf", "NetCDF dataset", std::nullopt);
}
// Shares convert_netcdf with the NetCDF row. The two rows differ in the id, the title and the
// closing note passed here, and since the call carries no format tag, these arguments are how the
// converter can tell them apart.
ConvertResult texts_exodus(const Path& p, const ConvertOptions& o, PageSink& s) {
  return convert_netcdf(p, o, s, "exodus", "Exodus II dataset",
                        "Exodus-specific mesh topology, element blocks, sets, result semantics, and solver "
                        "operations are not reconstructed");
}
ConvertResult texts_ical(const Path& p, const ConvertOptions& o, PageSink& s) {
  // The id and the version text travel together: "ical" goes with "2.0", and the vCalendar adapter
  // below pairs "vcalendar" with "1.0". Both reach the same converter.
  return convert_ical(p, o, s, "ical", "2.0");
}
ConvertResult texts_vcalendar(const Path& p, const ConvertOptions& o, PageSink& s) {
  // Calling convert_ical with the other adapter's pair would still compile, as all of these are
  // plain texts, so a change here has to be checked against the row for kTagVcalendar.
  return convert_ical(p, o, s, "vcalendar", "1.0");
}
ConvertResult texts_hdf5(const Path& p, const ConvertOptions& o, PageSink& s) {
  // Two sentences follow the title: first what is rendered, then what is never loaded. They are
  // literals, so a change in what convert_hdf5 reads has to be carried into them by hand. Adjacent
  // literals are joined without a separator, which is why each broken line keeps a space before
  // its closing quote.
  return convert_hdf5(p, o, s, "hdf5", "HDF5 scientific dataset",
                      "HDF5 superblock metadata and the object tree (groups and datasets by path, with their "
                      "shapes, element types and attribute names) are rendered as bounded inert rows; dataset "
                      "values and data filters are not read",
                      "HDF5 dataset values, compression filters, virtual datasets, external links and "
                      "user-defined callbacks are never loaded or executed");
}
ConvertResult texts_cgns(const Path& p, const ConvertOptions& o, PageSink& s) {
  // The same converter as for plain HDF5, but the first sentence promises less: superblock
  // metadata only, with no object tree. Keep the two adapters' texts distinct, because they
  // describe different results for the reader of the pages.
  return convert_hdf5(p, o, s, "cgns", "CGNS/HDF5 CFD database",
                      "CGNS/HDF5 superblock metadata is rendered as bounded inert rows; CGNS SIDS nodes, grids and "
                      "solution arrays are not traversed",
                      "CGNS datasets, links, external files, compression filters and solver operations are never "
                      "loaded or executed");
}

// One row: the tag's id is taken from the list of format ids.
constexpr DispatchRow dispatch_row(FormatTag tag, std::string_view entry, CallShape shape, EntryFn fn) {
  // Reading the id by tag leaves no second place where a row could name a wrong one. The table is
  // constexpr, so a tag beyond the end of kFormatIds stops the build instead of reading past the
  // list. The entry text is separate from fn: for an adapter row it names the converter behind the
  // adapter, as with "convert_ical" and texts_ical.
  return DispatchRow{tag, kFormatIds[tag], entry, shape, fn};
}

// The position of a row is its lookup key, so a new format goes in at the index of its tag, not at
// the end by habit. The shape must also fit the kind of function stored: the check after the table
// compares tags only, and a shape paired with another kind of entry compiles and then throws
// std::bad_variant_access when that format is dispatched. Several tags may share an entry;
// convert_cad, for one, is called with the Path shape and so is not told which tag led to it.
constexpr std::array<DispatchRow, kFormatTagCount> kRows = {{
    dispatch_row(kTagPdf, "convert_pdf", CallShape::Path, &convert_pdf),
    dispatch_row(kTagFdf, "convert_fdf", CallShape::Path, &convert_fdf),
    dispatch_row(kTagXfdf, "convert_xfdf", CallShape::Path, &convert_xfdf),
    dispatch_row(kTagLandxml, "convert_landxml", CallShape::Path, &convert_landxml),
    dispatch_row(kTagMathml, "convert_mathml", CallShape::Path, &convert_mathml),
    dispatch_row(kTagXmp, "convert_xmp", CallShape::Path, &convert_xmp),
    dispatch_row(kTagXdp, "convert_xdp", CallShape::Path, &convert_xdp),
    dispatch_row(kTagSpreadsheetml, "convert_spreadsheetml", CallShape::Path, &convert_spreadsheetml),
    dispatch_row(kTagProjectxml, "convert_projectxml", CallShape::Path, &convert_projectxml),
    dispatch_row(kTagXml, "convert_xml", CallShape::Path, &convert_xml),
    dispatch_row(kTagBpmn, "convert_bpmn", CallShape::Path, &convert_bpmn),
    dispatch_row(kTagDmn, "convert_dmn", CallShape::Path, &convert_dmn),
    dispatch_row(kTagCmmn, "convert_cmmn", CallShape::Path, &convert_cmmn),
    dispatch_row(kTagReqif, "convert_reqif", CallShape::Path, &convert_reqif),
    dispatch_row(kTagXmi, "convert_xmi", CallShape::Path, &convert_xmi),
    dispatch_row(kTagPpt, "convert_ppt", CallShape::Path, &convert_ppt),
    dispatch_row(kTagPptx, "convert_pptx", CallShape::Path, &convert_pptx),
    dispatch_row(kTagXls, "convert_xls", CallShape::Path, &convert_xls),
    dispatch_row(kTagXlsb, "convert_xlsb", CallShape::Path, &convert_xlsb),
    dispatch_row(kTagXlsx, "convert_xlsx", CallShape::Path, &convert_xlsx),
    dispatch_row(kTagDoc, "convert_doc", CallShape::PathLabel, &convert_doc),
    dispatch_row(kTagGeojson, "convert_geojson", CallShape::Path, &convert_geojson),
    dispatch_row(kTagGeojsonseq, "convert_geojsonseq", CallShape::Path, &convert_geojsonseq),
    dispatch_row(kTagTopojson, "convert_topojson", CallShape::Path, &convert_topojson),
    dispatch_row(kTagGeopackage, "convert_geopackage", CallShape::Path, &convert_geopackage),
    dispatch_row(kTagGeorss, "convert_georss", CallShape::Path, &convert_georss),
    dispatch_row(kTagFeed, "convert_feed", CallShape::Path, &convert_feed),
    dispatch_row(kTagGml, "convert_gml", CallShape::Path, &convert_gml),
    dispatch_row(kTagCitygml, "convert_citygml", CallShape::Path, &convert_citygml),
    dispatch_row(kTagCityjson, "convert_cityjson", CallShape::Path, &convert_cityjson),
    dispatch_row(kTagGraphgml, "convert_graphgml", CallShape::Path, &convert_graphgml),
    dispatch_row(kTagGpx, "convert_gpx", CallShape::Path, &convert_gpx),
    dispatch_row(kTagWkt, "convert_wkt", CallShape::Path, &convert_wkt),
    dispatch_row(kTagKml, "convert_kml", CallShape::Path, &convert_kml),
    dispatch_row(kTagKmz, "convert_kmz", CallShape::Path, &convert_kmz),
    dispatch_row(kTagShapefile, "convert_shapefile", CallShape::Path, &convert_shapefile),
    dispatch_row(kTagDbf, "convert_dbf", CallShape::Path, &convert_dbf),
    dispatch_row(kTagEsriAsciiGrid, "convert_esri_ascii_grid", CallShape::Path, &convert_esri_ascii_grid),
    dispatch_row(kTagProperties, "convert_properties", CallShape::Path, &convert_properties),
    dispatch_row(kTagPlist, "convert_plist", CallShape::Path, &convert_plist),
    dispatch_row(kTagPremis, "convert_premis", CallShape::Path, &convert_premis),
    dispatch_row(kTagDocx, "convert_docx", CallShape::Path, &convert_docx),
    dispatch_row(kTagDrawio, "convert_drawio", CallShape::Path, &convert_drawio),
    dispatch_row(kTagDxf, "convert_cad", CallShape::Path, &convert_cad),
    dispatch_row(kTagGerber, "convert_cad", CallShape::Path, &convert_cad),
    dispatch_row(kTagKicadPcb, "convert_kicad_pcb", CallShape::Path, &convert_kicad_pcb),
    dispatch_row(kTagKicadSchLegacy, "convert_kicad_sch_legacy", CallShape::Path, &convert_kicad_sch_legacy),
    dispatch_row(kTagKicadSch, "convert_kicad_sch", CallShape::Path, &convert_kicad_sch),
    dispatch_row(kTagLtspiceAsc, "convert_ltspice_asc", CallShape::Path, &convert_ltspice_asc),
    dispatch_row(kTagEagleSch, "convert_eagle_sch", CallShape::Path, &convert_eagle_sch),
    dispatch_row(kTagHpgl, "convert_cad", CallShape::Path, &convert_cad),
    dispatch_row(kTagDot, "convert_dot_mermaid", CallShape::Path, &convert_dot_mermaid),
    dispatch_row(kTagMermaid, "convert_dot_mermaid", CallShape::Path, &convert_dot_mermaid),
    dispatch_row(kTagMarkdown, "convert_markdown", CallShape::Path, &convert_markdown),
    dispatch_row(kTagChart, "convert_chart", CallShape::Path, &convert_chart),
    dispatch_row(kTagJson, "convert_json", CallShape::Path, &convert_json),
    dispatch_row(kTagJsonld, "convert_jsonld", CallShape::Path, &convert_jsonld),
    dispatch_row(kTagIiif, "convert_iiif", CallShape::Path, &convert_iiif),
    dispatch_row(kTagJsonseq, "convert_jsonseq", CallShape::Path, &convert_jsonseq),
    dispatch_row(kTagGraphml, "convert_graphml", CallShape::Path, &convert_graphml),
    dispatch_row(kTagGexf, "convert_gexf", CallShape::Path, &convert_gexf),
    dispatch_row(kTagXgmml, "convert_xgmml", CallShape::Path, &convert_xgmml),
    dispatch_row(kTagToml, "convert_toml", CallShape::Path, &convert_toml),
    dispatch_row(kTagYaml, "convert_yaml", CallShape::Path, &convert_yaml),
    dispatch_row(kTagBib, "convert_bib", CallShape::Path, &convert_bib),
    dispatch_row(kTagTex, "convert_tex", CallShape::Path, &convert_tex),
    dispatch_row(kTagQr, "convert_qr", CallShape::Path, &convert_qr),
    dispatch_row(kTagRaster, "convert_raster", CallShape::Path, &convert_raster),
    dispatch_row(kTagJpeg2000, "convert_jpeg2000", CallShape::Path, &convert_jpeg2000),
    dispatch_row(kTagGcode, "convert_cad", CallShape::Path, &convert_cad),
    dispatch_row(kTagExcellon, "convert_cad", CallShape::Path, &convert_cad),
    dispatch_row(kTagStl, "convert_cad", CallShape::Path, &convert_cad),
    dispatch_row(kTagSimulation, "convert_cad", CallShape::Path, &convert_cad),
    dispatch_row(kTagGltf, "convert_cad", CallShape::Path, &convert_cad),
    dispatch_row(kTagCollada, "convert_cad", CallShape::Path, &convert_cad),
    dispatch_row(kTagX3d, "convert_cad", CallShape::Path, &convert_cad),
    dispatch_row(kTagVrml, "convert_vrml", CallShape::File, &convert_vrml),
    dispatch_row(kTagStep, "convert_cad", CallShape::Path, &convert_cad),
    dispatch_row(kTagObj, "convert_cad", CallShape::Path, &convert_cad),
    dispatch_row(kTagPly, "convert_cad", CallShape::Path, &convert_cad),
    dispatch_row(kTagPcd, "convert_cad", CallShape::Path, &convert_cad),
    dispatch_row(kTagPts, "convert_pts", CallShape::FileBytesPages, &convert_pts),
    dispatch_row(kTagPtx, "convert_ptx", CallShape::File, &convert_ptx),
    dispatch_row(kTagXyz, "convert_xyz", CallShape::FileBytesPages, &convert_xyz),
    dispatch_row(kTagE57, "convert_e57", CallShape::Path, &convert_e57),
    dispatch_row(kTagLas, "convert_cad", CallShape::Path, &convert_cad),
    dispatch_row(kTagUnv, "convert_unv", CallShape::FileBytes, &convert_unv),
    dispatch_row(kTagCsv, "convert_csv", CallShape::Path, &convert_csv),
    dispatch_row(kTagEmf, "convert_emf", CallShape::Path, &convert_emf),
    dispatch_row(kTagExcalidraw, "convert_excalidraw", CallShape::Path, &convert_excalidraw),
    dispatch_row(kTagPlantuml, "convert_plantuml", CallShape::Path, &convert_plantuml),
    dispatch_row(kTagD2, "convert_d2", CallShape::Path, &convert_d2),
    dispatch_row(kTagThreemf, "convert_cad", CallShape::Path, &convert_cad),
    dispatch_row(kTagIges, "convert_cad", CallShape::Path, &convert_cad),
    dispatch_row(kTagIfc, "convert_ifc", CallShape::FileFlag0, &convert_ifc),
    dispatch_row(kTagIfcxml, "convert_ifc", CallShape::FileFlag1, &convert_ifc),
    dispatch_row(kTagIfczip, "convert_ifczip", CallShape::Path, &convert_ifczip),
    dispatch_row(kTagHtml, "convert_html", CallShape::Path, &convert_html),
    dispatch_row(kTagDocbook, "convert_docbook", CallShape::Path, &convert_docbook),
    dispatch_row(kTagDublinCore, "convert_dublin_core", CallShape::Path, &convert_dublin_core),
    dispatch_row(kTagIso19115, "convert_iso19115", CallShape::Path, &convert_iso19115),
    dispatch_row(kTagUbl, "convert_ubl", CallShape::Path, &convert_ubl),
    dispatch_row(kTagXbrl, "convert_xbrl", CallShape::Path, &convert_xbrl),
    dispatch_row(kTagDif, "convert_dif", CallShape::Path, &convert_dif),
    dispatch_row(kTagDita, "convert_dita", CallShape::Path, &convert_dita),
    dispatch_row(kTagEad, "convert_ead", CallShape::Path, &convert_ead),
    dispatch_row(kTagEacCpf, "convert_eac_cpf", CallShape::Path, &convert_eac_cpf),
    dispatch_row(kTagFasta, "convert_fastx", CallShape::PathFlag0, &convert_fastx),
    dispatch_row(kTagFastq, "convert_fastx", CallShape::PathFlag1, &convert_fastx),
    dispatch_row(kTagPdb, "convert_pdb", CallShape::Path, &convert_pdb),
    dispatch_row(kTagHwpx, "convert_hwpx", CallShape::Path, &convert_hwpx),
    dispatch_row(kTagXmind, "convert_xmind", CallShape::Path, &convert_xmind),
    dispatch_row(kTagNifti, "convert_nifti", CallShape::Path, &convert_nifti),
    dispatch_row(kTagFits, "convert_fits", CallShape::Path, &convert_fits),
    dispatch_row(kTagGff3, "convert_gff", CallShape::PathFlag0, &convert_gff),
    dispatch_row(kTagGtf, "convert_gff", CallShape::PathFlag1, &convert_gff),
    dispatch_row(kTagMrc, "convert_mrc", CallShape::Path, &convert_mrc),
    dispatch_row(kTagNetcdf, "convert_netcdf", CallShape::PathTexts, &texts_netcdf),
    dispatch_row(kTagSqlite, "convert_sqlite", CallShape::Path, &convert_sqlite),
    dispatch_row(kTagSylk, "convert_sylk", CallShape::Path, &convert_sylk),
    dispatch_row(kTagCif, "convert_cif", CallShape::Path, &convert_cif),
    dispatch_row(kTagCml, "convert_cml", CallShape::Path, &convert_cml),
    dispatch_row(kTagRdfXml, "convert_rdf_xml", CallShape::Path, &convert_rdf_xml),
    dispatch_row(kTagBcfzip, "convert_bcfzip", CallShape::Path, &convert_bcfzip),
    dispatch_row(kTagFlatOpc, "convert_flat_opc", CallShape::Path, &convert_flat_opc),
    dispatch_row(kTagAasx, "convert_aasx", CallShape::Path, &convert_aasx),
    dispatch_row(kTagOpenscad, "convert_openscad", CallShape::Path, &convert_openscad),
    dispatch_row(kTagAmf, "convert_amf", CallShape::Path, &convert_amf),
    dispatch_row(kTagPlmxml, "convert_plmxml", CallShape::Path, &convert_plmxml),
    dispatch_row(kTagStepxml, "convert_stepxml", CallShape::Path, &convert_stepxml),
    dispatch_row(kTagQif, "convert_qif", CallShape::Path, &convert_qif),
    dispatch_row(kTagB2mml, "convert_b2mml", CallShape::Path, &convert_b2mml),
    dispatch_row(kTagJdf, "convert_jdf", CallShape::PathFlag0, &convert_jdf),
    dispatch_row(kTagXjdf, "convert_jdf", CallShape::PathFlag1, &convert_jdf),
    dispatch_row(kTagTmx, "convert_tmx", CallShape::Path, &convert_tmx),
    dispatch_row(kTagTbx, "convert_tbx", CallShape::Path, &convert_tbx),
    dispatch_row(kTagGbxml, "convert_gbxml", CallShape::Path, &convert_gbxml),
    dispatch_row(kTagIdml, "convert_idml", CallShape::Path, &convert_idml),
    dispatch_row(kTagOaipmh, "convert_oaipmh", CallShape::Path, &convert_oaipmh),
    dispatch_row(kTagOnix, "convert_onix", CallShape::Path, &convert_onix),
    dispatch_row(kTagXpdl, "convert_xpdl", CallShape::Path, &convert_xpdl),
    dispatch_row(kTagMol2, "convert_mol2", CallShape::Path, &convert_mol2),
    dispatch_row(kTagTurtle, "convert_turtle", CallShape::Path, &convert_turtle),
    dispatch_row(kTagEps, "convert_eps", CallShape::Path, &convert_eps),
    dispatch_row(kTagEpub, "convert_epub", CallShape::Path, &convert_epub),
    dispatch_row(kTagFb2, "convert_fb2", CallShape::Path, &convert_fb2),
    dispatch_row(kTagMobi, "convert_mobi", CallShape::Path, &convert_mobi),
    dispatch_row(kTagEml, "convert_eml", CallShape::Path, &convert_eml),
    dispatch_row(kTagEmlx, "convert_emlx", CallShape::Path, &convert_emlx),
    dispatch_row(kTagMbox, "convert_mbox", CallShape::Path, &convert_mbox),
    dispatch_row(kTagMhtml, "convert_mhtml", CallShape::Path, &convert_mhtml),
    dispatch_row(kTagMets, "convert_mets", CallShape::Path, &convert_mets),
    dispatch_row(kTagMods, "convert_mods", CallShape::Path, &convert_mods),
    dispatch_row(kTagMsg, "convert_msg", CallShape::Path, &convert_msg),
    dispatch_row(kTagIcal, "convert_ical", CallShape::PathTexts, &texts_ical),
    dispatch_row(kTagVcalendar, "convert_ical", CallShape::PathTexts, &texts_vcalendar),
    dispatch_row(kTagVcard, "convert_vcard", CallShape::Path, &convert_vcard),
    dispatch_row(kTagVcf, "convert_vcf", CallShape::Path, &convert_vcf),
    dispatch_row(kTagWig, "convert_wig", CallShape::Path, &convert_wig),
    dispatch_row(kTagOdt, "convert_odt", CallShape::Path, &convert_odt),
    dispatch_row(kTagOds, "convert_ods", CallShape::Path, &convert_ods),
    dispatch_row(kTagOdp, "convert_odp_odg", CallShape::PathFlag0, &convert_odp_odg),
    dispatch_row(kTagOdg, "convert_odp_odg", CallShape::PathFlag1, &convert_odp_odg),
    dispatch_row(kTagVisio, "convert_visio or convert_vsdx", CallShape::ByExtension,
                 ByExtension{"vdx", &convert_visio, &convert_vsdx}),
    dispatch_row(kTagRtf, "convert_rtf", CallShape::Path, &convert_rtf),
    dispatch_row(kTagXps, "convert_xps", CallShape::Path, &convert_xps),
    dispatch_row(kTagTiff, "convert_tiff", CallShape::Path, &convert_tiff),
    dispatch_row(kTagDicom, "convert_dicom", CallShape::Path, &convert_dicom),
    dispatch_row(kTagDicomSr, "convert_dicom", CallShape::Path, &convert_dicom),
    dispatch_row(kTagDicomdir, "convert_dicomdir", CallShape::Path, &convert_dicomdir),
    dispatch_row(kTagRxn, "convert_rxn", CallShape::Path, &convert_rxn),
    dispatch_row(kTagMol, "convert_molfile", CallShape::PathTag, &convert_molfile),
    dispatch_row(kTagSdf, "convert_molfile", CallShape::PathTag, &convert_molfile),
    dispatch_row(kTagCbz, "convert_cbz", CallShape::Path, &convert_cbz),
    dispatch_row(kTagAbaqus, "convert_abaqus", CallShape::File, &convert_abaqus),
    dispatch_row(kTagNastran, "convert_nastran", CallShape::File, &convert_nastran),
    dispatch_row(kTagOp2, "convert_op2", CallShape::Path, &convert_op2),
    dispatch_row(kTagLsdyna, "convert_lsdyna", CallShape::File, &convert_lsdyna),
    dispatch_row(kTagJupyter, "convert_jupyter", CallShape::File, &convert_jupyter),
    dispatch_row(kTagJats, "convert_jats", CallShape::Path, &convert_jats),
    dispatch_row(kTagTei, "convert_tei", CallShape::Path, &convert_tei),
    dispatch_row(kTagQuarto, "convert_quarto", CallShape::Path, &convert_quarto),
    dispatch_row(kTagMedit, "convert_medit", CallShape::FileBytes, &convert_medit),
    dispatch_row(kTagOff, "convert_off", CallShape::File, &convert_off),
    dispatch_row(kTagAsciidoc, "convert_asciidoc", CallShape::Path, &convert_asciidoc),
    dispatch_row(kTagArff, "convert_arff", CallShape::Path, &convert_arff),
    dispatch_row(kTagBed, "convert_bed", CallShape::PathFlag0, &convert_bed),
    dispatch_row(kTagBedgraph, "convert_bed", CallShape::PathFlag1, &convert_bed),
    dispatch_row(kTagRst, "convert_rst", CallShape::Path, &convert_rst),
    dispatch_row(kTagOrg, "convert_org", CallShape::Path, &convert_org),
    dispatch_row(kTagSam, "convert_sam", CallShape::Path, &convert_sam),
    dispatch_row(kTagS1000d, "convert_s1000d", CallShape::Path, &convert_s1000d),
    dispatch_row(kTagMaf, "convert_maf", CallShape::Path, &convert_maf),
    dispatch_row(kTagMarcxml, "convert_marcxml", CallShape::Path, &convert_marcxml),
    dispatch_row(kTagMarc21, "convert_marc21", CallShape::Path, &convert_marc21),
    dispatch_row(kTagPo, "convert_po", CallShape::Path, &convert_po),
    dispatch_row(kTagSrt, "convert_subtitle", CallShape::PathFlag0, &convert_subtitle),
    dispatch_row(kTagTtml, "convert_ttml", CallShape::Path, &convert_ttml),
    dispatch_row(kTagVtt, "convert_subtitle", CallShape::PathFlag1, &convert_subtitle),
    dispatch_row(kTagXliff, "convert_xliff", CallShape::Path, &convert_xliff),
    dispatch_row(kTagSvg, "convert_svg", CallShape::Path, &convert_svg),
    dispatch_row(kTagSu2, "convert_su2", CallShape::FileBytes, &convert_su2),
    dispatch_row(kTagOpenfoam, "convert_openfoam", CallShape::Path, &convert_openfoam),
    dispatch_row(kTagOpendrive, "convert_opendrive", CallShape::Path, &convert_opendrive),
    dispatch_row(kTagOpencrg, "convert_opencrg", CallShape::Path, &convert_opencrg),
    dispatch_row(kTagOpenscenario, "convert_openscenario", CallShape::Path, &convert_openscenario),
    dispatch_row(kTagOpenlabel, "convert_openlabel", CallShape::Path, &convert_openlabel),
    dispatch_row(kTagOpenfoamField, "convert_openfoam_field", CallShape::Path, &convert_openfoam_field),
    dispatch_row(kTagTecplot, "convert_tecplot", CallShape::File, &convert_tecplot),
    dispatch_row(kTagEnsight, "convert_ensight or convert_ensight_geometry", CallShape::ByExtension,
                 ByExtension{"case", &convert_ensight, &convert_ensight_geometry}),
    dispatch_row(kTagPlot3d, "convert_plot3d", CallShape::File, &convert_plot3d),
    dispatch_row(kTagNewick, "convert_newick", CallShape::Path, &convert_newick),
    dispatch_row(kTagStockholm, "convert_stockholm", CallShape::Path, &convert_stockholm),
    dispatch_row(kTagClustal, "convert_clustal", CallShape::Path, &convert_clustal),
    dispatch_row(kTagNexus, "convert_nexus", CallShape::Path, &convert_nexus),
    dispatch_row(kTagGenbank, "convert_genbank", CallShape::Path, &convert_genbank),
    dispatch_row(kTagEmbl, "convert_embl", CallShape::Path, &convert_embl),
    dispatch_row(kTagUniprot, "convert_uniprot", CallShape::Path, &convert_uniprot),
    dispatch_row(kTagRis, "convert_ris", CallShape::Path, &convert_ris),
    dispatch_row(kTagSpice, "convert_spice", CallShape::Path, &convert_spice),
    dispatch_row(kTagOpenapi, "convert_openapi", CallShape::Path, &convert_openapi),
    dispatch_row(kTagAsyncapi, "convert_asyncapi", CallShape::Path, &convert_asyncapi),
    dispatch_row(kTagAlto, "convert_alto", CallShape::Path, &convert_alto),
    dispatch_row(kTagWsdl, "convert_wsdl", CallShape::Path, &convert_wsdl),
    dispatch_row(kTagOpml, "convert_opml", CallShape::Path, &convert_opml),
    dispatch_row(kTagJsonschema, "convert_jsonschema", CallShape::Path, &convert_jsonschema),
    dispatch_row(kTagCdb, "convert_cdb", CallShape::File, &convert_cdb),
    dispatch_row(kTagHar, "convert_har", CallShape::Path, &convert_har),
    dispatch_row(kTagWarc, "convert_warc", CallShape::Path, &convert_warc),
    dispatch_row(kTagWacz, "convert_wacz", CallShape::Path, &convert_wacz),
    dispatch_row(kTagPostman, "convert_postman", CallShape::Path, &convert_postman),
    dispatch_row(kTagGraphql, "convert_graphql", CallShape::Path, &convert_graphql),
    dispatch_row(kTagProtobuf, "convert_protobuf", CallShape::Path, &convert_protobuf),
    dispatch_row(kTagKubernetes, "convert_kubernetes", CallShape::Path, &convert_kubernetes),
    dispatch_row(kTagCompose, "convert_compose", CallShape::Path, &convert_compose),
    dispatch_row(kTagGithubActions, "convert_github_actions", CallShape::Path, &convert_github_actions),
    dispatch_row(kTagJunit, "convert_junit", CallShape::Path, &convert_junit),
    dispatch_row(kTagSarif, "convert_sarif", CallShape::Path, &convert_sarif),
    dispatch_row(kTagTerraformPlan, "convert_terraform_plan", CallShape::Path, &convert_terraform_plan),
    dispatch_row(kTagCyclonedx, "convert_cyclonedx", CallShape::Path, &convert_cyclonedx),
    dispatch_row(kTagSpdx, "convert_spdx", CallShape::Path, &convert_spdx),
    dispatch_row(kTagStixJson, "convert_stix_json", CallShape::Path, &convert_stix_json),
    dispatch_row(kTagTaxiiJson, "convert_taxii_json", CallShape::Path, &convert_taxii_json),
    dispatch_row(kTagCoverage, "convert_coverage", CallShape::Path, &convert_coverage),
    dispatch_row(kTagCslJson, "convert_csl_json", CallShape::Path, &convert_csl_json),
    dispatch_row(kTagLcov, "convert_lcov", CallShape::Path, &convert_lcov),
    dispatch_row(kTagJsonpatch, "convert_jsonpatch", CallShape::Path, &convert_jsonpatch),
    dispatch_row(kTagJsonmergepatch, "convert_jsonmergepatch", CallShape::Path, &convert_jsonmergepatch),
    dispatch_row(kTagJsonfeed, "convert_jsonfeed", CallShape::Path, &convert_jsonfeed),
    dispatch_row(kTagCloudevents, "convert_cloudevents", CallShape::Path, &convert_cloudevents),
    dispatch_row(kTagFhirJson, "convert_fhir_json", CallShape::Path, &convert_fhir_json),
    dispatch_row(kTagFhirXml, "convert_fhir_xml", CallShape::Path, &convert_fhir_xml),
    dispatch_row(kTagCda, "convert_cda", CallShape::Path, &convert_cda),
    dispatch_row(kTagIso20022, "convert_iso20022", CallShape::Path, &convert_iso20022),
    dispatch_row(kTagSbml, "convert_sbml", CallShape::Path, &convert_sbml),
    dispatch_row(kTagCellml, "convert_cellml", CallShape::Path, &convert_cellml),
    dispatch_row(kTagOcelXml, "convert_ocel_xml", CallShape::Path, &convert_ocel_xml),
    dispatch_row(kTagEnergyplusIdf, "convert_energyplus_idf", CallShape::Path, &convert_energyplus_idf),
    dispatch_row(kTagEnergyplusEpw, "convert_energyplus_epw", CallShape::Path, &convert_energyplus_epw),
    dispatch_row(kTagRinex, "convert_rinex", CallShape::Path, &convert_rinex),
    dispatch_row(kTagSat, "convert_sat", CallShape::Path, &convert_sat),
    dispatch_row(kTagSedml, "convert_sedml", CallShape::Path, &convert_sedml),
    dispatch_row(kTagSbgnml, "convert_sbgnml", CallShape::Path, &convert_sbgnml),
    dispatch_row(kTagOmex, "convert_omex", CallShape::Path, &convert_omex),
    dispatch_row(kTagXdmf, "convert_xdmf", CallShape::Path, &convert_xdmf),
    dispatch_row(kTagPvd, "convert_pvd", CallShape::Path, &convert_pvd),
    dispatch_row(kTagFds, "convert_fds", CallShape::Path, &convert_fds),
    dispatch_row(kTagAbiword, "convert_abiword", CallShape::Path, &convert_abiword),
    dispatch_row(kTagNeuroml, "convert_neuroml", CallShape::Path, &convert_neuroml),
    dispatch_row(kTagBiopax, "convert_biopax", CallShape::Path, &convert_biopax),
    dispatch_row(kTagXsd, "convert_xsd", CallShape::Path, &convert_xsd),
    dispatch_row(kTagXslt, "convert_xslt", CallShape::Path, &convert_xslt),
    dispatch_row(kTagXslFo, "convert_xsl_fo", CallShape::Path, &convert_xsl_fo),
    dispatch_row(kTagHdf5, "convert_hdf5", CallShape::PathTexts, &texts_hdf5),
    dispatch_row(kTagCgns, "convert_hdf5", CallShape::PathTexts, &texts_cgns),
    dispatch_row(kTagExodus, "convert_netcdf", CallShape::PathTexts, &texts_exodus),
    dispatch_row(kTagIwork, "convert_iwork", CallShape::Path, &convert_iwork),
    dispatch_row(kTagDwg, "convert_dwg", CallShape::Path, &convert_dwg),
    dispatch_row(kTag3dm, "convert_3dm", CallShape::Path, &convert_3dm),
    dispatch_row(kTagAccess, "convert_access", CallShape::Path, &convert_access),
    dispatch_row(kTag3dxml, "convert_3dxml", CallShape::Path, &convert_3dxml),
    dispatch_row(kTagIpc2581, "convert_ipc2581", CallShape::Path, &convert_ipc2581),
    dispatch_row(kTagJt, "convert_jt", CallShape::Path, &convert_jt),
    dispatch_row(kTagVsd, "convert_vsd", CallShape::Path, &convert_vsd),
    dispatch_row(kTagXproc, "convert_xproc", CallShape::Path, &convert_xproc),
    dispatch_row(kTagWadl, "convert_wadl", CallShape::Path, &convert_wadl),
    dispatch_row(kTagOpensearch, "convert_opensearch", CallShape::Path, &convert_opensearch),
    dispatch_row(kTagSaml, "convert_saml", CallShape::Path, &convert_saml),
    dispatch_row(kTagXacml, "convert_xacml", CallShape::Path, &convert_xacml),
    dispatch_row(kTagAvro, "convert_avro", CallShape::Path, &convert_avro),
    dispatch_row(kTagOtlpJson, "convert_otlp_json", CallShape::Path, &convert_otlp_json),
    dispatch_row(kTagOcelJson, "convert_ocel_json", CallShape::Path, &convert_ocel_json),
    dispatch_row(kTagJsonApi, "convert_json_api", CallShape::Path, &convert_json_api),
}};

// Every tag has exactly one row, at its own index: one row too many does not compile, a row
// left out leaves a default row (tag 0) at the end, and a row out of place stands at the
// index of another tag.
consteval bool rows_follow_the_tags() {
  // Compares each row's tag with its index while compiling. If the row for tag 5 were left out,
  // the row for tag 6 would stand at index 5, and 6 != 5 ends the loop with false. Two swapped
  // rows fail in the same way at the first of the two.
  for (std::size_t i = 0; i < kRows.size(); ++i)
    if (kRows[i].tag != i) return false;
  // Getting here proves that kRows[t].tag == t for every valid tag t, which is the property that
  // lookup by index rests on.
  return true;
}
// This is what lets dispatch_converter take a row by index without searching or comparing tags at
// run time. It says nothing about shape or fn, so those two need care when a row is added or
// edited.
static_assert(rows_follow_the_tags(), "the dispatch table needs one row per format tag, in tag order");

// The extension: the text after the last "." of the last path component; a name whose only
// dot is its first character has none. Compared ignoring ASCII case; must be valid UTF-8
// (the comparison targets are ASCII, so any non-ASCII byte simply fails to match).
bool extension_is(const Path& path, std::string_view want) {
  // Empty when the name has no extension, so such a file matches no wanted text and takes the
  // "otherwise" entry of its row.
  const std::optional<std::string_view> extension = path_extension(path);
  // The test on the left guards the dereference on the right. The wanted text is written without
  // its dot: for "plan.VDX" the extension "VDX" equals "vdx" with case ignored, while the "vsdx"
  // of "plan.vsdx" does not, because the whole extension is compared and not a part of it.
  return extension && equals_ascii_ci(*extension, want);
}

// Common front of the shapes whose entries take an open file instead of a path. It opens the
// input, passes a failure on, and otherwise runs the given call on the file. The callable carries
// whatever else the entry needs, so one helper serves entries with different argument lists.
ConvertResult call_file(const Path& input, auto&& fn) {
  // The opened file belongs to this function and goes away when it returns. An entry may use it
  // during the call, but neither its result nor the sink may keep a reference to it.
  auto file = InputFile::open(input);
  // Has to come before value(), which is meant for a successful open. The entry is not called in
  // this case, so an input that cannot be opened adds no page to the sink, and the driver sees the
  // open error itself as the outcome of the conversion.
  if (!file.ok()) return std::move(file).error();
  // The result is built before the local file is destroyed, so the entry's whole run happens with
  // the file still open.
  return fn(file.value());
}

}  // namespace

// A view, not a copy. The table has static storage, so the span stays valid for the whole run of
// the program, and the row at index i is the one for tag i.
std::span<const DispatchRow> dispatch_rows() { return kRows; }

// Checks the tag, takes its row and makes the call that the row's shape describes. The entry's
// result goes back unchanged, and exceptions are not caught here: the convert driver wraps this
// call and turns std::bad_alloc and std::length_error into a limit error. It may be called twice
// for one input, when a reader refuses a file and the driver tries the generic view of its syntax,
// so nothing about a conversion is remembered here.
ConvertResult dispatch_converter(FormatTag tag, const Path& input, const ConvertOptions& options,
                                 DirectoryPageSink& sink) {
  // Must precede the lookup, since operator[] of std::array does not check its index. Valid tags
  // run from 0 to kFormatTagCount - 1: with a count of 3, tags 0, 1 and 2 pass and 3 is refused.
  // The error is returned as a value, like other refusals.
  if (tag >= kFormatTagCount) return ConvertError::invalid("unknown format tag " + std::to_string(tag));
  // A reference into the static table, so the lambdas below can capture it freely. Its tag equals
  // the argument, as the compile-time check guarantees.
  const DispatchRow& row = kRows[tag];
  // A second name for the same sink, seen through its PageSink interface. The path entries are
  // given this one and the file entries the DirectoryPageSink itself; pages end up in the same
  // object either way, and the driver collects them from there.
  PageSink& as_sink = sink;
  // Branches on the call shape and not on the format. A new format whose entry fits an existing
  // shape therefore needs only a table row, while a new shape also needs a case here that takes
  // the matching alternative out of fn.
  switch (row.shape) {
    case CallShape::Path:
    // The two shapes share a call because the texts are already bound inside the adapters. For
    // kTagIcal the row holds texts_ical, which is called with path, options and sink like any path
    // entry and adds "ical" and "2.0" on its own. The separate shape only records that the entry
    // takes such texts.
    case CallShape::PathTexts: return std::get<PathEntry>(row.fn)(input, options, as_sink);
    // The label is fixed here and not kept in the row. kTagDoc is the one row of this shape;
    // another row given the same shape would be labelled "doc" as well, so it would first need a
    // label of its own. Note that the label goes before the sink.
    case CallShape::PathLabel: return std::get<PathLabelEntry>(row.fn)(input, options, "doc", as_sink);
    // The entry is told which tag it was reached by. The MOL and SDF rows both point to
    // convert_molfile, and the tag passed here is what separates the two calls.
    case CallShape::PathTag: return std::get<PathTagEntry>(row.fn)(input, options, row.tag, as_sink);
    case CallShape::PathFlag0:
    case CallShape::PathFlag1:
      // One entry serves a pair of formats and the shape supplies the flag: kTagFasta has
      // PathFlag0 and calls convert_fastx with false, kTagFastq has PathFlag1 and calls it with
      // true. What the flag means is up to each entry. Exchanging the shapes of a pair compiles
      // and runs, but hands each file to the other format's reading.
      return std::get<PathFlagEntry>(row.fn)(input, options, as_sink, row.shape == CallShape::PathFlag1);
    case CallShape::File:
      // The entry gets the opened file and the full options. The lambda captures by reference,
      // which holds because call_file runs it before returning and does not store it.
      return call_file(input, [&](InputFile& f) { return std::get<FileEntry>(row.fn)(f, options, sink); });
    case CallShape::FileBytes:
      // These entries receive the input size limit in place of the options, so no other setting,
      // such as precision or the page limit, reaches them through this call. An entry that comes
      // to need one has to move to another shape, in its row as well as in its signature.
      return call_file(
          input, [&](InputFile& f) { return std::get<FileBytesEntry>(row.fn)(f, options.max_input_bytes, sink); });
    case CallShape::FileBytesPages:
      // As with FileBytes, but with the page limit added as a second number.
      return call_file(input, [&](InputFile& f) {
        // The order is bytes, then pages. Both are numbers, so exchanging them would still compile
        // and would apply each limit to the wrong quantity.
        return std::get<FileBytesPagesEntry>(row.fn)(f, options.max_input_bytes, options.max_pages, sink);
      });
    case CallShape::FileFlag0:
    case CallShape::FileFlag1:
      // The counterpart of the PathFlag shapes for an entry that works on an open file.
      return call_file(input, [&](InputFile& f) {
        // The flag is false for kTagIfc and true for kTagIfcxml, which share convert_ifc. The
        // zipped variant does not come through here: its row has the Path shape and an entry of
        // its own.
        return std::get<FileFlagEntry>(row.fn)(f, options, sink, row.shape == CallShape::FileFlag1);
      });
    case CallShape::ByExtension: {
      // Here one tag stands for two readers, and the row holds both together with the extension
      // that selects the first. The choice is made per file at this point, so the tag alone does
      // not tell which reader will run.
      const ByExtension& by = std::get<ByExtension>(row.fn);
      // For the Visio row, "plan.vdx" goes to convert_visio and "plan.vsdx" to convert_vsdx; for
      // EnSight, "run.case" goes to convert_ensight and other names to convert_ensight_geometry.
      // Input that the driver had to decompress arrives under its inner name, so "run.case.gz" is
      // then judged as "run.case". The matching entry is given the path, not an open file.
      if (extension_is(input, by.extension)) return by.when_match(input, options, as_sink);
      // The fallback may be of either kind, path entry or file entry. get_if yields null for the
      // kind that is not stored, so this tests and fetches in one step without throwing.
      if (auto* p = std::get_if<PathEntry>(&by.otherwise)) return (*p)(input, options, as_sink);
      // Reached when the fallback is not a path entry, so a file entry is expected; std::get would
      // throw for anything else.
      FileEntry fe = std::get<FileEntry>(by.otherwise);
      // The file is opened on this branch alone, after both path calls have been ruled out, so a
      // path entry never runs with a second handle held open here. An open failure is returned by
      // call_file as for the other file shapes.
      return call_file(input, [&](InputFile& f) { return fe(f, options, sink); });
    }
  }
  // Every case above returns, so this is reached only by a shape value that has no case. It turns
  // such a row into an ordinary error and keeps control from running off the end of a function
  // that must return a result.
  return ConvertError::invalid("unknown call shape");
}

}  // namespace lq
