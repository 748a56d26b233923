#!/usr/bin/env python3
"""Tests of the check that a CI run leaves nothing new in the machine's own folders (scripts/machine_places.sh), run
on a temporary folder standing in for / and for the home: a name planted after the snapshot where the product writes
fails the compare and is named; names there before, names gone since and names the product never writes pass."""
import os
import shutil
import subprocess
import tempfile
import unittest

from treecheck import TOP

CHECK = os.path.join(TOP, 'scripts', 'machine_places.sh')

# What the stand-in machine holds before the snapshot.
BEFORE = ['var/log/', 'var/zunar/common/', 'opt/zunar/simduplex1/lib/', 'etc/sane.d/', 'home/.config/',
          'home/.zunar/', 'home/notes.txt']


class MachinePlaces(unittest.TestCase):

    def setUp(self):
        self.top = tempfile.mkdtemp(prefix='qvm_places_')
        for rel in BEFORE:
            self.plant(rel)
        self.snapshot = os.path.join(self.top, 'snapshot')

    def tearDown(self):
        shutil.rmtree(self.top)

    def plant(self, rel):
        path = os.path.join(self.top, 'machine', rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if not rel.endswith('/'):
            with open(path, 'w', encoding='utf-8') as f:
                f.write('x')

    def check(self, mode):
        env = dict(os.environ, QVM_PLACES_ROOT=os.path.join(self.top, 'machine'),
                   HOME=os.path.join(self.top, 'machine', 'home'))
        return subprocess.run(['bash', CHECK, mode, self.snapshot], capture_output=True, text=True, env=env)

    def test_a_name_planted_where_the_product_writes_fails_the_compare(self):
        cases = [
            ('a new folder below /var', 'var/zunar2/', 'var/zunar2'),
            ('a new name below the shared root there before', 'var/zunar/common/sync.0/', 'var/zunar/common/sync.0'),
            ('a new brand folder below /opt', 'opt/acme/', 'opt/acme'),
            ('a file below an installed model', 'opt/zunar/simduplex1/lib/x.log', 'opt/zunar/simduplex1/lib/x.log'),
            ('a scanner configuration', 'etc/sane.d/qvm_x.conf', 'etc/sane.d/qvm_x.conf'),
            ('a new folder in the home', 'home/.scannerlogs/var/', 'home/.scannerlogs'),
            ('a settings folder below ~/.config', 'home/.config/procps/', 'home/.config/procps'),
            ('a file below the hidden brand folder', 'home/.zunar/a/b.ini', 'home/.zunar/a'),
        ]
        self.assertEqual(self.check('snapshot').returncode, 0)
        for _, rel, _ in cases:
            self.plant(rel)
        result = self.check('compare')
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        for what, _, named in cases:
            self.assertIn('  ' + os.path.join(self.top, 'machine', named) + '\n', result.stdout, what)

    def test_names_there_before_gone_since_or_outside_the_products_places_pass(self):
        self.plant('home/.cache/ccache/a/b')
        self.assertEqual(self.check('snapshot').returncode, 0)
        os.remove(os.path.join(self.top, 'machine', 'home', 'notes.txt'))
        # Below the system's own folders of /var, and below a folder of the home that is not the product's.
        self.plant('var/log/apt/history.log')
        self.plant('home/.cache/ccache/c/d')
        result = self.check('compare')
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, '')

    def test_a_compare_without_a_snapshot_is_refused(self):
        result = self.check('compare')
        self.assertEqual(result.returncode, 2)


if __name__ == '__main__':
    unittest.main()
