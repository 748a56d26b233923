#!/usr/bin/env python3
"""Tests of the install rules (cmake/QvmInstall.cmake) on the built tree that QVM_BUILD_DIR names (ctest gives it):
staged with DESTDIR, a plain install lays out the product (driver.so, scanprobe and the profiles in the model's
folder, the installation step below the prefix) and no stand-in; the component "standins" holds the stand-ins
alone; no folder of the layout is writable by others, whatever the installer's umask; the installed libraries'
debug information names neither the source folder nor the build folder."""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

from treecheck import TOP

BUILD = os.environ.get('QVM_BUILD_DIR', '')
LIB = 'opt/zunar/simduplex1/lib'
PROFILES = sorted(name for name in os.listdir(os.path.join(TOP, 'peers/simscanner/profiles'))
                  if name.endswith('.profile'))
# Each file with its mode: programs 0755, libraries and data 0644.
PRODUCT = {LIB + '/driver.so': 0o644, LIB + '/scanprobe': 0o755, 'usr/libexec/scandriver/install.sh': 0o755,
           **{LIB + '/profiles/' + name: 0o644 for name in PROFILES}}
STANDINS = {LIB + '/' + name: 0o644 for name in ('device.so', 'tapir.so', 'deviceevent.so', 'openusb/libopenusb.so',
                                                 'pdfras/libpdfras_writer.so', 'pdfras/libpdfras_reader.so')}
STANDINS.update({LIB + '/' + name: 0o755 for name in ('rimexe', 'guidepost', 'scanpanel')})
STANDINS['opt/zunar/zpscannerservice/zpscannerservice'] = 0o755


@unittest.skipUnless(BUILD, 'QVM_BUILD_DIR names no built tree (ctest gives it)')
class InstallRules(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.stage = tempfile.mkdtemp(prefix='qvm_install_rules_')

    def tearDown(self):
        shutil.rmtree(self.stage)

    def install(self, *args, umask=0o022):
        """cmake --install of the tree into the stage, with the prefix /usr."""
        result = subprocess.run(['cmake', '--install', BUILD, '--prefix', '/usr'] + list(args), capture_output=True,
                                text=True, env={**os.environ, 'DESTDIR': self.stage},
                                preexec_fn=lambda: os.umask(umask))
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def staged(self):
        """Every file of the stage with its mode, and every folder's mode."""
        files, folders = {}, {}
        for parent, dirs, names in os.walk(self.stage):
            for name in dirs:
                path = os.path.join(parent, name)
                folders[os.path.relpath(path, self.stage)] = stat.S_IMODE(os.lstat(path).st_mode)
            for name in names:
                path = os.path.join(parent, name)
                files[os.path.relpath(path, self.stage)] = stat.S_IMODE(os.lstat(path).st_mode)
        return files, folders

    def test_a_plain_install_is_the_product_without_the_standins(self):
        for args in ((), ('--component', 'driver')):
            with self.subTest(args=args):
                self.install(*args)
                self.assertEqual(self.staged()[0], PRODUCT)
                shutil.rmtree(self.stage)
                os.mkdir(self.stage)

    def test_the_standins_component_holds_the_standins_alone(self):
        self.install('--component', 'standins')
        self.assertEqual(self.staged()[0], STANDINS)

    def test_no_folder_is_writable_by_others_whatever_the_umask(self):
        self.install(umask=0)
        self.install('--component', 'standins', umask=0)
        folders = self.staged()[1]
        self.assertIn(LIB + '/openusb', folders)
        self.assertEqual({path: mode for path, mode in folders.items() if mode != 0o755}, {})

    def test_the_installed_files_are_the_built_and_the_source_ones(self):
        self.install()
        with open(os.path.join(TOP, 'scripts/install.sh'), 'rb') as f:
            step = f.read()
        with open(os.path.join(self.stage, 'usr/libexec/scandriver/install.sh'), 'rb') as f:
            self.assertEqual(f.read(), step)
        # driver.so keeps the resources written into it after its link.
        sections = subprocess.run(['readelf', '-S', '-W', os.path.join(self.stage, LIB, 'driver.so')],
                                  capture_output=True, text=True, check=True).stdout
        self.assertIn('.qvmqvmqvm', sections)

    def test_the_debug_information_names_no_folder_of_the_build(self):
        self.install()
        folders = (os.path.realpath(TOP), os.path.realpath(BUILD))
        for name in ('driver.so', 'scanprobe'):
            with self.subTest(name):
                dump = subprocess.run(['readelf', '-W', '--string-dump=.debug_str', '--string-dump=.debug_line_str',
                                       os.path.join(self.stage, LIB, name)], capture_output=True, text=True).stdout
                if '.cpp' not in dump:
                    self.skipTest('%s has no debug information (a build type without -g)' % name)
                for folder in folders:
                    self.assertNotIn(folder, dump)


if __name__ == '__main__':
    unittest.main()
