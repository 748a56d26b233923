// db_csortmultifeeddispatch.cpp: the loader of the multifeed sorting configuration.
#include "db_csortmultifeeddispatch.h"

namespace {

// The handlers name the feature; its forwarders CDbSortMultifeed_<Method>
// are bound by name.
const char s_szSortMultifeedTemplate[] =
    "<sortmultifeedconfig enter='dbsortmultifeed.EnterSortmultifeedconfig' "
    "exit='dbsortmultifeed.ExitSortmultifeedconfig'>"
    "<sortmultifeedenable enter='dbsortmultifeed.EnterSortmultifeedconfigSortmultifeedenable'>"
    "</sortmultifeedenable>"
    "<sortmultifeedpaperdestination enter='dbsortmultifeed.EnterSortmultifeedconfigSortmultifeedpaperdestination'>"
    "</sortmultifeedpaperdestination>"
    "</sortmultifeedconfig>";

const SortLoaderNames s_multifeedLoaderNames = {"CSortMultifeedDispatch", "dbsortmultifeed", "CDbSortMultifeed"};

}  // namespace

CSortMultifeedDispatch::CSortMultifeedDispatch(CDbSortMultifeed* a_pfeature) : CSortDispatch(s_multifeedLoaderNames, s_szSortMultifeedTemplate, a_pfeature) {}
