#!/usr/bin/env python3
"""Writes the settings vocabulary and the database compiler's sources from the tables of this folder.

db_settings.tsv is the one list of the settings (names, ids, containers, scopes, lexicons, groups, values and the
built-in DATABASE records); db_labels.tsv holds the label texts that are not setting or value names. From them this
tool writes, into the build folder:
  <include>/db_def.h        the C++ header of the vocabulary, also the compiler's symbol table
  <include>/db_catalogue.h  an X-macro list of the settings (name, id, container, scope)
  <include>/db_idbounds.h   the bounds of the ids: the highest id, the count of settings, the size of a table
                            indexed by id, the ids in order and the gaps between them
  <include>/db_classes.h    the setting classes: the headers of database/rules/ that declare the classes with rules,
                            and an X-macro line for every class without rules of its own
  <include>/os_coslocale.h  a copy of the locale header, so one folder holds both headers the compiler reads
  <dbc>/lookup.dbc, labels.dbc, database.dbc   the compiler's sources
Every header line that names a value has the form `NAME = value,`, the only form the compiler's header reader takes.
A file is rewritten only when its text changes, so a rebuild does not recompile what includes it.
"""
import argparse
import os
import re
import sys

LANGUAGES = ('en_usa', 'ar_arb', 'ch_chn', 'ch_twn', 'cs_cze', 'de_deu', 'el_grc', 'es_esp', 'fr_fra', 'hu_hun',
             'it_ita', 'jp_jpn', 'ko_kor', 'nl_nld', 'pl_pol', 'pt_bra', 'ro_rom', 'ru_rus', 'tr_tur')

# Languages of the Default profile's display name (l_<code>), in the order of the profile header.
HEADER_LANGUAGES = ('en_usa', 'ar_arb', 'ch_chn', 'ch_twn', 'cs_cze', 'de_deu', 'el_grc', 'en_gbr', 'es_esp',
                    'fr_fra', 'hu_hun', 'it_ita', 'jp_jpn', 'ko_kor', 'nl_nld', 'pl_pol', 'pt_bra', 'pt_prt',
                    'ro_rom', 'ru_rus', 'tr_tur')

DEFAULT_HEADER = (('id', 'Default'), ('driverversion', '01000000'), ('family', 'simduplex'),
                  ('group', 'profileall'), ('readonly', 'false'), ('hidden', 'false'),
                  ('profileid', '20060526175022900'), ('graphicfilename', 'default.png'))

BINS = (('SEARCH', 0), ('MACHINE', 1), ('BITONAL_FRONT', 2), ('BITONAL_REAR', 3), ('COLOR_FRONT', 4),
        ('COLOR_REAR', 5))
ACCESS = (('UNDEFINED', 0), ('DISABLED', 1), ('HIDDEN', 2), ('READONLY', 3), ('READWRITE', 4),
          ('READWRITEDISABLED', 5), ('READWRITEHIDDEN', 6), ('READONLYHIDDEN', 7), ('ENABLED', 8))
DATATYPES = (('LONG', 1), ('STRING', 2))
CONTAINERS = (('PLAIN', 0), ('RANGE', 1), ('ENUM', 2), ('STRING', 3))
DEVICEDATA = (('NONE', 0x0), ('FWADF', 0x1), ('FWFLATBED', 0x2), ('FWADFFLATBED', 0x4), ('TAPIR', 0x8),
              ('FWADFFLATBEDTAPIR', 0x40))
GROUPS = (('ADF', 0x1), ('PRINTER', 0x2), ('IMAGEADDRESS', 0x4), ('MULTIFEED', 0x8), ('BATCH', 0x10),
          ('PATCH', 0x20), ('FUNCTIONKEY', 0x40), ('DUALSTACKING', 0x80), ('FEEDING', 0x100),
          ('IMAGEFORMAT', 0x200), ('GEOMETRY', 0x400), ('IMAGEADJUST', 0x800), ('DROPOUT', 0x1000),
          ('IMAGEKIND', 0x2000), ('BARCODE', 0x4000), ('DIAGNOSTIC', 0x20000), ('METER', 0x40000),
          ('INTERNAL', 0x1000000), ('DEVICESTATE', 0x2000000), ('STAMP', 0x40000000))

CONTAINER_KINDS = ('enum', 'range', 'string')
SCOPE_BINS = {'machine': ('MACHINE',), 'camera': ('BITONAL_FRONT', 'COLOR_FRONT'),
              'window': ('BITONAL_FRONT', 'COLOR_FRONT')}
# Ids of retired settings: never given again, so that a saved profile cannot mistake one setting for another.
# Every other id from 1 to the highest is a setting; a new setting takes the highest id + 1.
RETIRED_IDS = (157, 158)
MAX_LIST = 128  # values of one default list the compiler takes
NAME_RE = re.compile(r'^[A-Z][A-Z0-9_]*$')
WORD_RE = re.compile(r'^[a-z0-9_]+$')
RULES_RE = re.compile(r'^[a-z0-9]+$')
COLUMNS = 15


class DataError(Exception):
    pass


class Value:
    def __init__(self, number, lexicon, name, owned):
        self.number = number
        self.lexicon = lexicon   # None: exists in C++ only
        self.name = name         # whole DB_ID_..._ENUM_... name
        self.owned = owned       # False: the name is borrowed from another setting


class Setting:
    pass


def fail(where, text):
    raise DataError('%s: %s' % (where, text))


def opt(field):
    return '' if field == '-' else field


def parse_values(where, name, field):
    if field == '-':
        return None
    if field == '()':
        return []
    values = []
    for word in field.split(' '):
        parts = word.split('=')
        if len(parts) not in (2, 3) or not re.match(r'^-?\d+$', parts[0]):
            fail(where, 'bad value <%s>' % word)
        number = int(parts[0])
        lexicon = None if parts[1] == '-' else parts[1]
        if lexicon is not None and not WORD_RE.match(lexicon):
            fail(where, 'bad value lexicon <%s>' % word)
        suffix = parts[2] if len(parts) == 3 else (lexicon or '').upper()
        if not suffix:
            fail(where, 'value without a name <%s>' % word)
        if suffix.startswith('DB_ID_'):
            values.append(Value(number, lexicon, suffix, False))
        elif re.match(r'^[0-9A-Z_]+$', suffix):
            values.append(Value(number, lexicon, 'DB_ID_%s_ENUM_%s' % (name, suffix), True))
        else:
            fail(where, 'bad value name <%s>' % word)
    return values


def read_settings(path):
    settings = []
    with open(path, encoding='utf-8') as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            where = '%s:%d' % (path, lineno)
            cols = line.split('\t')
            if len(cols) != COLUMNS:
                fail(where, 'expected %d columns, found %d' % (COLUMNS, len(cols)))
            s = Setting()
            (s.name, ident, s.container, s.scope, lexicon, twain, s.group, s.device, s.access, s.default,
             s.limits, s.cf_default, s.cf_limits, values, rules) = cols
            s.rules = opt(rules)
            if s.rules and not RULES_RE.match(s.rules):
                fail(where, 'bad rules header stem <%s>' % rules)
            if not NAME_RE.match(s.name) or not ident.isdigit():
                fail(where, 'bad name or id')
            s.id = int(ident)
            s.lexicon, s.twain = opt(lexicon), opt(twain)
            for word in (s.lexicon, s.twain):
                if word and not WORD_RE.match(word):
                    fail(where, 'bad lexicon <%s>' % word)
            if s.container not in CONTAINER_KINDS or s.scope not in SCOPE_BINS:
                fail(where, 'bad container or scope')
            if s.group not in dict(GROUPS) or s.device not in dict(DEVICEDATA) or s.access not in dict(ACCESS):
                fail(where, 'unknown group, device data or access')
            s.values = parse_values(where, s.name, values)
            if s.values is not None and s.container != 'enum' and s.values != []:
                fail(where, 'values on a %s setting' % s.container)
            s.where = where
            settings.append(s)
    check_settings(settings)
    return settings


def check_settings(settings):
    ids = [s.id for s in settings]
    names = [s.name for s in settings]
    if len(set(ids)) != len(ids) or len(set(names)) != len(names):
        raise DataError('duplicate setting id or name')
    if min(ids) < 1:
        raise DataError('setting ids start at 1')
    expected = set(range(1, max(ids) + 1)) - set(RETIRED_IDS)
    if set(ids) != expected:
        raise DataError('setting ids must run from 1 to the highest without gaps but the retired ids %s: missing %s, '
                        'retired %s' % (list(RETIRED_IDS), sorted(expected - set(ids)), sorted(set(ids) - expected)))
    owned = {}
    for s in settings:
        for v in s.values or []:
            if v.owned:
                if v.name in owned:
                    fail(s.where, 'value name %s given twice' % v.name)
                owned[v.name] = v.number
    for s in settings:
        for v in s.values or []:
            if not v.owned and owned.get(v.name) != v.number:
                fail(s.where, 'borrowed value name %s unknown or of another value' % v.name)
        check_record(s)


def enum_list(s, default, limits):
    """The default value and the value list of one bin of an enumeration record."""
    known = [v.number for v in s.values or [] if v.lexicon is not None]
    if limits == '-':
        return None, []
    numbers = known if limits == '*' else [int(x) for x in limits.split(',')]
    if len(numbers) > MAX_LIST:
        fail(s.where, 'a value list holds at most %d values' % MAX_LIST)
    if default == '-':
        fail(s.where, 'enumeration without a default')
    default = int(default)
    for n in numbers + [default]:
        if n not in known:
            fail(s.where, 'value %d is not a value of the setting' % n)
    return default, numbers


def range_limits(s, default, limits):
    m = re.match(r'^(-?\d+)\.\.(-?\d+)/(\d+)$', limits)
    if not m or not re.match(r'^-?\d+$', default):
        fail(s.where, 'bad range <%s> <%s>' % (default, limits))
    low, high, step = (int(x) for x in m.groups())
    if not low <= int(default) <= high:
        fail(s.where, 'default outside the range')
    return int(default), low, high, step


def check_record(s):
    bins = [(s.default, s.limits)]
    if (s.cf_default, s.cf_limits) != ('-', '-'):
        if s.scope == 'machine':
            fail(s.where, 'colour-bin values on a machine setting')
        bins.append((s.cf_default, s.cf_limits))
    for default, limits in bins:
        if s.container == 'enum':
            enum_list(s, default, limits)
        elif s.container == 'range':
            range_limits(s, default, limits)
        else:
            if not limits.isdigit() or len(opt(default)) > min(int(limits), 1023):
                fail(s.where, 'bad string size or default longer than the size')
            check_text(s.where, opt(default), '<>&\t')


def check_text(where, text, refused='<>&@\t'):
    """Texts go into the sources as they stand: no markup characters, and in labels no '@', the compiler's escape."""
    if any(c in text for c in refused):
        fail(where, 'text holds one of %r: <%s>' % (refused, text))


def read_labels(path):
    items = []
    with open(path, encoding='utf-8') as f:
        for lineno, line in enumerate(f, 1):
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            where = '%s:%d' % (path, lineno)
            cols = line.split('\t')
            if len(cols) < 2 or not cols[0] or not cols[1]:
                fail(where, 'a label needs a key and an en_usa text')
            texts = dict.fromkeys(LANGUAGES, cols[1])
            for extra in cols[2:]:
                lang, _, text = extra.partition('=')
                if lang not in texts or not text:
                    fail(where, 'bad translation <%s>' % extra)
                texts[lang] = text
            for text in texts.values():
                check_text(where, text)
            items.append((cols[0], texts))
    return items


# ---- Output texts -------------------------------------------------------------------------------------------------

def header_enum(lines, typename, prefix, pairs, hexform=False):
    lines.append('enum %s : int {' % typename)
    for name, value in pairs:
        if hexform:
            lines.append('  %s%s = 0x%08x,' % (prefix, name, value))
        else:
            lines.append('  %s%s = %d,' % (prefix, name, value))
    lines.append('};')
    lines.append('')


def make_db_def(settings):
    lines = ['// db_def.h: the vocabulary of the settings database. Generated from database/catalogue/db_settings.tsv',
             '// by gen_db_sources.py; edit the table, not this file.',
             '//',
             '// The database compiler reads this header too: every line that names a value is "NAME = value,"',
             '// (decimal; the device-data masks as "= 0x" and eight digits).',
             '#pragma once',
             '']
    gaps = id_gaps(settings)
    lines.append('// Setting ids; %s not used. DB_ID_LAST is the end mark, one above the highest id.'
                 % (' and '.join(str(i) for i in gaps) + (' are' if len(gaps) > 1 else ' is') if gaps else 'every id'))
    header_enum(lines, 'EDBID', 'DB_ID_', [('UNDEFINED', 0)] + [(s.name, s.id) for s in
                                                                 sorted(settings, key=lambda s: s.id)]
                + [('LAST', id_last(settings))])
    lines.append('// Where a value lives: bin 0 is the template, 1 machine-wide, 2-5 the camera bins.')
    header_enum(lines, 'EDBBIN', 'DB_BIN_', BINS + (('LAST', 6),))
    header_enum(lines, 'EDBACCESS', 'DB_ACCESS_', ACCESS)
    header_enum(lines, 'EDBDATATYPE', 'DB_DATATYPE_', DATATYPES)
    header_enum(lines, 'EDBCONTAINERTYPE', 'DB_CONTAINERTYPE_', CONTAINERS)
    header_enum(lines, 'EDBDEVICEDATA', 'DB_DEVICEDATA_', DEVICEDATA, hexform=True)
    lines.append('// TWAIN groups: each setting carries exactly one of these bits.')
    header_enum(lines, 'EDBGROUP', 'DB_GROUP_', GROUPS)
    lines.append('// The values of the enumerated settings, one type per setting (EDBID_<NAME>).')
    for s in sorted(settings, key=lambda s: s.id):
        if not s.values:
            continue
        owned = [v for v in s.values if v.owned]
        if not owned:
            lines.append('typedef %s EDBID_%s;' % (borrowed_type(settings, s), s.name))
            lines.append('')
            continue
        lines.append('enum EDBID_%s : int {' % s.name)
        for v in sorted(owned, key=lambda v: v.number):
            lines.append('  %s = %d,' % (v.name, v.number))
        lines.append('};')
        lines.append('')
    return '\n'.join(lines)


def id_last(settings):
    """The end mark: one above the highest setting id."""
    return max(s.id for s in settings) + 1


def id_gaps(settings):
    ids = set(s.id for s in settings)
    return [i for i in range(1, id_last(settings)) if i not in ids]


def wrapped(items, indent='    ', width=116):
    """Comma-separated items in lines of at most width characters."""
    lines, line = [], indent
    for item in items:
        text = '%s,' % item
        if len(line) + len(text) + 1 > width and line.strip():
            lines.append(line.rstrip())
            line = indent
        line += text + ' '
    if line.strip():
        lines.append(line.rstrip())
    return lines


def make_idbounds(settings):
    ids = sorted(s.id for s in settings)
    gaps = id_gaps(settings)
    lines = ['// db_idbounds.h: the bounds of the setting ids. Generated from database/catalogue/db_settings.tsv by',
             '// gen_db_sources.py; every loop over the ids, table indexed by id and count of settings takes its',
             '// bound from here, so that a new row of the table reaches them all.',
             '#pragma once',
             '',
             '// The highest setting id; DB_ID_LAST (db_def.h), the end mark, is one above it.',
             'constexpr int DB_ID_MAX = %d;' % max(ids),
             '// The number of settings (ids 1 to DB_ID_MAX but the gaps).',
             'constexpr int DB_SETTING_COUNT = %d;' % len(ids),
             '// The size of a table indexed by id that holds both end marks (ids 0 to DB_ID_LAST).',
             'constexpr int DB_IDS = %d;' % (max(ids) + 2),
             '// The size of a table indexed by id that holds ids 0 to DB_ID_MAX.',
             'constexpr int DB_IDS_NOENDMARK = %d;' % (max(ids) + 1),
             '',
             '// Every setting id, ascending.',
             'constexpr int DB_SETTING_IDS[DB_SETTING_COUNT] = {']
    lines += wrapped(ids)
    lines += ['};',
              '// The ids below DB_ID_MAX that name no setting (retired settings), DB_ID_GAP_COUNT of them (a',
              '// 0 stands alone when there is none).',
              'constexpr int DB_ID_GAPS[] = {%s};' % ', '.join(str(i) for i in gaps or [0]),
              'constexpr int DB_ID_GAP_COUNT = %d;' % len(gaps),
              '']
    return '\n'.join(lines)


def borrowed_type(settings, s):
    first = s.values[0].name
    for other in settings:
        if any(v.owned and v.name == first for v in other.values or []):
            return 'EDBID_' + other.name
    raise DataError('%s: borrowed values without an owner' % s.where)


def make_catalogue(settings):
    lines = ['// db_catalogue.h: the settings of the catalogue as an X-macro list, in id order. Generated from',
             '// database/catalogue/db_settings.tsv by gen_db_sources.py.',
             '//',
             '// Define DB_CATALOGUE_SETTING(name, id, container, scope) before including; container is one of',
             '// ENUM, RANGE, STRING and scope one of MACHINE, CAMERA, WINDOW. The setting class is C##name.',
             '#ifndef DB_CATALOGUE_SETTING',
             '#error "define DB_CATALOGUE_SETTING(name, id, container, scope) before including db_catalogue.h"',
             '#endif',
             '']
    for s in sorted(settings, key=lambda s: s.id):
        lines.append('DB_CATALOGUE_SETTING(%s, %d, %s, %s)' % (s.name, s.id, s.container.upper(), s.scope.upper()))
    lines.append('')
    lines.append('#define DB_CATALOGUE_COUNT %d' % len(settings))
    return '\n'.join(lines) + '\n'


def make_classes(settings):
    lines = ['// db_classes.h: the setting classes, one per setting (C + its name). Generated from',
             '// database/catalogue/db_settings.tsv by gen_db_sources.py.',
             '//',
             '// A class with rules of its own is declared in its header of database/rules/ (the rules column);',
             '// settings that differ only in their id share one header. Every other class is listed as',
             '// DB_TRIVIAL_CLASS(name, container), which the includer defines (container: ENUM, RANGE, STRING).',
             '#ifndef DB_TRIVIAL_CLASS',
             '#error "define DB_TRIVIAL_CLASS(name, container) before including db_classes.h"',
             '#endif',
             '']
    stems = []
    for s in sorted(settings, key=lambda s: s.id):
        if s.rules and s.rules not in stems:
            stems.append(s.rules)
    lines += ['#include "db_id_%s.h"' % stem for stem in stems]
    lines.append('')
    for s in sorted(settings, key=lambda s: s.id):
        if not s.rules:
            lines.append('DB_TRIVIAL_CLASS(%s, %s)' % (s.name, s.container.upper()))
    return '\n'.join(lines) + '\n'


def make_lookup(settings):
    out = ['<lookup_dbc>']
    for s in settings:
        item = ['<item><db><id>DB_ID_%s</id></db><lx><id>%s</id></lx><tw><grp>DB_GROUP_%s</grp><lx>%s</lx></tw>'
                % (s.name, s.lexicon, s.group, s.twain)]
        if s.values is not None:
            item.append('<en>')
            for v in s.values:
                if v.lexicon is not None:
                    item.append('<db>%s</db><lx>%s</lx>' % (v.name, v.lexicon))
            item.append('</en>')
        item.append('</item>')
        out.append(''.join(item))
    out.append('</lookup_dbc>')
    return '\n'.join(out) + '\n'


def display_text(word):
    text = word.replace('_', ' ')
    return text[:1].upper() + text[1:]


def label_items(settings, fixed):
    """All label items in order: fixed keys, settings' lexicons, then the value keys; each key once."""
    items = []
    seen = set()

    def add(key, texts):
        if key not in seen:
            seen.add(key)
            items.append((key, texts))

    for key, texts in fixed:
        if key in seen:
            raise DataError('label key %s given twice in the label table' % key)
        add(key, texts)
    for s in settings:
        if s.lexicon:
            add(s.lexicon, dict.fromkeys(LANGUAGES, display_text(s.lexicon)))
    for s in settings:
        for v in s.values or []:
            if v.lexicon is not None:
                add('enum_%s_%s' % (s.lexicon, v.lexicon), dict.fromkeys(LANGUAGES, display_text(v.lexicon)))
    return items


def make_labels(settings, fixed):
    out = ['<labels>']
    for key, texts in label_items(settings, fixed):
        out.append('<item><label>%s</label>%s</item>'
                   % (key, ''.join('<%s>%s</%s>' % (lang, texts[lang], lang) for lang in LANGUAGES)))
    out.append('</labels>')
    return '\n'.join(out) + '\n'


def value_name(s, number):
    for v in s.values:
        if v.number == number and v.lexicon is not None:
            return v.name
    raise DataError('%s: no value %d' % (s.where, number))


def enum_bin(s, default, limits):
    number, numbers = enum_list(s, default, limits)
    if number is None:
        return ''
    text = '<default>%s</default>' % value_name(s, number)
    return text + ''.join('<defaultenum>%s</defaultenum>' % value_name(s, n) for n in numbers)


def range_bin(s, default, limits):
    value, low, high, step = range_limits(s, default, limits)
    return '<default>%d</default><min>%d</min><max>%d</max><step>%d</step>' % (value, low, high, step)


def string_bin(s, default, limits):
    text = opt(default)
    return '<maxstringsize>%s</maxstringsize>%s' % (limits, '<default>%s</default>' % text if text else '')


BIN_WRITERS = {'enum': enum_bin, 'range': range_bin, 'string': string_bin}


def make_database(settings):
    out = ['<db>']
    head = ''.join('<%s>%s</%s>' % (k, v, k) for k, v in DEFAULT_HEADER)
    head += ''.join('<l_%s>Default</l_%s>' % (lang, lang) for lang in HEADER_LANGUAGES)
    out.append('<header>%s</header>' % head)
    for s in settings:
        device = '' if s.device == 'NONE' else " device='DB_DEVICEDATA_%s'" % s.device
        datatype = 'STRING' if s.container == 'string' else 'LONG'
        record = ["<%s id='DB_ID_%s' type='DB_DATATYPE_%s'%s>" % (s.container, s.name, datatype, device)]
        for k, bin_name in enumerate(SCOPE_BINS[s.scope]):
            default, limits = s.default, s.limits
            if k == 1 and (s.cf_default, s.cf_limits) != ('-', '-'):
                default, limits = s.cf_default, s.cf_limits
            record.append("<bin id='DB_BIN_%s'><access>DB_ACCESS_%s</access>%s</bin>"
                          % (bin_name, s.access, BIN_WRITERS[s.container](s, default, limits)))
        record.append('</%s>' % s.container)
        out.append(''.join(record))
    out.append('</db>')
    return '\n'.join(out) + '\n'


def write_if_changed(path, text):
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    tmp = path + '.tmp'
    with open(tmp, 'w', encoding='utf-8') as f:
        f.write(text)
    os.replace(tmp, path)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--settings', required=True)
    ap.add_argument('--labels', required=True)
    ap.add_argument('--locale', required=True, help='os_coslocale.h to stage beside db_def.h')
    ap.add_argument('--include-dir', required=True)
    ap.add_argument('--dbc-dir', required=True)
    args = ap.parse_args()
    try:
        settings = read_settings(args.settings)
        fixed = read_labels(args.labels)
        with open(args.locale, encoding='utf-8') as f:
            locale = f.read()
        outputs = {
            os.path.join(args.include_dir, 'db_def.h'): make_db_def(settings),
            os.path.join(args.include_dir, 'db_catalogue.h'): make_catalogue(settings),
            os.path.join(args.include_dir, 'db_idbounds.h'): make_idbounds(settings),
            os.path.join(args.include_dir, 'db_classes.h'): make_classes(settings),
            os.path.join(args.include_dir, 'os_coslocale.h'): locale,
            os.path.join(args.dbc_dir, 'lookup.dbc'): make_lookup(settings),
            os.path.join(args.dbc_dir, 'labels.dbc'): make_labels(settings, fixed),
            os.path.join(args.dbc_dir, 'database.dbc'): make_database(settings),
        }
    except (DataError, OSError, ValueError) as e:
        print('gen_db_sources: %s' % e, file=sys.stderr)
        return 1
    for folder in (args.include_dir, args.dbc_dir):
        os.makedirs(folder, exist_ok=True)
    for path, text in outputs.items():
        write_if_changed(path, text)
    return 0


if __name__ == '__main__':
    sys.exit(main())
