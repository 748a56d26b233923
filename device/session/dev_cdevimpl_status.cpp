// dev_cdevimpl_status.cpp: the reply status words of the device statuses.
#include "dev_cdevimpl.h"

namespace {

// By EDEVSTS value. The device's "endofoutput" is parsed to ENDOFJOB, so
// ENDOFJOB gives it back; ENDOFOUTPUT itself has no word of its own.
const char* const s_aszLexiconStatus[DEV_STS_LAST] = {
    "success",  // SUCCESS
    "fail",     // FAIL
    "fail",     // BADARG
    "busy",     // BUSY
    "calibrationrequired",
    "cancel",
    "cleanguides",
    "coveropen",
    "criticalerror",
    "disconnected",
    "multifeed",  // DOUBLEDOCUMENT
    "ecdocustomlearnfail",
    "endofoutput",   // ENDOFJOB
    "fail",          // ENDOFOUTPUT
    "lampswarming",  // LAMPSWARMINGUP
    "nomemory",      // LOWMEMORY
    "nofeederfound",
    "noimageready",  // NOIMAGEAVAILABLE
    "noprintheadfound",
    "notcomplete",
    "notenoughcolor",
    "notenoughpages",
    "nowhitepatchfound",
    "paperjam",
    "imageprocessingerror",  // PROCESSERROR
    "nomedia",
    "endofsheet",
    "fail",  // ENDOFMESSAGES
    "fail",  // BLANKIMAGE
    "useraction",
    "fail",  // USERINPUT
    "notowner",
};

}  // namespace

const char* CDevImpl::GetLexiconStatus(EDEVSTS a_edevsts) {
  if (a_edevsts < DEV_STS_SUCCESS || a_edevsts >= DEV_STS_LAST) return "fail";
  return s_aszLexiconStatus[a_edevsts];
}
