// db_csortbarcodedispatch.cpp: the loader of the barcode sorting configuration.
#include "db_csortbarcodedispatch.h"

namespace {

// Supplies the dispatch template that ties each element of a barcode sorting document to a handler
// of the feature, and hands it with the registration names to the base class, which does the
// loading and parsing. The template mirrors the document's nesting: config, then rule group, then
// rule, then the barcode and region blocks. Handler names spell that path, so the sortmgrid of a
// group and the sortmgrid of a rule reach different handlers. Config, group and rule also have
// exit handlers, which mark where each one ends.
#define SB "dbsortbarcode.EnterSortbarcodeconfig"
// Adjacent string literals are joined by the compiler, so each macro extends the one before it. SG
// followed by "Sortmgrid" becomes
// "dbsortbarcode.EnterSortbarcodeconfigSortbarcoderulegroupSortmgrid"; a change to SB reaches
// every enter handler, while the exit names are written out and must be changed separately.
#define SG SB "Sortbarcoderulegroup"
#define SR SG "Sortbarcoderule"
// The handlers name the feature; its forwarders CDbSortBarcode_<Method> are
// bound by name. Within a rule the compare elements stand as the report
// writes them; a document's elements are matched by name, so the plain
// form loads as written.
const char s_szSortBarcodeTemplate[] =
    "<sortbarcodeconfig enter='" SB "' exit='dbsortbarcode.ExitSortbarcodeconfig'>"
    "<sortbarcodeenable enter='" SB "Sortbarcodeenable'></sortbarcodeenable>"
    "<sortbarcodeuserotatedimage enter='" SB "Sortbarcodeuserotatedimage'></sortbarcodeuserotatedimage>"
    "<sortbarcoderulegroup enter='" SG "' exit='dbsortbarcode.ExitSortbarcodeconfigSortbarcoderulegroup'>"
    "<sortmgrid enter='" SG "Sortmgrid'></sortmgrid>"
    "<sortbarcodepaperdestination enter='" SG "Sortbarcodepaperdestination'></sortbarcodepaperdestination>"
    "<sortbarcodefollowingmode enter='" SG "Sortbarcodefollowingmode'></sortbarcodefollowingmode>"
    "<sortbarcodefollowingcount enter='" SG "Sortbarcodefollowingcount'></sortbarcodefollowingcount>"
    "<sortbarcodefollowingpaperdestination enter='" SG "Sortbarcodefollowingpaperdestination'>"
    "</sortbarcodefollowingpaperdestination>"
    "<sortbarcoderule enter='" SR "' exit='dbsortbarcode.ExitSortbarcodeconfigSortbarcoderulegroupSortbarcoderule'>"
    "<sortmgrid enter='" SR "Sortmgrid'></sortmgrid>"
    "<sortbarcodetype enter='" SR "Sortbarcodetype'></sortbarcodetype>"
    "<sortbarcodeside enter='" SR "Sortbarcodeside'></sortbarcodeside>"
    "<sortbarcodeindex enter='" SR "Sortbarcodeindex'></sortbarcodeindex>"
    "<sortbarcodecomparemode enter='" SR "Sortbarcodecomparemode'></sortbarcodecomparemode>"
    "<sortbarcodecomparemodenumber enter='" SR "Sortbarcodecomparemodenumber'></sortbarcodecomparemodenumber>"
    "<sortbarcodecomparemodestring enter='" SR "Sortbarcodecomparemodestring'></sortbarcodecomparemodestring>"
    "<sortbarcodecomparenumber enter='" SR "Sortbarcodecomparenumber'></sortbarcodecomparenumber>"
    "<sortbarcodecomparestring enter='" SR "Sortbarcodecomparestring'></sortbarcodecomparestring>"
    "<sortbarcodelengthmode enter='" SR "Sortbarcodelengthmode'></sortbarcodelengthmode>"
    "<sortbarcodelength1 enter='" SR "Sortbarcodelength1'></sortbarcodelength1>"
    "<sortbarcodelength2 enter='" SR "Sortbarcodelength2'></sortbarcodelength2>"
    "<barcode enter='" SR "Barcode'>"
    "<barcodesearchmode enter='" SR "BarcodeBarcodesearchmode'></barcodesearchmode>"
    "<barcodesearcharea enter='" SR "BarcodeBarcodesearcharea'></barcodesearcharea>"
    "<region enter='" SR "BarcodeRegion'>"
    "<imageoffsetx enter='" SR "BarcodeRegionImageoffsetx'></imageoffsetx>"
    "<imageoffsety enter='" SR "BarcodeRegionImageoffsety'></imageoffsety>"
    "<imagewidth enter='" SR "BarcodeRegionImagewidth'></imagewidth>"
    "<imageheight enter='" SR "BarcodeRegionImageheight'></imageheight>"
    "</region>"
    "</barcode>"
    "</sortbarcoderule>"
    "</sortbarcoderulegroup>"
    "</sortbarcodeconfig>";
#undef SR
#undef SG
#undef SB

// The second name must equal the prefix before the dot in the template's handler names, since the
// feature is registered under it. The base keeps a reference to this struct, so it has to have
// static lifetime.
const SortLoaderNames s_barcodeLoaderNames = {"CSortBarcodeDispatch", "dbsortbarcode", "CDbSortBarcode"};

}  // namespace

// The feature is passed on as an untyped pointer, so whoever takes it back must cast to
// CDbSortBarcode and not to a base class.
CSortBarcodeDispatch::CSortBarcodeDispatch(CDbSortBarcode* a_pfeature) : CSortDispatch(s_barcodeLoaderNames, s_szSortBarcodeTemplate, a_pfeature) {}
