#!/usr/bin/env python3
"""check_unity_names.py TREE: lists the file-local functions that two sources
of one library subfolder (or of one stand-in target of peers/) both define,
read from the objects of a tree built without QVM_UNITY (one object a source).

CI compiles each subfolder's sources together (QVM_UNITY). A file-local
variable or type defined twice there fails the compile, but a function of
one source with the name of another source's function only overloads it,
and a call may then silently take the other one. So within a subfolder every
file-local function has a name of its own. Exits 1 when one is shared."""
import collections
import os
import re
import subprocess
import sys

LIBS = ("os", "database", "device", "driver", "scanprobe", "peers")


def local_functions(obj):
    out = subprocess.run(["nm", "--defined-only", obj], capture_output=True, text=True, check=True).stdout
    mangled = [line.split()[2] for line in out.splitlines()
               if len(line.split()) == 3 and line.split()[1] == "t"]
    # internal linkage: static functions (_ZL) and anonymous namespaces
    mangled = [m for m in mangled if m.startswith("_ZL") or "_GLOBAL__N_" in m]
    if not mangled:
        return set()
    names = subprocess.run(["c++filt"], input="\n".join(mangled), capture_output=True, text=True,
                           check=True).stdout.splitlines()
    result = set()
    for name in names:
        name = name.replace("(anonymous namespace)::", "")
        if "{lambda" in name or name.startswith(("std::", "__")):
            continue
        base = re.sub(r"(\[abi:[^\]]*\])?\(.*$", "", name)
        base = re.sub(r"<.*>$", "", base)
        if base and "::" not in base:
            result.add(base)
    return result


def main():
    tree = sys.argv[1]
    by_folder = collections.defaultdict(lambda: collections.defaultdict(set))
    for lib in LIBS:
        for root, _, files in os.walk(os.path.join(tree, lib)):
            for f in files:
                if not f.endswith(".cpp.o") or ".dir/" not in os.path.join(root, f) + "/":
                    continue
                path = os.path.join(root, f)
                source = path.split(".dir/", 1)[1][:-2]
                folder = os.path.join(lib, os.path.dirname(source))
                if lib == "peers":
                    # a stand-in's sources are compiled together target by target
                    target_dir = path.split(".dir/", 1)[0]
                    folder = os.path.relpath(target_dir.replace("/CMakeFiles/", "/"), tree)
                for name in local_functions(path):
                    by_folder[folder][name].add(os.path.basename(source))
    shared = 0
    for folder in sorted(by_folder):
        for name, sources in sorted(by_folder[folder].items()):
            if len(sources) > 1:
                shared += 1
                print(f"{folder}: {name}: {' '.join(sorted(sources))}")
    return 1 if shared else 0


if __name__ == "__main__":
    sys.exit(main())
