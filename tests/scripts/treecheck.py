"""What the tests of the tree checks share: the check passes on this tree, and on a small tree made from BASE plus
each case's files it passes (expected None) or fails naming the expected text."""
import os
import shutil
import subprocess
import sys
import tempfile

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))


class TreeCheckCases:
    """Mixed into a unittest.TestCase that sets CHECK (the script), BASE, CASES and PREFIX (of its temporary trees)."""

    def run_check(self, root):
        return subprocess.run([sys.executable, self.CHECK, root], capture_output=True, text=True)

    def test_tree(self):
        result = self.run_check(TOP)
        self.assertEqual(result.returncode, 0, result.stdout)

    def test_cases(self):
        for name, extra, expected in self.CASES:
            with self.subTest(name):
                root = tempfile.mkdtemp(prefix=self.PREFIX)
                try:
                    for rel, text in {**self.BASE, **extra}.items():
                        os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
                        with open(os.path.join(root, rel), 'w', encoding='utf-8') as f:
                            f.write(text)
                    result = self.run_check(root)
                    if expected is None:
                        self.assertEqual(result.returncode, 0, result.stdout)
                    else:
                        self.assertEqual(result.returncode, 1, result.stdout)
                        self.assertIn(expected, result.stdout)
                finally:
                    shutil.rmtree(root)
