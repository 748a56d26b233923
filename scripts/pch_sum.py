#!/usr/bin/env python3
"""pch_sum.py TOP COMMAND...: runs the compile COMMAND (its compiler, behind
ccache or not, run from the build folder) and, when it wrote a precompiled
header (-o X.pch or X.gch), writes X.pch.sum (X.gch.sum) beside it.

ccache (pch_external_checksum) hashes that file instead of the precompiled
header for every source compiled with it. The header itself holds the
absolute paths of the clone it was built in, so hashing it made every such
source miss the cache in a fresh clone; the sum is the same in every clone
and changes with what the header was built from: the compiler, the compile
command and the contents of every file the compile read (its dependency
file), with the paths of the source tree (TOP) and of the build folder
written as names.
"""
import hashlib
import os
import shutil
import subprocess
import sys

PCH_SUFFIXES = (".pch", ".gch")


def option_value(args, option):
    """The value of the last `option VALUE` among args, or None."""
    value = None
    for i, arg in enumerate(args[:-1]):
        if arg == option:
            value = args[i + 1]
    return value


def depfile_paths(text):
    """The prerequisites of a make-style dependency file."""
    text = text.replace("\\\n", " ")
    paths = []
    for line in text.splitlines():
        _, sep, rest = line.partition(": ")
        if not sep:
            continue
        word = ""
        escaped = False
        for ch in rest:
            if escaped:
                word += ch
                escaped = False
            elif ch == "\\":
                escaped = True
            elif ch.isspace():
                if word:
                    paths.append(word)
                word = ""
            else:
                word += ch
        if word:
            paths.append(word)
    return paths


def compiler_of(command):
    """The compiler of the command: the first word that is not ccache."""
    for word in command:
        if os.path.basename(word) != "ccache":
            return word
    return command[0]


def checksum(top, command, depfile):
    """The clone-independent sum of the compile."""
    build = os.getcwd()

    def neutral(data):
        # the build folder may lie inside the source tree: replace it first
        return data.replace(build.encode(), b"<build>").replace(top.encode(), b"<top>")

    digest = hashlib.sha256()
    compiler = shutil.which(compiler_of(command)) or compiler_of(command)
    info = os.stat(compiler)
    digest.update(f"compiler {os.path.realpath(compiler)} {info.st_size} {info.st_mtime_ns}\n".encode())
    for arg in command[command.index(compiler_of(command)) + 1:]:
        digest.update(b"arg " + neutral(arg.encode()) + b"\n")
    with open(depfile, encoding="utf-8", errors="surrogateescape") as f:
        paths = depfile_paths(f.read())
    for path in paths:
        with open(path, "rb") as f:
            content = f.read()
        digest.update(b"file " + neutral(os.path.abspath(path).encode()) + b"\n")
        digest.update(hashlib.sha256(neutral(content)).hexdigest().encode() + b"\n")
    return digest.hexdigest()


def main(argv):
    if len(argv) < 3:
        sys.stderr.write("usage: pch_sum.py TOP COMMAND...\n")
        return 2
    top, command = os.path.abspath(argv[1]), argv[2:]
    output = option_value(command, "-o")
    depfile = option_value(command, "-MF")
    pch = output if output and output.endswith(PCH_SUFFIXES) else None
    if pch:
        # a stale sum must never stand for a header built anew
        try:
            os.remove(pch + ".sum")
        except FileNotFoundError:
            pass
    status = subprocess.call(command)
    if status != 0 or not pch:
        return status
    if not depfile:
        sys.stderr.write(f"pch_sum.py: no dependency file (-MF) for {pch}\n")
        return 1
    temporary = pch + ".sum.tmp"
    with open(temporary, "w") as f:
        f.write(checksum(top, command, depfile) + "\n")
    os.replace(temporary, pch + ".sum")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
