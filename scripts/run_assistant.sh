#!/usr/bin/env bash
# run_assistant.sh BUILD ROOT LIB: the driver assistant in the main job
# (run.sh calls it with its build tree, its temporary root and the installed
# model's folder). guidepost, the driver-assistant stand-in, is installed
# beside driver.so (with the stand-ins, scripts/stage.sh); the simulated
# scanner's second sheet of three is a multifeed and the session asks for the
# interactive multifeed response. A scan session of the example front end
# (--scan: the sets reach the scan as given) runs with the operator answering
# "continue" (the held sheet follows, its shown images never reach the front
# end), then "endofjob" (the scan ends there), then once with the assistant
# turned off (QVM_FORCEGUIDEPOST=none), where the scanner's proposal stands.
# Prints the conversation and the sheets the front end got each time; answers
# 1 when a scan is not as expected.
set -uo pipefail
build=$1 root=$2 lib=$3
status=0
printf 'online\nsheets 3\nmultifeed 2\n' >"$root/assistant.scenario"
export QVM_SIMSCANNER_SCENARIO=$root/assistant.scenario

# The conversation in guidepost's trace: driver to program >>>, back <<<.
conversation() {
  python3 - "$1" <<'PY'
import re, sys
data = open(sys.argv[1], "rb").read()
i = 0
while i < len(data):
    eol = data.find(b"\n", i)
    if eol < 0:
        break
    kind, _, length = data[i:eol].decode().split(" ")
    body = data[eol + 1:eol + 1 + int(length)].decode("utf-8", "replace")
    i = eol + 1 + int(length) + 1
    if kind not in ("in", "out"):
        continue
    m = re.search(r">\s*<(\w+)", body)
    extra = re.findall(r"<(useraction|imagefilename)>([^<]*)<", body)
    print("    %s %-22s %s" % (">>>" if kind == "in" else "<<<", m.group(1) if m else "?",
                                " ".join("%s=%s" % e for e in extra)))
PY
}

# One scan session: $1 names it, $2 the operator's answer, $3 the sheets
# expected (the sheet number of each image the front end got, in order);
# the rest are variables for the session.
session() {
  local name=$1 answer=$2 expected=$3
  shift 3
  local out=$root/assistant.$name.out
  export QVM_SIMSCANNER_TRACE=$root/assistant.$name.scanner QVM_GUIDEPOST_TRACE=$root/assistant.$name.guidepost
  export QVM_GUIDEPOST_SCRIPT=$root/assistant.$name.script
  printf 'answer %s\n' "$answer" >"$QVM_GUIDEPOST_SCRIPT"
  mkdir -p "$root/assistant.$name"
  env HOME="$root/assistant.$name" "$@" "$build/examples/frontend_session" --scan "$lib/driver.so" \
    multifeedlengthenabled=true multifeedresponse=interactiveholdpaperatexit >"$out" 2>&1 || status=1
  if [ -s "$QVM_GUIDEPOST_TRACE" ]; then
    echo "  the assistant's conversation:"
    conversation "$QVM_GUIDEPOST_TRACE"
  else
    echo "  no assistant ran"
  fi
  local chosen
  chosen=$(grep -o '<useraction>[a-z]*</useraction>' "$QVM_SIMSCANNER_TRACE" | grep -v -e '>show<' | tail -n 1 |
    sed 's/<[^>]*>//g')
  local sheets
  sheets=$(grep -o '<sheetnumber>[0-9]*</sheetnumber>' "$out" | sed 's/<[^>]*>//g' | tr '\n' ' ' | sed 's/ $//')
  echo "  the scanner's last useraction: ${chosen:-none}; sheets of the images the front end got: ${sheets:-none}"
  if [ "$sheets" != "$expected" ]; then
    echo "  NOT as expected (sheets $expected)"
    status=1
  fi
}

echo "== a multifeed on sheet 2 of 3, settled in the driver assistant: the operator answers continue"
session continue continue "1 1 2 2 3 3"
echo "== the same scan: the operator answers endofjob"
session operator endofjob "1 1"
echo "== the same scan with the assistant turned off (QVM_FORCEGUIDEPOST=none): the scanner's proposal, continue"
session none continue "1 1 2 2 3 3" QVM_FORCEGUIDEPOST=none
exit $status
