// db_csortbarcodedispatch.cpp: the loader of the barcode sorting configuration.
#include "db_csortbarcodedispatch.h"

#include "db_sortloader.h"
#include "os_coslog.h"
#include "os_cossync.h"
#include "os_cosxml.h"

namespace {

#define SB "dbsortbarcode.EnterSortbarcodeconfig"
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

}  // namespace

CSortBarcodeDispatch::CSortBarcodeDispatch(CDbSortBarcode* a_pfeature)
    : m_posxml(SortLoaderNewParser()), m_pfeature(a_pfeature), m_szTemplate(s_szSortBarcodeTemplate),
      m_blDestroyed(false) {}

CSortBarcodeDispatch::~CSortBarcodeDispatch() {
  static volatile OsSpinLockWord s_pvpLock = 0;
  COsSync::SpinLock(&s_pvpLock);
  if (!m_blDestroyed) {
    m_blDestroyed = true;
    if (m_posxml) OSLOG(OS_LOG_DEBUG, "mem>>> addr:%p delete-object", (void*)m_posxml);
    delete m_posxml;
    m_posxml = nullptr;
  }
  COsSync::SpinUnlock(&s_pvpLock);
}

EOSSTS CSortBarcodeDispatch::SetupDispatchTemplate() {
  static const SortLoaderNames s_names = {"CSortBarcodeDispatch", "dbsortbarcode", "CDbSortBarcode"};
  return SortLoaderSetup(m_posxml, s_names, this, m_pfeature, m_szTemplate);
}

EOSSTS CSortBarcodeDispatch::Process(const char* a_szText) { return SortLoaderProcess(m_posxml, a_szText, this); }
