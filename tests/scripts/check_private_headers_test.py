#!/usr/bin/env python3
"""Tests of the private-header check: the tree itself passes, and a small tree with one leak of each kind fails,
naming the file that leaks."""
import os
import unittest

from treecheck import TOP, TreeCheckCases

CHECK = os.path.join(TOP, 'scripts', 'check_private_headers.py')

# A folder library "lib" with a private header of lib/a, a program's and a folder's grant, and tests.
BASE = {
    'lib/CMakeLists.txt': 'qvm_folder_library(lib ${CMAKE_CURRENT_SOURCE_DIR})\n',
    'lib/a/private/x_impl.h': '#pragma once\n',
    'lib/a/x.h': '#pragma once\n',
    'lib/a/x.cpp': '#include "x.h"\n#include "x_impl.h"\n',
    'lib/a/sub/y.cpp': '#include "x_impl.h"\n',
    'lib/b/z.cpp': '#include "x.h"\n',
    'tests/lib/a/x_test.cpp': '#include "x_impl.h"\n',
    'tests/fuzz/x_fuzz.cpp': '#include "x_impl.h"\n',
    'cmake/private_grants.txt': '# program folder\ntests/fuzz/x_fuzz.cpp lib/a\nlib/c lib/a\n',
    'peers/p/p_state.h': '#pragma once\n',
    'peers/p/p.cpp': '#include "p_state.h"\n',
}

# Each case adds files to BASE; None expects a pass, otherwise the text the report must hold.
CASES = [
    ('own folder, subfolder, own test and grant', {}, None),
    ('a granted folder, its subfolder and its test',
     {'lib/c/u.cpp': '#include "x_impl.h"\n', 'lib/c/d/u.h': '#include "x_impl.h"\n',
      'tests/lib/c/d/u_test.cpp': '#include "x_impl.h"\n'}, None),
    ('a folder whose name only begins as a granted one', {'lib/cc/u.cpp': '#include "x_impl.h"\n'}, 'lib/cc/u.cpp'),
    ('another folder of the library', {'lib/b/w.cpp': '#include "x_impl.h"\n'}, 'lib/b/w.cpp: includes lib/a/private/x_impl.h'),
    ('a header of another folder', {'lib/b/w.h': '#include <x_impl.h>\n'}, 'lib/b/w.h: includes'),
    ('a test of another folder', {'tests/lib/b/w_test.cpp': '#include "x_impl.h"\n'}, 'tests/lib/b/w_test.cpp'),
    ('a test support header', {'tests/support/w.h': '#include "x_impl.h"\n'}, 'tests/support/w.h'),
    ('a path around the include path', {'lib/b/w.cpp': '#include "../a/private/x_impl.h"\n'}, 'lib/b/w.cpp'),
    ('a program without a grant', {'bench/w_bench.cpp': '#include "x_impl.h"\n'}, 'bench/w_bench.cpp'),
    ('a state header outside a peer folder', {'peers/q/q.cpp': '#include "p_state.h"\n'}, 'peers/q/q.cpp'),
    ('a private header on the include path', {'lib/b/v_state.h': '#pragma once\n'}, 'lib/b/v_state.h: private header on'),
]


class CheckPrivateHeadersTest(TreeCheckCases, unittest.TestCase):
    CHECK, BASE, CASES, PREFIX = CHECK, BASE, CASES, 'qvmprivate.'


if __name__ == '__main__':
    unittest.main()
