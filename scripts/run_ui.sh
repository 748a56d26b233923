#!/usr/bin/env bash
# run_ui.sh [BUILD]: a front end's session with the UI, against the simulated
# scanner, through the stand-in UI program scanpanel. The driver and the
# stand-ins of BUILD (default build/release, built by run.sh) are installed
# into a temporary root (scripts/stage.sh); a small front end (python3,
# through DriverEntry as frontend_session does) opens the session and asks for
# the UI with uibegin; the operator in scanpanel (its script) changes a
# setting, previews, scans; the front end takes the scan's images with
# getoutput and, once the scan is over, the operator presses OK, which reaches
# the front end as the driver event "uibutton"; uiend, sessionend and
# interfaceclose follow. Last, what scanpanel sent and was answered (its
# trace). The root is removed at the end (QVM_KEEP_ROOT=1 keeps it, with the
# logs).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build/release}
[ -f "$build/driver/driver.so" ] || bash "$top/scripts/build.sh" "$build"

root=$(mktemp -d)
[ "${QVM_KEEP_ROOT:-0}" = 1 ] || trap 'rm -rf "$root"' EXIT
# The installation, as the main job's (scripts/stage.sh): the model's folder
# holds the driver, the model's device library, the image-processing
# component and the UI program in lib/.
bash "$top/scripts/stage.sh" "$build" "$root"
lib=$root/opt/zunar/simduplex1/lib
printf '[main]\nroot=%s\n' "$root" >"$lib/driver_override.ini"
export HOME=$root
printf 'online\nsheets 2\n' >"$root/simscanner.scenario"
export QVM_SIMSCANNER_SCENARIO=$root/simscanner.scenario QVM_SIMSCANNER_TRACE=$root/simscanner.trace
# The UI program the driver starts, its operator script and its trace; the
# driver's own environment carries them to it.
export QVM_FORCESCANPANEL=$lib/scanpanel
export QVM_SCANPANEL_SCRIPT=$root/scanpanel.script QVM_SCANPANEL_TRACE=$root/scanpanel.trace
# The operator: a brighter colour image, then a preview; once the preview
# is given back, a scan. OK comes later, from the front end's side (below).
cat >"$QVM_SCANPANEL_SCRIPT" <<'EOF'
start setvalue id=colorbrightness value=12
on reply:setvalue requestpreview
on reply:imageend requestscan
EOF

echo "== a UI session with the simulated scanner (installed in $root)"
status=0
python3 - "$lib/driver.so" "$QVM_SCANPANEL_SCRIPT" <<'EOF' || status=$?
import ctypes, os, re, sys, time

driver = ctypes.CDLL(sys.argv[1], mode=os.RTLD_NOW | os.RTLD_LOCAL)
entry = driver.DriverEntry
entry.restype, entry.argtypes = ctypes.c_char_p, [ctypes.c_char_p]
task_id = 0

def send(command, quiet=False):
    """One task; the reply's status (the reply text is the driver's until the next call)."""
    global task_id
    task_id += 1
    reply = (entry(("<task id='%020d'>%s</task>" % (task_id, command)).encode()) or b"").decode(errors="replace")
    m = re.search(r"<status>([^<]*)</status>", reply)
    status = m.group(1) if m else "(no status)"
    if not quiet:
        print("  %-58s %s" % (command[:58], status))
    return status, reply

failures = 0
for command in ("<interfaceopen><callername>example</callername></interfaceopen>",
                "<sessionbegin></sessionbegin>", "<uibegin><uimode>scan</uimode></uibegin>"):
    failures += send(command)[0] != "success"

# The scan the operator starts hands its images to the front end. Until it
# starts, the session is the UI's and getoutput is refused ("invalidstate");
# once the scan has started, the session is in Scan and a refusal is a fault.
images, started, end, deadline = 0, False, "", time.time() + 120
while time.time() < deadline:
    status, reply = send("<getoutput></getoutput>", quiet=True)
    if status == "success":
        images += 1
        started = True
        name = re.search(r"<imagefilename>(?:<!\[CDATA\[)?([^<\]]*)", reply)
        print("  getoutput: image %d %s" % (images, os.path.basename(name.group(1)) if name else ""))
        send("<imageend><imagefilename><![CDATA[%s]]></imagefilename></imageend>" % (name.group(1) if name else ""),
             quiet=True)
    elif status in ("noimageready", "endofsheet") or (status == "invalidstate" and not started):
        started = started or status != "invalidstate"
        time.sleep(0.02)
    else:
        end = status
        break
print("  getoutput: %d image(s), then %s" % (images, end or "(time-out)"))
failures += not images or end != "endofoutput"

# The operator presses OK: the script is replaced whole, its start line acts at once.
script = sys.argv[2]
with open(script + ".new", "w") as f:
    f.write("start requestok\n")
os.rename(script + ".new", script)
events, deadline = "", time.time() + 30
while "uibutton" not in events and time.time() < deadline:
    events += send("<get><id>eventlist</id></get>", quiet=True)[1]
    time.sleep(0.05)
button = re.search(r"uibutton.{0,200}?(ok|cancel)", events, re.S)
print("  driver event uibutton: %s" % (button.group(1) if button else "(none)"))
failures += not button or button.group(1) != "ok"

for command in ("<uiend></uiend>", "<sessionend></sessionend>", "<interfaceclose></interfaceclose>"):
    failures += send(command)[0] != "success"
print("  %d step(s) failed" % failures)
sys.exit(1 if failures else 0)
EOF

echo "== what scanpanel sent, and the driver's answers (its trace)"
python3 - "$QVM_SCANPANEL_TRACE" <<'EOF' || status=1
import re, sys
data = open(sys.argv[1], "rb").read()
pos, shown = 0, 0
while pos < len(data):
    nl = data.index(b"\n", pos)
    kind, _ms, length = data[pos:nl].decode().split()
    body = data[nl + 1:nl + 1 + int(length)].decode(errors="replace")
    pos = nl + 1 + int(length) + 1
    if kind == "out":
        m = re.search(r"<task[^>]*>\s*<(\w+)", body)
        print("  sent     %s" % (m.group(1) if m else "?"))
    elif kind == "note" and ("reply" in body or "exit" in body):
        print("  noted    %s" % body.strip())
EOF
exit $status
