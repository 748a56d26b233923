#!/usr/bin/env python3
"""check_private_headers.py [ROOT]: fails when a private header leaks.

A private header (*_impl.h, *_state.h) belongs to the folder that holds it;
in a folder library it lies in that folder's private/ subfolder, which no
public include path carries. It may be included by:
  - the sources of its folder and of the folder's subfolders;
  - the tests of that folder (tests/<folder>/...);
  - a source listed with the folder in cmake/private_grants.txt, or a source
    below a folder listed there (its tests included).
Anything else including it, or a private header of a folder library lying
outside a private/ folder (so on the library's public include path), is
reported, one line each, and the exit status is 1.
"""
import os
import re
import sys

PRIVATE_NAME = re.compile(r"_(impl|state)\.h$")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]', re.M)
FOLDER_LIBRARY = re.compile(r"qvm_folder_library\(\s*\w+\s+\$\{CMAKE_CURRENT_SOURCE_DIR\}")
SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp")
GRANTS = "cmake/private_grants.txt"


def walk(root):
    """Relative paths of every file below root, leaving out build and hidden folders."""
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        dirnames[:] = sorted(d for d in dirnames
                             if not d.startswith(".") and not (rel == "." and d.startswith("build")))
        for name in sorted(filenames):
            yield os.path.normpath(os.path.join(rel, name))


def owner_of(path):
    """The folder a private header belongs to."""
    folder = os.path.dirname(path)
    return os.path.dirname(folder) if os.path.basename(folder) == "private" else folder


def within(path, folder):
    return folder == "" or path == folder or path.startswith(folder + "/")


def read_grants(root):
    grants = set()
    path = os.path.join(root, GRANTS)
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                words = line.split("#", 1)[0].split()
                if len(words) == 2:
                    grants.add((os.path.normpath(words[0]), os.path.normpath(words[1])))
    return grants


def may_include(source, owner, grants):
    folder = os.path.dirname(source)
    if within(folder, owner):
        return True
    if folder.startswith("tests/") and within(folder[len("tests/"):], owner):
        return True
    if folder.startswith("tests/"):
        folder = folder[len("tests/"):]
    return any(owner == granted_owner and (source == granted or within(folder, granted))
               for granted, granted_owner in grants)


def check(root):
    files = list(walk(root))
    libraries = []
    headers = {}
    for path in files:
        if os.path.basename(path) == "CMakeLists.txt":
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
                if FOLDER_LIBRARY.search(f.read()):
                    libraries.append(os.path.dirname(path))
        if PRIVATE_NAME.search(path):
            headers.setdefault(os.path.basename(path), []).append(path)
    faults = []
    for paths in headers.values():
        for path in paths:
            if os.path.basename(os.path.dirname(path)) != "private" and any(within(path, lib) for lib in libraries):
                faults.append(f"{path}: private header on its library's include path (move it into private/)")
    grants = read_grants(root)
    for source in files:
        if not source.endswith(SOURCE_SUFFIXES):
            continue
        with open(os.path.join(root, source), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for included in INCLUDE.findall(text):
            for header in headers.get(os.path.basename(included), []):
                owner = owner_of(header)
                if header != source and not may_include(source, owner, grants):
                    faults.append(f"{source}: includes {header}, private to {owner}/")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    faults = check(os.path.abspath(root))
    for line in faults:
        print(line)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
