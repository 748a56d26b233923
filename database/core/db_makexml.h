// db_makexml.h: what the device-configuration builders share between their
// sources and tests (not part of the database's public face): the decisions
// they take from the frame and sorter rules, and the check of a sorter text
// against the task it must fit in.
#pragma once

#include "db_types.h"

class COsXmlTask;

// The cropping mode a preview scan uses for a CROPPINGMODE value.
int DbXmlCroppingForPreview(CDatabase* a_pdatabase, int a_iCroppingMode);
// The sorting features 1-4 (barcode, multifeed, patch, size).
constexpr int DB_SORTER_FEATURES = 4;
bool DbXmlSorterFeatureExists(CDatabase* a_pdatabase, int a_iFeature);
// The feature's configuration element from g_posmem (the caller frees it
// with OSMEMFREE), or null when there is none.
char* DbXmlSorterReconstructXml(CDatabase* a_pdatabase, int a_iFeature);
const char* DbXmlSorterFeatureName(CDatabase* a_pdatabase, int a_iFeature);

// Builds a task holding a_szText unchanged: 0, or 4 (logged with the
// feature's name) when the text would not fit whole into the task.
EOSSTS DbXmlPassThroughTask(COsXmlTask* a_posxmltask, const char* a_szText, const char* a_szFeature);
