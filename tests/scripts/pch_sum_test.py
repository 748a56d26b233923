#!/usr/bin/env python3
"""Tests of the precompiled header's sum: the same compile in two clones gives the same sum, a change to a header
it read gives another, a compile of anything else writes none, and a failed compile leaves none behind."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
PCH_SUM = os.path.join(TOP, 'scripts', 'pch_sum.py')

# A stand-in compiler: writes the output file, which holds the clone's path as a real header does, and a dependency
# file naming the header by its absolute path (exit status 1 when the header is missing).
COMPILER = '''#!/usr/bin/env python3
import os, sys
args = sys.argv[1:]
out, dep, header = args[args.index('-o') + 1], args[args.index('-MF') + 1], args[-1]
if not os.path.exists(header):
    sys.exit(1)
with open(out, 'w') as f:
    f.write('built from ' + os.path.abspath(header) + '\\n')
with open(dep, 'w') as f:
    f.write(out + ': \\\\\\n  ' + os.path.abspath(header).replace(' ', '\\\\ ') + '\\n')
'''


class PchSumTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.tmp)
        self.compiler = os.path.join(self.tmp, 'cc')
        with open(self.compiler, 'w') as f:
            f.write(COMPILER)
        os.chmod(self.compiler, 0o755)

    def clone(self, name, header_text='#pragma once\n'):
        """A clone with a header and a build folder inside it."""
        top = os.path.join(self.tmp, name)
        os.makedirs(os.path.join(top, 'build'))
        with open(os.path.join(top, 'a header.h'), 'w') as f:
            f.write(header_text)
        return top

    def compile(self, top, output='pch.hxx.pch'):
        """Runs the stand-in compile through pch_sum.py in the clone's build folder; the sum's text or None."""
        header = os.path.join(top, 'a header.h')
        status = subprocess.call([sys.executable, PCH_SUM, top, self.compiler, '-I' + top, '-MD', '-MF', 'x.d',
                                  '-o', output, header], cwd=os.path.join(top, 'build'))
        self.status = status
        path = os.path.join(top, 'build', output + '.sum')
        if not os.path.exists(path):
            return None
        with open(path) as f:
            return f.read()

    def test_two_clones_give_one_sum(self):
        first, second = self.compile(self.clone('one')), self.compile(self.clone('two'))
        self.assertEqual(self.status, 0)
        self.assertRegex(first, r'^[0-9a-f]{64}\n$')
        self.assertEqual(first, second)

    def test_a_changed_header_changes_the_sum(self):
        self.assertNotEqual(self.compile(self.clone('one')), self.compile(self.clone('two', '#pragma once\nint i;\n')))

    def test_a_gch_gets_a_sum_too(self):
        self.assertIsNotNone(self.compile(self.clone('one'), 'pch.hxx.gch'))

    def test_no_sum_beside_an_object(self):
        self.assertIsNone(self.compile(self.clone('one'), 'x.o'))
        self.assertEqual(self.status, 0)

    def test_a_failed_compile_leaves_no_sum(self):
        top = self.clone('one')
        self.assertIsNotNone(self.compile(top))
        os.remove(os.path.join(top, 'a header.h'))
        self.assertIsNone(self.compile(top))
        self.assertEqual(self.status, 1)


if __name__ == '__main__':
    unittest.main()
