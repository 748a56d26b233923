#!/usr/bin/env python3
"""Tests of the installation step (scripts/install.sh): run as root into a temporary root, it lays out the shared
folders owned by root, sticky where users make names; what another user made first at those names is taken over or
removed, never followed; a run without root is refused."""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

from treecheck import TOP

INSTALL = os.path.join(TOP, 'scripts', 'install.sh')
OTHER = 65534

# Every folder of the layout for one model of one brand, and its mode.
LAYOUT = {
    'var': 0o755,
    'var/zunar': 0o1777,
    'var/zunar/common': 0o1777,
    'var/zunar/common/zpscannerservice': 0o1777,
    'var/zunar/common/zpscannerservice/lists': 0o755,
    'var/zunar/common/zpscannerservice/filters': 0o1777,
    'var/zunar/scanprobe': 0o1777,
    'var/zunar/simduplex1': 0o1777,
    'var/zunar/simduplex1/common': 0o1777,
    'var/zunar/simduplex1/data': 0o1777,
    'var/zunar/simduplex1/userfiles': 0o1777,
    'var/zunar/simduplex1/driver': 0o1777,
}


def as_other_user(args):
    return ['setpriv', '--reuid=%d' % OTHER, '--regid=%d' % OTHER, '--clear-groups'] + args


@unittest.skipUnless(os.geteuid() == 0, 'the installation step runs as root (and the cases plant as uid 65534)')
class InstallStep(unittest.TestCase):

    def setUp(self):
        self.top = tempfile.mkdtemp(prefix='qvm_install_')
        self.root = os.path.join(self.top, 'root')
        self.outside = os.path.join(self.top, 'outside')
        os.makedirs(os.path.join(self.root, 'opt/zunar/simduplex1/lib'))
        os.mkdir(self.outside, 0o700)
        os.chmod(self.outside, 0o700)
        # The other user may reach the root to plant there.
        os.chmod(self.top, 0o755)
        os.chmod(self.root, 0o755)

    def tearDown(self):
        shutil.rmtree(self.top)

    def install(self, prefix=()):
        return subprocess.run(list(prefix) + ['bash', INSTALL, self.root], capture_output=True, text=True)

    def folders(self):
        """Every folder below var, with its owner and mode (links and files as such)."""
        found = {}
        for parent, dirs, files in os.walk(os.path.join(self.root, 'var'), followlinks=False):
            for name in [None] + dirs + files:
                path = parent if name is None else os.path.join(parent, name)
                st = os.lstat(path)
                kind = 'folder' if stat.S_ISDIR(st.st_mode) else 'other'
                found[os.path.relpath(path, self.root)] = (kind, st.st_uid, stat.S_IMODE(st.st_mode))
        return found

    def expect_layout(self, result, extra=None):
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        expected = {path: ('folder', 0, mode) for path, mode in LAYOUT.items()}
        expected.update(extra or {})
        self.assertEqual(self.folders(), expected)

    def test_a_fresh_root_gets_the_layout_owned_by_root(self):
        self.expect_layout(self.install())
        # Run again over its own layout: nothing changes.
        self.expect_layout(self.install())

    def test_what_another_user_made_first_is_taken_over_or_removed_never_followed(self):
        # The other user made var/zunar, the model's folder and a link at its
        # driver folder to a folder of root's, and a file at common.
        os.mkdir(os.path.join(self.root, 'var'), 0o777)
        os.chmod(os.path.join(self.root, 'var'), 0o777)
        planted = ('mkdir -m 0777 "$0/var/zunar" "$0/var/zunar/simduplex1" && '
                   'ln -s "$1" "$0/var/zunar/simduplex1/driver" && touch "$0/var/zunar/common" && '
                   'mkdir -m 0700 "$0/var/zunar/simduplex1/kept"')
        done = subprocess.run(as_other_user(['sh', '-c', planted, self.root, self.outside]), capture_output=True,
                              text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.expect_layout(self.install(), {'var/zunar/simduplex1/kept': ('folder', OTHER, 0o700)})
        st = os.lstat(self.outside)
        self.assertEqual((st.st_uid, stat.S_IMODE(st.st_mode)), (0, 0o700), 'the link was followed')

    def test_the_lists_folder_an_earlier_layout_left_open_is_closed_and_cleared_of_others(self):
        # The lists folder as an earlier layout made it (root's, 01777): the
        # other user put a link to a root-only file, a file and a folder of
        # his there; root's own list stays, his entries go (a link of his in
        # a folder only root writes would count as root's).
        lists = os.path.join(self.root, 'var/zunar/common/zpscannerservice/lists')
        self.expect_layout(self.install())
        os.chmod(lists, 0o1777)
        with open(os.path.join(lists, 'usb.list'), 'w', encoding='utf-8') as f:
            f.write('<devicelist></devicelist>')
        os.chmod(os.path.join(lists, 'usb.list'), 0o644)
        secret = os.path.join(self.outside, 'secret')
        with open(secret, 'w', encoding='utf-8') as f:
            f.write('root only')
        planted = 'ln -s "$1" "$0/nic.list" && touch "$0/online" && mkdir "$0/his" && touch "$0/his/x"'
        done = subprocess.run(as_other_user(['sh', '-c', planted, lists, secret]), capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.expect_layout(self.install(), {'var/zunar/common/zpscannerservice/lists/usb.list': ('other', 0, 0o644)})
        with open(secret, encoding='utf-8') as f:
            self.assertEqual(f.read(), 'root only')

    def test_the_installations_files_are_left_as_they_are(self):
        os.makedirs(os.path.join(self.root, 'var/zunar/simduplex1/driver'))
        const = os.path.join(self.root, 'var/zunar/simduplex1/driver/const.ini')
        with open(const, 'w', encoding='utf-8') as f:
            f.write('[main]\n')
        os.chmod(const, 0o600)
        self.expect_layout(self.install(), {'var/zunar/simduplex1/driver/const.ini': ('other', 0, 0o600)})

    def test_without_root_nothing_is_made(self):
        # A clone below a folder only its owner may enter (a private
        # temporary folder) keeps the other user from the script itself.
        if subprocess.run(as_other_user(['test', '-r', INSTALL])).returncode != 0:
            self.skipTest('uid %d cannot read %s' % (OTHER, INSTALL))
        result = self.install(as_other_user([]))
        self.assertNotEqual(result.returncode, 0)
        self.assertIn('run as root', result.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.root, 'var')))


if __name__ == '__main__':
    unittest.main()
