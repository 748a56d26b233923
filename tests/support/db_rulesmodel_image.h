// db_rulesmodel_image.h: SIMDUPLEX1 (db_rulesmodel.h) with model keys
// edited before the model default pass, for the rules of the image
// settings (format and compression, automatic colour, resolution and
// units, bitonal conversion and filters, background and blank page); and
// what one setting's MakeXml writes. Needs testsupport::SourceDir().
#pragma once

#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>

#include "db_cdatabase.h"
#include "db_cdbdatum.h"
#include "db_cdbrange.h"
#include "db_deviceheaders.h"
#include "db_rulesmodel.h"
#include "os_cosxmltask.h"

struct DbImageModel {
  DbRulesModel rules;
  // Edits of the model configuration made before the default pass.
  std::function<void(CDatabase&)> pfnEdit;
};

// The model configured as the device layer configures it, with the edits:
// false when a step before the default pass fails.
inline bool DbImageConfigure(CDatabase& a_db, const DbImageModel& a_model) {
  simmodel::BuiltInDatabase();
  if (!a_db.ConfigLoadReportInquiry(simmodel::Inquiry("adf_interfaceopen.xml").c_str(), 0, true, false, 1) ||
      !a_db.ConfigLoadReportInquiry(simmodel::Inquiry("adf_device.xml").c_str(), 0, false, false, 1))
    return false;
  a_db.ConfigSetString("model", "SIMDUPLEX1", DB_CONFIGTARGET_ADF);
  if (!a_db.ConfigProcessReportInquiry(nullptr, nullptr)) return false;
  const DbRulesModel& r = a_model.rules;
  if (!r.blDuplex) a_db.ConfigDelete("duplex", DB_CONFIGTARGET_COMMON);
  if (!r.blBitonal) a_db.ConfigEnumDelete("imageformat", "bw", DB_CONFIGTARGET_COMMON);
  if (!r.blColour) {
    a_db.ConfigEnumDelete("imageformat", "rgb_24", DB_CONFIGTARGET_COMMON);
    a_db.ConfigEnumDelete("imageformat", "gray_8", DB_CONFIGTARGET_COMMON);
  }
  if (a_model.pfnEdit) a_model.pfnEdit(a_db);
  rulesmodel::ListWindows(r.iWindows);
  a_db.FixDefaultAll();
  return true;
}

namespace imagemodel {

// The enumeration a_szKey made of exactly these words, for the common and
// the feeder target alike (rules read one or the other).
inline void SetEnum(CDatabase& a_db, const char* a_szKey, std::initializer_list<const char*> a_list) {
  for (EDBCONFIGTARGET e : {DB_CONFIGTARGET_COMMON, DB_CONFIGTARGET_ADF}) {
    while (const char* szFirst = a_db.ConfigEnumGetFirst(a_szKey, e)) {
      const std::string str = szFirst;
      a_db.ConfigEnumDelete(a_szKey, str.c_str(), e);
    }
    for (const char* sz : a_list) a_db.ConfigEnumAdd(a_szKey, sz, e);
  }
}
// The range a_szKey (common target).
inline void SetRange(CDatabase& a_db, const char* a_szKey, int a_iMin, int a_iMax) {
  a_db.ConfigRangeSetMin(a_szKey, (uint64_t)(int64_t)a_iMin, DB_CONFIGTARGET_COMMON);
  a_db.ConfigRangeSetMax(a_szKey, (uint64_t)(int64_t)a_iMax, DB_CONFIGTARGET_COMMON);
}

// A model that may not compress ("compressionallowed" holds "false").
inline DbImageModel NoCompression() {
  DbImageModel model;
  model.pfnEdit = [](CDatabase& a_db) { SetEnum(a_db, "compressionallowed", {"false"}); };
  return model;
}

// Colour without bw.
inline DbImageModel ColourOnly() {
  DbImageModel model;
  model.rules.blBitonal = false;
  return model;
}

// One record of a device's dropout table: name (the flatbed name is the
// name with "-flatbed"), text and kind.
struct DbDropout {
  const char* szName;
  const char* szText;
  const char* szAlgorithm;
};

// Fills a dropout table as the device layer does: record 0 "(none)", then
// the records given (values 0: the rules number them).
inline void FillDropouts(CDatabase& a_db, bool a_blCustom, std::initializer_list<DbDropout> a_list) {
  DbEcdoHeader* p = (DbEcdoHeader*)(a_blCustom ? a_db.DeviceGetEcdoCustomHeader() : a_db.DeviceGetEcdoHeader());
  const int iRecords = a_blCustom ? DB_ECDOCUSTOM_HEADERS : DB_ECDO_HEADERS;
  memset(p, 0, sizeof(DbEcdoHeader) * iRecords);
  p[0].i32Value = 2;
  snprintf(p[0].szEcdo, sizeof p[0].szEcdo, "(none)");
  snprintf(p[0].szFlatbed, sizeof p[0].szFlatbed, "(none)");
  snprintf(p[0].szText, sizeof p[0].szText, "(none)");
  snprintf(p[0].szAlgorithm, sizeof p[0].szAlgorithm, a_blCustom ? "discovery" : "normal");
  int i = 1;
  for (const DbDropout& d : a_list) {
    if (i >= iRecords) break;
    snprintf(p[i].szEcdo, sizeof p[i].szEcdo, "%s", d.szName);
    snprintf(p[i].szFlatbed, sizeof p[i].szFlatbed, "%s-flatbed", d.szName);
    snprintf(p[i].szText, sizeof p[i].szText, "%s", d.szText);
    snprintf(p[i].szAlgorithm, sizeof p[i].szAlgorithm, "%s", d.szAlgorithm);
    i++;
  }
  a_db.ConfigSetNumber("gotecdovalues", 1, DB_CONFIGTARGET_COMMON);
}

// A model whose device reported the dropouts blue (multiple colour), red
// and green (form data) and the custom dropouts Zeta, Alpha and Mid, and
// that learns custom dropouts.
inline DbImageModel Dropouts() {
  DbImageModel model;
  model.pfnEdit = [](CDatabase& a_db) {
    FillDropouts(a_db, false,
                 {{"blue", "Blue", "zmcdo"}, {"red", "Red", "normal"}, {"green", "Green", "normalformdata"}});
    FillDropouts(a_db, true,
                 {{"zeta", "Zeta", "discovery"}, {"alpha", "Alpha", "discovery"}, {"mid", "Mid", "discovery"}});
    a_db.ConfigAdd("ecdocustom", DB_CONFIGTARGET_COMMON);
    a_db.ConfigAdd("ecdoincludenondropped", DB_CONFIGTARGET_ADF);
  };
  return model;
}

// A model whose scanner reads barcodes: types, search areas and modes, and
// a count range of 1 to 5.
inline DbImageModel Barcodes() {
  DbImageModel model;
  model.pfnEdit = [](CDatabase& a_db) {
    SetEnum(a_db, "barcodetype", {"code3of9", "code128", "qrcode"});
    SetEnum(a_db, "barcodesearcharea", {"entiredocument", "partialdocument"});
    SetEnum(a_db, "barcodesearchmode", {"horizontal", "vertical"});
    a_db.ConfigAdd("barcodecount_adf_rangemax", DB_CONFIGTARGET_COMMON);
    a_db.ConfigRangeSetMin("barcodecount", 1, DB_CONFIGTARGET_ADF);
    a_db.ConfigRangeSetMax("barcodecount", 5, DB_CONFIGTARGET_ADF);
  };
  return model;
}

// A model whose image processing alone reads barcodes.
inline DbImageModel ComponentBarcodes() {
  DbImageModel model;
  model.pfnEdit = [](CDatabase& a_db) {
    for (EDBCONFIGTARGET e : {DB_CONFIGTARGET_COMMON, DB_CONFIGTARGET_ADF}) {
      a_db.ConfigDelete("barcodetype", e);
      a_db.ConfigDelete("barcodesearchmode", e);
    }
    SetEnum(a_db, "tapir_barcodetype", {"none", "code128", "pdf417"});
    SetEnum(a_db, "tapir_barcodesearchmode", {"horizontal"});
  };
  return model;
}

// What the object's MakeXml writes for a_lValue into a windowadd of window
// a_iWindow: the whole task text.
inline std::string Written(CDbDatum* a_p, long a_lValue, int a_iWindow = 0) {
  CDbMakeXml* pdbmakexml = CDbDatum::GetDbMakeXml();
  COsXmlTask* ptask = pdbmakexml->GetTask();
  const int iWindow = pdbmakexml->GetWindow();
  pdbmakexml->SetWindow(a_iWindow);
  ptask->Clear();
  ptask->StartTask(0, 0, "success");
  ptask->StartCommand("windowadd", 1);
  switch (a_p->GetContainerType()) {
    case DB_CONTAINERTYPE_ENUM:
      static_cast<CDbEnum*>(a_p)->MakeXml(a_lValue, (EDBDEVICEDATA)4);
      break;
    case DB_CONTAINERTYPE_RANGE:
      static_cast<CDbRange*>(a_p)->MakeXml(a_lValue, (EDBDEVICEDATA)4);
      break;
    default:
      break;
  }
  ptask->FinalizeCommand("windowadd");
  ptask->FinalizeTask(false);
  pdbmakexml->SetWindow(iWindow);
  return ptask->GetTaskBuffer();
}

// The content of the first <a_szName> in the text; "-" when there is none.
inline std::string Content(const std::string& a_str, const char* a_szName) {
  const std::string strOpen = std::string("<") + a_szName + ">";
  const size_t at = a_str.find(strOpen);
  if (at == std::string::npos) return "-";
  const size_t atEnd = a_str.find("</", at);
  return a_str.substr(at + strOpen.size(), atEnd - at - strOpen.size());
}

// The element <a_szName> as the object's MakeXml writes it for a_lValue.
inline std::string Sent(CDbDatum* a_p, long a_lValue, const char* a_szName, int a_iWindow = 0) {
  return Content(Written(a_p, a_lValue, a_iWindow), a_szName);
}

}  // namespace imagemodel
