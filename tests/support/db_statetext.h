// db_statetext.h: the whole state of the settings' window-0 objects as text
// (access, values, lists, ranges, texts and profile values, one line per
// object), and the first line where two such texts part, for the tests that
// pin the state a pass or a set leaves.
#pragma once

#include <sstream>
#include <string>

#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_cdbstring.h"

namespace dbstatetext {

inline std::string Text(const char* a_sz) { return a_sz ? a_sz : "(null)"; }

}  // namespace dbstatetext

// One line per object (an enumeration's lists on it too).
inline std::string DbStateText() {
  std::ostringstream ss;
  for (int iBin = 1; iBin <= 5; iBin++) {
    for (int iId = 1; iId <= 318; iId++) {
      CDbDatum* p = CDbDatum::Slot(0, iId, iBin);
      if (!p) continue;
      ss << iId << ' ' << iBin << " access " << p->GetOwnAccess();
      if (CDbEnum* pe = dynamic_cast<CDbEnum*>(p)) {
        // The language's values are left out: "auto" becomes the locale's
        // language at the process's first language pass, and builds differ
        // in which pass that is.
        if (iId == DB_ID_LANGUAGE)
          ss << " enum";
        else
          ss << " enum " << pe->GetCurrentLongNoCallback() << ' ' << pe->GetDefaultLong() << ' '
             << pe->GetProfileLong();
        ss << " current";
        for (int i = 0; i < pe->GetCurrentItemCount(); i++) ss << ' ' << pe->GetCurrentItem(i);
        ss << " default";
        for (int i = 0; i < pe->GetDefaultItemCount(); i++) ss << ' ' << pe->GetDefaultItem(i);
      } else if (CDbRange* pr = dynamic_cast<CDbRange*>(p)) {
        ss << " range " << pr->GetCurrentLongNoCallback() << ' ' << pr->GetMin() << ' ' << pr->GetMax() << ' '
           << pr->GetStep() << ", " << pr->GetDefaultLong() << ' ' << pr->GetDefaultMin() << ' '
           << pr->GetDefaultMax() << ' ' << pr->GetDefaultStep() << ", " << pr->GetProfileLong();
      } else if (CDbString* ps = dynamic_cast<CDbString*>(p)) {
        ss << " string " << ps->GetSizetMaxString() << " <" << dbstatetext::Text(ps->GetCurrentStringNoCallback())
           << "> <" << dbstatetext::Text(ps->GetDefaultString()) << "> <"
           << dbstatetext::Text(ps->GetProfilesString()) << '>';
      }
      ss << '\n';
    }
  }
  return ss.str();
}

// The first line where a_strActual leaves a_strExpected ("" when equal).
inline std::string DbFirstDifference(const std::string& a_strExpected, const std::string& a_strActual) {
  std::istringstream ssExpected(a_strExpected), ssActual(a_strActual);
  std::string strExpected, strActual;
  for (int iLine = 1;; iLine++) {
    const bool blExpected = (bool)std::getline(ssExpected, strExpected);
    const bool blActual = (bool)std::getline(ssActual, strActual);
    if (!blExpected && !blActual) return "";
    if (blExpected != blActual || strExpected != strActual)
      return "line " + std::to_string(iLine) + ": expected <" + strExpected + ">, got <" + strActual + ">";
  }
}
