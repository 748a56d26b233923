#!/usr/bin/env python3
"""Tests of the file-call check: the tree itself passes, and a small tree with one call around the seam of each
kind fails, naming the source and the call; a listed source that is gone or needs its entry no more fails too."""
import os
import unittest

from treecheck import TOP, TreeCheckCases

CHECK = os.path.join(TOP, 'scripts', 'check_file_calls.py')

LIST = ('[permitted]\nos/services/os_fs_walk.cpp  the seam\n'
        '[not yet]\ndevice/old.cpp\n'
        '[functions]\nOsFileWriteReplace\nCOsFile::Delete\n')

# The seam's own file, a source on the list still to move, and sources that reach files only through the seam (a
# member or another namespace's function of a banned name, a declaration, a name in a comment or a text).
BASE = {
    'scripts/file_calls.txt': LIST,
    'os/services/os_fs_walk.cpp': 'int f() { return open("/", 0) + mkdirat(1, "a", 0); }\n',
    'device/old.cpp': 'void g() { unlink("/tmp/x"); }\n',
    'device/clean.cpp': ('// unlink("/x") in a comment\n'
                         'struct stat st;\n'
                         'int OsFsOpenAt(int, const char*, int, unsigned);\n'
                         'void h(Obj* p, Obj o) { p->open("x"); o.remove(1); mine::stat(2); '
                         'Log("rename(a, b)"); OsFsOpenAt(3, "n", 0, 0); }\n'
                         'bool open(const char* a_sz);\n'
                         'const char* stat(int);\nstd::string &access(int);\n'),
    'peers/p.cpp': 'void p() { unlink("/tmp/x"); }\n',
}

# Each case adds files to BASE; None expects a pass, otherwise the text the report must hold.
CASES = [
    ('the seam, the list and calls through the seam', {}, None),
    ('a planted raw call', {'database/a.cpp': 'void a() { int fd = open("/etc/x", 0); }\n'},
     'database/a.cpp:1: open()'),
    ('a global-scope call', {'driver/b.cpp': 'void b() {\n  ::rename("a", "b");\n}\n'}, 'driver/b.cpp:2: rename()'),
    ('an *at call with a path from anywhere', {'os/c.cpp': 'void c() { unlinkat(AT_FDCWD, "/x", 0); }\n'},
     'os/c.cpp:1: unlinkat()'),
    ('a stream opened by path', {'scanprobe/d.cpp': 'void d() { fopen("x", "r"); }\n'}, 'scanprobe/d.cpp:1: fopen()'),
    ('a walk by path', {'os/e.h': 'inline void e() { nftw("/", nullptr, 1, 0); }\n'}, 'os/e.h:1: nftw()'),
    ('a path function of the layer', {'device/f.cpp': 'void f() { OsFileWriteReplace("x", "", 0); }\n'},
     'device/f.cpp:1: OsFileWriteReplace'),
    ('a path method of the file object', {'device/g.cpp': 'void g() { COsFile::Delete("x", 2, 0, false); }\n'},
     'device/g.cpp:1: COsFile::Delete'),
    ('a source that moved onto the seam still listed', {'device/old.cpp': 'void g() {}\n'},
     'device/old.cpp: reaches files only through the seam now'),
    ('a listed source that is gone', {'scripts/file_calls.txt': LIST + '[not yet]\ndevice/gone.cpp\n'},
     'device/gone.cpp is listed but does not exist'),
    ('a permitted place without its reason', {'scripts/file_calls.txt': '[permitted]\nos/x.cpp\n'},
     'needs its reason'),
]

# A call right after an operator or a bracket: each is found (one after "&&" was taken for a declaration of a
# reference, one after ":" for a qualified name).
CASES += [(f'a call right after {after}', {'device/ops.cpp': f'int h(int a) {{\n  return {expr};\n}}\n'},
           f'device/ops.cpp:{expr.count(chr(10)) + 2}: stat()')
          for after, expr in [('&&', 'a && stat("x", 0)'), ('&& without a space', 'a&&stat("x", 0)'),
                              ('&& at the end of a line', 'a &&\n  stat("x", 0)'), ('||', 'a || stat("x", 0)'),
                              ('!', '!stat("x", 0)'), ('(', '(stat("x", 0))'), ('?', 'a ?stat("x", 0) : 0'),
                              (':', 'a ? 0 :stat("x", 0)'), (',', 'f(a,stat("x", 0))')]]
CASES += [('a watch by path', {'os/w.cpp': 'void w(int i) { inotify_add_watch(i, "/x", 2); }\n'},
           'os/w.cpp:1: inotify_add_watch()'),
          ('a mark by path', {'os/m.cpp': 'void m(int i) { fanotify_mark(i, 1, 2, -100, "/x"); }\n'},
           'os/m.cpp:1: fanotify_mark()'),
          ('a handle by path', {'os/n.cpp': 'void n() { name_to_handle_at(-100, "/x", 0, 0, 0); }\n'},
           'os/n.cpp:1: name_to_handle_at()')]


class CheckFileCallsTest(TreeCheckCases, unittest.TestCase):
    CHECK, BASE, CASES, PREFIX = CHECK, BASE, CASES, 'qvmfilecalls.'


if __name__ == '__main__':
    unittest.main()
