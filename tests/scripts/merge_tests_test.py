#!/usr/bin/env python3
"""Tests of the merged test sources (scripts/merge_tests.py), judged by the compiler: sources that share file-local
names, class names and macros compile as one and list the program's sources, a header beside a source is found from the build folder, a header
meant to be included inside code stays where it is, and an unchanged file is not written again."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
MERGE = os.path.join(TOP, 'scripts', 'merge_tests.py')

# Two sources as tests are written: each with its own helper of the same name, a class of the same name with
# another layout, a macro of the same name, and a header beside it.
FIRST = '''// first
#include <string>

#include "beside.h"

#define LIMIT 1
namespace {
int Helper() { return LIMIT + Beside(); }
}  // namespace
struct Fixture { int a; };
int First() { return Helper() + Fixture{1}.a; }
'''
SECOND = '''/* second,
   over two lines */
#include <vector>
#include "beside.h"
#define LIMIT 2
static int Helper() { return LIMIT; }
struct Fixture { std::vector<int> v; int b; };
int Second() {
  int iSum = 0;
#define ITEM(n) iSum += n;
#include "items.def"
#undef ITEM
  return Helper() + iSum + Fixture{{}, 2}.b;
}
'''
BESIDE = '#pragma once\ninline int Beside() { return 3; }\n'
ITEMS = 'ITEM(4)\nITEM(5)\n'


class MergeTestsTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)
        self.src = os.path.join(self.tmp, 'tests', 'folder')
        os.makedirs(self.src)
        for name, text in (('first_test.cpp', FIRST), ('second_test.cpp', SECOND), ('beside.h', BESIDE),
                           ('items.def', ITEMS)):
            with open(os.path.join(self.src, name), 'w') as f:
                f.write(text)
        self.out = os.path.join(self.tmp, 'build', 'tests', 'merged', 'folder_tests_0.cpp')
        self.manifest = os.path.join(self.tmp, 'manifest.txt')
        sources = ';'.join(os.path.join(self.src, n) for n in ('first_test.cpp', 'second_test.cpp'))
        with open(self.manifest, 'w') as f:
            f.write(self.out + '\t' + sources + '\tfolder/first_test.cpp;folder/second_test.cpp\n')

    def merge(self):
        subprocess.run([sys.executable, MERGE, self.manifest], check=True)

    def test_sources_with_the_same_names_compile_as_one(self):
        self.merge()
        with open(self.out) as f:
            text = f.read()
        # the header beside the sources is named from the build folder, once
        self.assertEqual(text.count('#include "../../../tests/folder/beside.h"'), 1)
        # the list included inside a function stays there
        self.assertNotIn('items.def', text.split('namespace')[0])
        main = os.path.join(self.tmp, 'main.cpp')
        with open(main, 'w') as f:
            f.write('#include "%s"\n#include <cstring>\nint main() {\n'
                    '  if (strcmp(qvm_merged_sources[1], "folder/second_test.cpp") || qvm_merged_sources[2]) return 1;\n'
                    '  return qvm_merged_1::First() + qvm_merged_2::Second() == 18 ? 0 : 1;\n}\n' % self.out)
        exe = os.path.join(self.tmp, 'merged')
        subprocess.run(['g++', '-std=c++17', '-Wall', '-Wextra', '-Werror', '-o', exe, main], check=True)
        subprocess.run([exe], check=True)

    def test_an_unchanged_file_is_not_written_again(self):
        self.merge()
        os.utime(self.out, (1, 1))
        self.merge()
        self.assertEqual(os.stat(self.out).st_mtime, 1)
        # a change of a source's own text alone leaves the file as it is (it is included, not copied)
        second = os.path.join(self.src, 'second_test.cpp')
        with open(second, 'a') as f:
            f.write('int Third() { return 3; }\n')
        self.merge()
        self.assertEqual(os.stat(self.out).st_mtime, 1)
        # a header more at its top is a new text
        with open(second) as f:
            text = f.read()
        with open(second, 'w') as f:
            f.write('#include <map>\n' + text)
        self.merge()
        self.assertNotEqual(os.stat(self.out).st_mtime, 1)


if __name__ == '__main__':
    unittest.main()
