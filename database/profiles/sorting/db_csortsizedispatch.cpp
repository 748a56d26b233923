// db_csortsizedispatch.cpp: the loader of the size sorting configuration.
#include "db_csortsizedispatch.h"

namespace {

// Describes the size sorting document, an enable switch and rules with a pocket, a length mode and
// two lengths, as a template for the shared loader base. SS joined with "Sortsizelength1" gives
// "dbsortsize.EnterSortsizeconfigSortsizerulesortsizelength1" with a capital S in the last part.
#define SS "dbsortsize.EnterSortsizeconfigSortsizerule"
// The handlers name the feature; its forwarders CDbSortSize_<Method> are bound by name.
const char s_szSortSizeTemplate[] =
    "<sortsizeconfig enter='dbsortsize.EnterSortsizeconfig' exit='dbsortsize.ExitSortsizeconfig'>"
    "<sortsizeenable enter='dbsortsize.EnterSortsizeconfigSortsizeenable'></sortsizeenable>"
    "<sortsizerule enter='" SS "' exit='dbsortsize.ExitSortsizeconfigSortsizerule'>"
    "<sortmgrid enter='" SS "Sortmgrid'></sortmgrid>"
    "<sortsizepaperdestination enter='" SS "Sortsizepaperdestination'></sortsizepaperdestination>"
    "<sortsizelengthmode enter='" SS "Sortsizelengthmode'></sortsizelengthmode>"
    "<sortsizelength1 enter='" SS "Sortsizelength1'></sortsizelength1>"
    "<sortsizelength2 enter='" SS "Sortsizelength2'></sortsizelength2>"
    "</sortsizerule>"
    "</sortsizeconfig>";
#undef SS

// Kept at file scope because the base stores a reference to it for the later setup call.
const SortLoaderNames s_sizeLoaderNames = {"CSortSizeDispatch", "dbsortsize", "CDbSortSize"};

}  // namespace

CSortSizeDispatch::CSortSizeDispatch(CDbSortSize* a_pfeature) : CSortDispatch(s_sizeLoaderNames, s_szSortSizeTemplate, a_pfeature) {}
