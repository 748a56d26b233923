#!/usr/bin/env python3
"""Tests of the documents' path check: every path the README and docs/ name in backticks exists in this tree, and in
a small tree each kind of dead name fails, naming the document, line and path."""
import os
import unittest

from treecheck import TOP, TreeCheckCases

CHECK = os.path.join(TOP, 'scripts', 'check_doc_paths.py')

# A tree with a few sources; the README names what exists.
BASE = {
    'os/runtime/os_taskcommand.h': '',
    'os/runtime/os_taskcommand.cpp': '',
    'tests/fuzz/corpus/os_cosjson/seed': '',
    'scripts/run.sh': '',
    '.ci/run': '',
    'docs/ci.md': 'Runs `.ci/run` (in `.ci/`), `./scripts/run.sh`; sources end in `.cpp`.\n',
    'README.md': ('The task command (`os/runtime/os_taskcommand.{h,cpp}`, `os_taskcommand`, `os_taskcommand.h`),\n'
                  'a corpus in `tests/fuzz/corpus/<name>/`, sources `os/runtime/os_*.cpp`,\n'
                  'the tree `build/release` and the installation `lib/pdfras`, `/proc` and `~/.cache`.\n'
                  '```\nbash scripts/run.sh --verbose\n```\n'),
}

# Each case adds or replaces files of BASE; None expects a pass, otherwise the text the report must hold.
CASES = [
    ('names that exist, placeholders, wildcards, build outputs and installation paths', {}, None),
    ('a path that is gone', {'docs/x.md': 'See `os/runtime/os_cosfile_lock.cpp`.\n'},
     'docs/x.md:1: os/runtime/os_cosfile_lock.cpp does not exist'),
    ('a bare file name that no file has', {'docs/x.md': 'one\nSee `os_cosfile_lock.cpp`.\n'},
     'docs/x.md:2: os_cosfile_lock.cpp'),
    ('a bare stem that no file has', {'docs/x.md': 'The key table `drv_cfgkeys`.\n'}, 'docs/x.md:1: drv_cfgkeys'),
    ('one of two braced names missing', {'docs/x.md': '`os/runtime/os_taskcommand.{h,c}`\n'},
     'os/runtime/os_taskcommand.{h,c}'),
    ('a wildcard matching nothing', {'docs/x.md': '`os/runtime/pg_*.cpp`\n'}, 'os/runtime/pg_*.cpp'),
    ('a placeholder below a missing folder', {'docs/x.md': '`tests/fuzz/seeds/<name>/`\n'}, 'tests/fuzz/seeds/<name>/'),
    ('a dotted path that is gone', {'docs/x.md': 'CI runs `.ci/nothere`.\n'}, 'docs/x.md:1: .ci/nothere does not exist'),
    ('a path in a fenced block', {'docs/x.md': '```\nbash scripts/runall.sh\n```\n'}, 'docs/x.md:2: scripts/runall.sh'),
]


class CheckDocPathsTest(TreeCheckCases, unittest.TestCase):
    CHECK, BASE, CASES, PREFIX = CHECK, BASE, CASES, 'qvmdocpaths.'


if __name__ == '__main__':
    unittest.main()
