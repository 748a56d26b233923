// db_csortpatchdispatch.cpp: the loader of the patch sorting configuration.
#include "db_csortpatchdispatch.h"

namespace {

// Describes the patch sorting document as a dispatch template and passes it to the shared loader
// base. The document has an enable switch and rules directly under the config, with no group level
// between. Entering or leaving a rule calls its own handler, so the values read in between can be
// applied to that rule.
#define SP "dbsortpatch.EnterSortpatchconfigSortpatchrule"
// The handlers name the feature; its forwarders CDbSortPatch_<Method> are bound by name.
const char s_szSortPatchTemplate[] =
    "<sortpatchconfig enter='dbsortpatch.EnterSortpatchconfig' exit='dbsortpatch.ExitSortpatchconfig'>"
    "<sortpatchenable enter='dbsortpatch.EnterSortpatchconfigSortpatchenable'></sortpatchenable>"
    "<sortpatchrule enter='" SP "' exit='dbsortpatch.ExitSortpatchconfigSortpatchrule'>"
    "<sortmgrid enter='" SP "Sortmgrid'></sortmgrid>"
    "<sortpatchtype enter='" SP "Sortpatchtype'></sortpatchtype>"
    "<sortpatchdeleteimage enter='" SP "Sortpatchdeleteimage'></sortpatchdeleteimage>"
    "<sortpatchpaperdestination enter='" SP "Sortpatchpaperdestination'></sortpatchpaperdestination>"
    "<sortpatchfollowingmode enter='" SP "Sortpatchfollowingmode'></sortpatchfollowingmode>"
    "<sortpatchfollowingcount enter='" SP "Sortpatchfollowingcount'></sortpatchfollowingcount>"
    "<sortpatchfollowingpaperdestination enter='" SP "Sortpatchfollowingpaperdestination'>"
    "</sortpatchfollowingpaperdestination>"
    "</sortpatchrule>"
    "</sortpatchconfig>";
#undef SP

// The object name must stay the same as the "dbsortpatch" prefix in the template, or the handlers
// would name an unregistered object.
const SortLoaderNames s_patchLoaderNames = {"CSortPatchDispatch", "dbsortpatch", "CDbSortPatch"};

}  // namespace

CSortPatchDispatch::CSortPatchDispatch(CDbSortPatch* a_pfeature) : CSortDispatch(s_patchLoaderNames, s_szSortPatchTemplate, a_pfeature) {}
