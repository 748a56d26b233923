#!/usr/bin/env bash
# check_recipes.sh: keeps README.md's recipes true. In a scratch copy of the
# tree (the working tree as it stands, tracked and new files; the tree itself
# is never written) it follows the recipes as a newcomer would: adds a
# setting (its row in db_settings.tsv with the next id, its TWAIN Direct
# order row, its line in lookup_expected.txt), an OS services key, a driver
# key and a command (its template element, its handler's file, its line in
# DRV_COMMANDS and its transition row); builds driver.so and the test
# programs the additions reach (through the shared ccache); and checks that
# the setting gets, sets and resets with success through DriverEntry, that
# both keys read their defaults by number and by name, that the command is
# refused before a session and answers within one, that the catalogue's and
# the state machine's tests pass, and that each pin the setting enters
# either still passes or fails naming its re-record switch and passes once
# re-recorded with it.
#
# It rebuilds every source that includes the generated vocabulary: several
# minutes, so it is not a CI stage. QVM_RECIPES_KEEP=1 keeps the scratch
# folder (its path is printed) to look into.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# mktemp makes the folder for this user alone (0700) under a fresh name.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qvmrecipes.XXXXXXXX")
cleanup() {
  if [ -n "${QVM_RECIPES_KEEP:-}" ]; then echo "scratch copy kept in $scratch"; else rm -rf "$scratch"; fi
}
trap cleanup EXIT
tree=$scratch/tree
build=$scratch/build
mkdir "$tree"
step() { echo "== $*"; }
fail() { echo "check_recipes: $*" >&2; exit 1; }

step "copying the tree to $tree"
(cd "$top" && git ls-files -z --cached --others --exclude-standard |
  tar --null --ignore-failed-read -T - -cf - 2>/dev/null) | tar -xf - -C "$tree"

step "following the recipes"
python3 - "$tree" <<'EOF'
import re
import sys

tree = sys.argv[1]


def edit(path, old, new):
    path = tree + '/' + path
    with open(path, encoding='utf-8') as f:
        text = f.read()
    if old not in text:
        sys.exit('check_recipes: %s no longer holds %r: update the recipe and this script' % (path, old))
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text.replace(old, new, 1))


# A setting: its row in name order with the highest id + 1 (README "A setting").
tsv = tree + '/database/catalogue/db_settings.tsv'
with open(tsv, encoding='utf-8') as f:
    lines = f.read().split('\n')
rows = [k for k, line in enumerate(lines) if line and not line.startswith('#')]
new_id = max(int(lines[k].split('\t')[1]) for k in rows) + 1
row = '\t'.join(['RECIPECHECK', str(new_id), 'range', 'machine', 'recipecheck', 'recipecheck', 'INTERNAL', 'NONE',
                 'READWRITE', '5', '0..10/1', '-', '-', '-', '-'])
at = next((k for k in rows if lines[k].split('\t')[0] > 'RECIPECHECK'), rows[-1] + 1)
lines.insert(at, row)
with open(tsv, 'w', encoding='utf-8') as f:
    f.write('\n'.join(lines))
edit('driver/twaindirect/drv_cdrvtwaindirect_tables.cpp', '{DB_ID_SNAPTOSIZE, 2},',
     '{DB_ID_SNAPTOSIZE, 2}, {DB_ID_RECIPECHECK, 2},')
with open(tree + '/tests/database/catalogue/lookup_expected.txt', 'a', encoding='utf-8') as f:
    f.write('RECIPECHECK %d range machine recipecheck recipecheck 0x1000000 -\n' % new_id)

# An OS services key: the next number just before OS_CFGTAG_END, its name and its default.
keys_h = tree + '/os/services/os_coscfg_keys.h'
with open(keys_h, encoding='utf-8') as f:
    numbers = [int(n) for n in re.findall(r'^\s+OS_CFGTAG_\w+ = (\d+),', f.read(), re.M)]
edit('os/services/os_coscfg_keys.h', '  OS_CFGTAG_END,',
     '  OS_CFGTAG_RECIPECHECK = %d,\n  OS_CFGTAG_END,' % (max(numbers) + 1))
edit('os/services/os_coscfg_keys.cpp', '    {nullptr, 0},\n};\n\n// Defaults of section 1',
     '    {"RecipeCheckOs", OS_CFGTAG_RECIPECHECK},\n    {nullptr, 0},\n};\n\n// Defaults of section 1')
edit('os/services/os_coscfg_keys.cpp', 's_aoscfgdefaultMain[] = {\n',
     's_aoscfgdefaultMain[] = {\n    {OS_CFGTAG_RECIPECHECK, "recipe-os"},\n')

# A driver key: a line at the end of DEV_CFGKEYS with the next number.
cfg_h = tree + '/device/session/dev_cfgkeys.h'
with open(cfg_h, encoding='utf-8') as f:
    text = f.read()
block = text[text.index('#define DEV_CFGKEYS(X)'):]
block = block[:block.index('\n\n')]
last = block.split('\n')[-1]
number = max(int(n) for n in re.findall(r'X\(\w+, (\d+),', block)) + 1
edit('device/session/dev_cfgkeys.h', last + '\n',
     last + ' \\\n  X(DSIDENTITY, %d, RECIPECHECK, "RecipeCheckDriver", "recipe-driver")\n' % number)

# A command (README "A command"): its element in the command template with
# the handler it leaves, the handler in a file of its own, its line at the
# end of DRV_COMMANDS and a transition row for the one state it is allowed
# in (Initialized, staying there).
edit('driver/frontend/drv_cdrvdispatch_template.cpp', '    "</task>\\n"',
     '    "\\t<recipecheck exit=\'drvprocesscommands.ExitRecipecheck\'></recipecheck>\\n"\n    "</task>\\n"')
with open(tree + '/driver/frontend/drv_cdrvprocesscommands_recipecheck.cpp', 'w', encoding='utf-8') as f:
    f.write('// Written by scripts/check_recipes.sh into its scratch copy only.\n'
            '#include "drv_cdrvprocesscommands.h"\n\n'
            'EOSSTS CDrvProcessCommands::ExitRecipecheck(OsXmlCallback*) { return AnswerStatus("success"); }\n')
with open(tree + '/driver/frontend/drv_cdrvcommandfsm.h', encoding='utf-8') as f:
    text = f.read()
block = text[text.index('#define DRV_COMMANDS(X)'):]
block = block[:block.index('\n\n')]
last = block.split('\n')[-1]
edit('driver/frontend/drv_cdrvcommandfsm.h', last + '\n', last + ' \\\n  X(RECIPECHECK, recipecheck)\n')
edit('driver/frontend/drv_cdrvcommandfsm.cpp', '    // Scan\n',
     '    {kInit, DRV_COMMAND_RECIPECHECK, kInit, kInit},\n    // Scan\n')
EOF

# The program that drives the additions: the setting through DriverEntry
# over the simulated scanner, the keys through the started services.
cat >"$tree/tests/driver/frontend/drv_recipecheck_test.cpp" <<'EOF'
// Written by scripts/check_recipes.sh into its scratch copy only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "dev_cfgkeys.h"
#include "drv_entryfixture.h"
#include "drv_entryservices.h"
#include "drv_sessionsteps.h"
#include "os_coscfg.h"
#include "os_osservices.h"
#include "testsupport.h"

const char* g_szOsXml = OS_OSXML_DRIVER;

namespace {

using namespace drvsessionsteps;

TEST(RecipeCheck, TheKeysReadTheirDefaults) {
  testsupport::TempDir tmp;
  const std::string strRoot = tmp / "root";
  mkdir(strRoot.c_str(), 0755);
  std::vector<std::unique_ptr<testsupport::ScopedEnv>> env;
  for (const char* psz : {"QVM_DEBUG", "QVM_NOLOGGING", "QVM_LOGDIR", "QVM_OVERRIDEINI", "QVM_OSSERVICESARGUMENTS",
                          "QVM_OSSERVICESARGUMENTSUNICODE", "QVM_OSSERVICESARGUMENTSDISABLED"})
    env.emplace_back(new testsupport::ScopedEnv(psz, nullptr));
  for (const char* psz : {"QVM_SHGETFOLDERPATH", "HOME", "XDG_CONFIG_HOME"})
    env.emplace_back(new testsupport::ScopedEnv(psz, strRoot.c_str()));
  env.emplace_back(new testsupport::ScopedEnv("QVM_USEUSERSFOLDER", "1"));
  ASSERT_TRUE(DrvOsServicesStart("<task><interfaceopen><callername>recipes</callername></interfaceopen></task>"));
  EXPECT_STREQ(g_poscfg->Get(OS_CFGSECTION_MAIN, OS_CFGTAG_RECIPECHECK), "recipe-os");
  EXPECT_STREQ(g_poscfg->Get("dsIdentity", "RecipeCheckOs"), "recipe-os");
  EXPECT_STREQ(g_poscfg->Get(DEV_CFGSECTION_DSIDENTITY, DEV_CFGTAG_RECIPECHECK), "recipe-driver");
  EXPECT_STREQ(g_poscfg->Get("dsIdentity", "RecipeCheckDriver"), "recipe-driver");
  EXPECT_TRUE(DrvOsServicesStop());
}

#ifdef QVM_HAVE_PEER_SIMSCANNER
TEST(RecipeCheck, TheSettingGetsSetsAndResets) {
  drventrytest::EntryProcess process(true, true);
  process.Scenario("online\n");
  const std::vector<std::string> steps = {
      kOpenStep,
      kBeginStep,
      "UNTIL:<event>deviceonline</event>|" + Task(9, "<get><id>eventlist</id></get>"),
      Get(10, "recipecheck"),
      Task(11, SetBody("recipecheck", "7")),
      Get(12, "recipecheck"),
      Task(13, "<reset><id>recipecheck</id></reset>"),
      Get(14, "recipecheck"),
      Get(15, "idlist"),
      kEndStep,
      kCloseStep};
  const std::vector<std::string> replies = process.Run(steps);
  ASSERT_EQ(replies.size(), steps.size());
  const char* const aszWhat[] = {"get", "set", "get after the set", "reset", "get after the reset", "id list"};
  for (size_t i = 0; i < 6; i++) EXPECT_EQ(Status(replies[3 + i]), "success") << aszWhat[i] << ": " << replies[3 + i];
  EXPECT_EQ(Element(replies[3], "valuecurrent"), "5") << replies[3];
  EXPECT_EQ(Element(replies[5], "valuecurrent"), "7") << replies[5];
  EXPECT_EQ(Element(replies[7], "valuecurrent"), "5") << replies[7];
  EXPECT_NE(replies[8].find("recipecheck"), std::string::npos) << "the id list names the setting";
}

TEST(RecipeCheck, TheCommandRunsOnlyWhereItHasARow) {
  drventrytest::EntryProcess process(true, true);
  process.Scenario("online\n");
  const std::string strCommand = "<recipecheck></recipecheck>";
  const std::vector<std::string> steps = {
      kOpenStep,
      Task(3, strCommand),
      kBeginStep,
      "UNTIL:<event>deviceonline</event>|" + Task(9, "<get><id>eventlist</id></get>"),
      Task(10, strCommand),
      kEndStep,
      kCloseStep};
  const std::vector<std::string> replies = process.Run(steps);
  ASSERT_EQ(replies.size(), steps.size());
  EXPECT_EQ(Status(replies[1]), "invalidstate") << "before the session: " << replies[1];
  EXPECT_EQ(Status(replies[4]), "success") << "in the session: " << replies[4];
}
#endif

}  // namespace
EOF

step "building in $build"
tests="drv_recipecheck_test drv_cfgkeys_test os_coscfg_ini_test db_resources_test db_cdatabase_test db_cdblookup_test
       drv_cdrvcommandfsm_test drv_cdrvdispatch_test"
pins="db_defaults_pin_test db_sets_pin_test drv_session_settings_pin_test"
CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-3} QVM_BUILD_TARGET="driver $tests $pins" \
  bash "$tree/scripts/build.sh" "$build" >"$scratch/build.log" 2>&1 ||
  { tail -40 "$scratch/build.log"; fail "the tree with the additions does not build (log above)"; }

step "the generator's tests"
python3 "$tree/tests/database/catalogue/gen_db_sources_test.py" >"$scratch/gen.log" 2>&1 ||
  { cat "$scratch/gen.log"; fail "gen_db_sources_test fails"; }

run() {  # run NAME [VAR=VALUE...]: the test program's output in $scratch/NAME.log
  local name=$1; shift
  (cd "$build" && env "$@" "tests/bin/$name" >"$scratch/$name.log" 2>&1)
}
for t in $tests; do
  step "$t"
  run "$t" || { grep -E 'Failure|error|expected|FAILED' "$scratch/$t.log" | head -20; fail "$t fails"; }
done

declare -A switch=([db_defaults_pin_test]=QVM_PRINT_STATE [db_sets_pin_test]=QVM_PRINT_STATE
                   [drv_session_settings_pin_test]=QVM_PRINT_REPLIES)
for t in $pins; do
  step "$t"
  if run "$t"; then
    echo "   unchanged by the new setting"
    continue
  fi
  grep -q "re-record it: run this test with ${switch[$t]}=1" "$scratch/$t.log" ||
    { head -40 "$scratch/$t.log"; fail "$t fails without naming its switch ${switch[$t]}"; }
  run "$t" "${switch[$t]}=1" || true
  run "$t" || { grep -E 'Failure|expected' "$scratch/$t.log" | head; fail "$t fails after ${switch[$t]}=1 re-recorded it"; }
  echo "   changed, named ${switch[$t]} and passes once re-recorded"
done
echo "check_recipes: the recipes for a setting, an OS services key, a driver key and a command hold"
