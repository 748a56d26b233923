#!/usr/bin/env python3
"""Tests of the generator of the settings vocabulary: it takes the shipped tables, refuses a table that would give
the compiler or the readers a broken source (one bad row each), and rewrites nothing when nothing changed."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..', '..'))
CATALOGUE = os.path.join(TOP, 'database', 'catalogue')
GENERATOR = os.path.join(CATALOGUE, 'gen_db_sources.py')
LOCALE = os.path.join(TOP, 'os', 'runtime', 'os_coslocale.h')


def read(path):
    with open(path, encoding='utf-8') as f:
        return f.read()


def write(path, text):
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def replace_column(table, name, column, value):
    lines = table.split('\n')
    for k, line in enumerate(lines):
        cols = line.split('\t')
        if cols[0] == name:
            cols[column] = value
            lines[k] = '\t'.join(cols)
            return '\n'.join(lines)
    raise AssertionError('no row ' + name)


class GeneratorTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='qvmgen.')
        self.settings = read(os.path.join(CATALOGUE, 'db_settings.tsv'))
        self.labels = read(os.path.join(CATALOGUE, 'db_labels.tsv'))

    def tearDown(self):
        shutil.rmtree(self.dir)

    def run_generator(self, settings, labels):
        write(os.path.join(self.dir, 'settings.tsv'), settings)
        write(os.path.join(self.dir, 'labels.tsv'), labels)
        return subprocess.run([sys.executable, GENERATOR, '--settings', os.path.join(self.dir, 'settings.tsv'),
                               '--labels', os.path.join(self.dir, 'labels.tsv'), '--locale', LOCALE,
                               '--include-dir', os.path.join(self.dir, 'inc'),
                               '--dbc-dir', os.path.join(self.dir, 'dbc')],
                              capture_output=True, text=True)

    def test_shipped_tables_generate_and_a_second_run_rewrites_nothing(self):
        first = self.run_generator(self.settings, self.labels)
        self.assertEqual(first.returncode, 0, first.stderr)
        names = ['inc/db_def.h', 'inc/db_catalogue.h', 'inc/db_idbounds.h', 'inc/db_classes.h', 'inc/os_coslocale.h', 'dbc/lookup.dbc', 'dbc/labels.dbc',
                 'dbc/database.dbc']
        stamps = {n: os.stat(os.path.join(self.dir, n)).st_mtime_ns for n in names}
        self.assertEqual(read(os.path.join(self.dir, 'inc/os_coslocale.h')), read(LOCALE))
        second = self.run_generator(self.settings, self.labels)
        self.assertEqual(second.returncode, 0, second.stderr)
        for n in names:
            self.assertEqual(os.stat(os.path.join(self.dir, n)).st_mtime_ns, stamps[n], n)

    def test_refuses_a_table_with_one_bad_row(self):
        # (what, settings row name, column, new value); columns as in the table's head.
        cases = [
            ('a list longer than the compiler takes', 'LANGUAGE', 10, '*'),
            ('a default that is not a value', 'ADFUNIQUE', 9, '7'),
            ('a list item that is not a value', 'ADFUNIQUE', 10, '2,1,9'),
            ('an unknown TWAIN group', 'ADFUNIQUE', 6, 'NOSUCHGROUP'),
            ('an unknown access level', 'ADFUNIQUE', 8, 'WRITEONLY'),
            ('a range default outside the range', 'CONTRAST', 9, '51'),
            ('a string default longer than its size', 'STAMPTEXTCOLORHEX', 9, '0000000'),
            ('markup in a string default', 'DEVICEDLL', 9, 'dev<ice'),
            ('an id taken twice', 'ADFUNIQUE', 1, '5'),
            ('an id that leaves a gap', 'XRESOLUTION', 1, '320'),
            ('a retired id', 'XRESOLUTION', 1, '157'),
            ('a value name given twice', 'ADFUNIQUE', 13, '1=false 2=true 3=false'),
            ('a borrowed value name that does not exist', 'IMAGEADDRESSTEMPLATES_PREV', 13,
             '1=custom=DB_ID_NOSUCH_ENUM_CUSTOM'),
            ('colour-bin values on a machine setting', 'ADFUNIQUE', 11, '1'),
            ('a rules header stem that is no file stem', 'ADFUNIQUE', 14, '../adfunique'),
        ]
        for what, name, column, value in cases:
            with self.subTest(what):
                result = self.run_generator(replace_column(self.settings, name, column, value), self.labels)
                self.assertEqual(result.returncode, 1, what)
                self.assertIn('gen_db_sources:', result.stderr)
                self.assertFalse(os.path.exists(os.path.join(self.dir, 'dbc', 'lookup.dbc')), what)

    def test_classes_with_rules_come_from_their_headers_and_twins_share_one(self):
        settings = replace_column(self.settings, 'WINDOW', 14, 'windowbin')
        result = self.run_generator(settings, self.labels)
        self.assertEqual(result.returncode, 0, result.stderr)
        classes = read(os.path.join(self.dir, 'inc/db_classes.h'))
        self.assertEqual(classes.count('#include "db_id_windowbin.h"'), 1)
        self.assertIn('#include "db_id_cameraenable.h"', classes)
        self.assertNotIn('DB_TRIVIAL_CLASS(WINDOW,', classes)
        self.assertNotIn('DB_TRIVIAL_CLASS(CAMERAENABLE,', classes)
        self.assertIn('DB_TRIVIAL_CLASS(ACDLEARNMODE, ENUM)', classes)
        # The catalogue's creation table keeps one row per setting.
        catalogue = read(os.path.join(self.dir, 'inc/db_catalogue.h'))
        self.assertIn('DB_CATALOGUE_SETTING(CAMERAENABLE, 41, ENUM, WINDOW)', catalogue)
        rows = [l for l in catalogue.split('\n') if l.startswith('DB_CATALOGUE_SETTING(')]
        trivial = [l for l in classes.split('\n') if l.startswith('DB_TRIVIAL_CLASS(')]
        # Every setting whose rules column is empty, and no other, is trivial.
        table = [l.split('\t') for l in settings.split('\n') if l and not l.startswith('#')]
        self.assertEqual(len(rows), len(table))
        self.assertEqual(sorted(l[len('DB_TRIVIAL_CLASS('):l.index(',')] for l in trivial),
                         sorted(cols[0] for cols in table if cols[14] == '-'))
        self.assertLess(len(trivial), len(table))

    def test_a_new_row_at_the_next_id_moves_every_bound(self):
        table = [l.split('\t') for l in self.settings.split('\n') if l and not l.startswith('#')]
        top = max(int(cols[1]) for cols in table)
        row = ['NEWSETTING', str(top + 1), 'range', 'machine', 'newsetting', 'newsetting', 'INTERNAL', 'NONE',
               'READWRITE', '1', '0..9/1', '-', '-', '-', '-']
        result = self.run_generator(self.settings + '\t'.join(row) + '\n', self.labels)
        self.assertEqual(result.returncode, 0, result.stderr)
        bounds = read(os.path.join(self.dir, 'inc/db_idbounds.h'))
        self.assertIn('constexpr int DB_ID_MAX = %d;' % (top + 1), bounds)
        self.assertIn('constexpr int DB_SETTING_COUNT = %d;' % (len(table) + 1), bounds)
        self.assertIn('constexpr int DB_IDS = %d;' % (top + 3), bounds)
        self.assertIn(' %d,\n};' % (top + 1), bounds)
        self.assertIn('constexpr int DB_ID_GAPS[] = {157, 158};', bounds)
        self.assertIn('  DB_ID_LAST = %d,' % (top + 2), read(os.path.join(self.dir, 'inc/db_def.h')))

    def test_refuses_label_texts_the_compiler_would_change(self):
        for text in ('a <b>', 'mail@home', 'x & y'):
            with self.subTest(text):
                result = self.run_generator(self.settings, self.labels + 'extra_key\t%s\n' % text)
                self.assertEqual(result.returncode, 1, text)
        result = self.run_generator(self.settings, self.labels + 'mainform\tagain\n')
        self.assertEqual(result.returncode, 1, 'a key given twice')


if __name__ == '__main__':
    unittest.main()
