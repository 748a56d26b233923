#!/usr/bin/env python3
"""check_file_calls.py [ROOT]: fails when a file or folder is reached around the file layer's seam.

Every file and folder of the product (os/, database/, device/, driver/, scanprobe/) is reached through the seam
(os/services/os_fs.h): a folder held by the chain of trust, one plain name below it. A source outside the places
that scripts/file_calls.txt permits may not make a raw path call of the platform (open, fopen, mkdir, unlink,
rename, chmod, stat, access, opendir, realpath, nftw, inotify_add_watch, ... and their *at forms, which take a
path from anywhere), wherever it stands in an expression, nor call a path function of the layer that list names.
The list has three sections:
  [permitted]    a source that may make such calls, each with its reason;
  [not yet]      a source still to be moved onto the seam (the section shrinks to nothing);
  [functions]    the layer's path functions, banned as the raw calls are.
A finding in a source the list does not name is reported with its line; so is a listed source that no longer
exists, and a source in [not yet] that makes no such call any more (take it off the list). Exit status 1 then.
"""
import os
import re
import sys

SCANNED = ("os", "database", "device", "driver", "scanprobe")
SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp")
LIST = "scripts/file_calls.txt"

# The platform's calls that take a path (or a folder descriptor and a path).
RAW_CALLS = """
open open64 openat openat2 creat creat64 fopen fopen64 freopen opendir scandir scandirat glob nftw ftw
mkdir mkdirat mkfifo mkfifoat mknod mknodat unlink unlinkat rmdir rename renameat renameat2 remove
chmod fchmodat chown lchown fchownat stat lstat stat64 lstat64 fstatat fstatat64 statx statfs statvfs
access faccessat euidaccess eaccess realpath canonicalize_file_name truncate truncate64
link linkat symlink symlinkat readlink readlinkat utime utimes lutimes futimesat utimensat
chdir chroot mkstemp mkstemps mkostemp mkostemps mkdtemp tmpfile tmpnam tempnam
inotify_add_watch fanotify_mark name_to_handle_at
""".split()

# A call: the name not a member (".", "->") nor qualified by a namespace or class ("x::"), "::" itself allowed.
CALL = re.compile(r"(?<![\w.])(?<!->)(?<!::)(::\s*)?(" + "|".join(sorted(RAW_CALLS, key=len, reverse=True)) +
                  r")\s*\(")
# What comes before a declaration or definition of a function of that name: a type's last word, or its "*" or "&"
# right after a word (never the operator "&&": "a && stat(" is a call).
DECLARED = re.compile(r"(\b(?!return\b|else\b|case\b|throw\b|do\b)[A-Za-z_]\w*\s+|\w\s*[*&]\s*)$")
COMMENT_OR_TEXT = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def strip(text):
    """The text with comments and literals blanked (line breaks kept, so line numbers hold)."""
    return COMMENT_OR_TEXT.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def read_list(root, problems):
    """The list's sections: {section: {path or name: reason}}; what is wrong with it into problems."""
    sections = {"permitted": {}, "not yet": {}, "functions": {}}
    current = None
    with open(os.path.join(root, LIST), encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            if line.startswith("[") and line.endswith("]"):
                current = line[1:-1]
                if current not in sections:
                    problems.append(f"{LIST}:{number}: unknown section [{current}]")
                    current = None
                continue
            if current is None:
                problems.append(f"{LIST}:{number}: an entry outside the sections")
                continue
            words = line.split(None, 1)
            if current == "permitted" and len(words) < 2:
                problems.append(f"{LIST}:{number}: a permitted place needs its reason")
            sections[current][words[0]] = words[1] if len(words) > 1 else ""
    return sections


def sources(root):
    for top in SCANNED:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SUFFIXES):
                    yield os.path.relpath(os.path.join(dirpath, name), root)


def findings(text, functions):
    """(line, call) of every banned call or path function in the source text."""
    clean = strip(text)
    found = []
    if functions:
        pattern = r"(?<![\w:])(" + "|".join(re.escape(f) for f in sorted(functions, key=len, reverse=True)) + r")\b"
        found += [(m.start(), m.group(1)) for m in re.finditer(pattern, clean)]
    for m in CALL.finditer(clean):
        # A declaration or definition of a function of that name is not a call of the platform's.
        if not m.group(1) and DECLARED.search(clean, max(0, m.start() - 40), m.start()):
            continue
        found.append((m.start(), m.group(2)))
    return sorted((clean.count("\n", 0, at) + 1, name) for at, name in found)


def check(root):
    problems = []
    try:
        sections = read_list(root, problems)
    except FileNotFoundError:
        return [f"{LIST}: missing"]
    permitted, not_yet = sections["permitted"], sections["not yet"]
    for listed in list(permitted) + list(not_yet):
        if not os.path.exists(os.path.join(root, listed)):
            problems.append(f"{LIST}: {listed} is listed but does not exist")
    for path in sources(root):
        if path in permitted:
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            found = findings(f.read(), set(sections["functions"]))
        if path in not_yet:
            if not found:
                problems.append(f"{path}: reaches files only through the seam now: take it off [not yet] in {LIST}")
            continue
        for line, name in found:
            problems.append(f"{path}:{line}: {name}() reaches a file by path outside the seam (os/services/os_fs.h)")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    problems = check(root)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
