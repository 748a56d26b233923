// db_statetext.h: the whole state of the settings' window-0 objects as text
// (access, values, lists, ranges, texts and profile values, one line per
// object, every setting of the catalogue), for the tests that pin the state a
// pass or a set leaves (testpin.h compares it with the pinned file).
#pragma once

#include <sstream>
#include <string>

#include "db_cdbenum.h"
#include "db_cdbrange.h"
#include "db_cdbstring.h"
#include "db_idbounds.h"

namespace dbstatetext {

inline std::string Text(const char* a_sz) { return a_sz ? a_sz : "(null)"; }

}  // namespace dbstatetext

// One line per object (an enumeration's lists on it too).
inline std::string DbStateText() {
  std::ostringstream ss;
  for (int iBin = 1; iBin <= 5; iBin++) {
    for (int iId : DB_SETTING_IDS) {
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
