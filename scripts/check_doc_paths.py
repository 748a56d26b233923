#!/usr/bin/env python3
"""Checks that every path the README and the documents in docs/ name in backticks exists in the tree.

usage: check_doc_paths.py [TOP]   (TOP: the tree, by default the one this script lies in)

Read are README.md and docs/*.md: inline code (`...`) and fenced code blocks. A word in them counts as a path of the
tree when it begins with one of the tree's own top-level entries (`os/`, `scripts/run.sh`, `.ci/run`, ...); it must
name an existing file or folder, where a part in angle brackets (`tests/fuzz/corpus/<name>/`) stands for any name
(the part before it must exist), `*` is a wildcard that must match at least once and `{h,cpp}` names each
alternative. A bare file name with a source suffix (`drv_cdriver_entry.cpp`; a generated one is named by its path below `build/`) and a bare stem with a layer prefix
(`os_taskcommand`, `dev_cfgkeys`) must be the name or stem of some file of the tree. Build outputs (below `build/`),
absolute paths, paths of an installation and bare suffixes (`.cpp`) are not checked. Prints each path that is missing with its file and line;
exit status 1 when there is one.
"""
import glob
import os
import re
import sys

SOURCE_SUFFIXES = ('.c', '.cpp', '.h', '.inc', '.py', '.sh', '.tsv', '.list', '.md', '.dict', '.supp', '.cmake')
STEM_RE = re.compile(r'^(os|db|dev|drv|pg|sim)_[a-z0-9_]+$')
SKIPPED_DIRS = {'.git', 'build'}
INLINE_RE = re.compile(r'`([^`\n]+)`')
# A word: up to a blank, '=', ',', ';', ':', a bracket or a quote; a comma inside braces stays in the word.
WORD_RE = re.compile(r'(?:\{[^{}\s]*\}|[^\s=,;:()"\'])+')
BRACES_RE = re.compile(r'\{([^{}]*,[^{}]*)\}')


def documents(top):
    names = ['README.md'] + sorted(glob.glob(os.path.join(top, 'docs', '*.md')))
    return [os.path.join(top, n) if not os.path.isabs(n) else n for n in names]


def code_spans(text):
    """(line number, code text) of every fenced block line and inline code span."""
    fenced = False
    for number, line in enumerate(text.splitlines(), 1):
        if line.lstrip().startswith('```'):
            fenced = not fenced
            continue
        if fenced:
            yield number, line
            continue
        for m in INLINE_RE.finditer(line):
            yield number, m.group(1)


def tree_index(top):
    """The file names and stems of the tree (outside build folders)."""
    names, stems = set(), set()
    for folder, dirs, files in os.walk(top):
        dirs[:] = [d for d in dirs if d not in SKIPPED_DIRS and not d.startswith('build')]
        for f in files:
            names.add(f)
            stems.add(f.split('.', 1)[0])
    return names, stems


def expand_braces(word):
    m = BRACES_RE.search(word)
    if not m:
        return [word]
    out = []
    for alternative in m.group(1).split(','):
        out.extend(expand_braces(word[:m.start()] + alternative + word[m.end():]))
    return out


def path_exists(top, word):
    """True when the tree has the path (placeholders and wildcards as the module says)."""
    for candidate in expand_braces(word):
        if '<' in candidate:
            candidate = candidate[:candidate.index('<')]
            candidate = candidate[:candidate.rfind('/') + 1] if '/' in candidate else ''
            if not candidate:
                continue
        path = os.path.join(top, candidate)
        if '*' in candidate or '?' in candidate or '[' in candidate:
            if not glob.glob(path):
                return False
        elif not os.path.exists(path):
            return False
    return True


def words(code):
    for word in WORD_RE.findall(code):
        # a leading dot stays: it begins a tree's own name (`.ci/run`)
        word = word.lstrip(':!').rstrip('.:!)')
        if word.startswith('./'):
            word = word[2:]
        if word:
            yield word


def check(top):
    top_entries = {e for e in os.listdir(top) if e not in SKIPPED_DIRS and not e.startswith('build')}
    names, stems = tree_index(top)
    missing = []
    for doc in documents(top):
        if not os.path.exists(doc):
            continue
        rel = os.path.relpath(doc, top)
        with open(doc, encoding='utf-8') as f:
            text = f.read()
        for number, code in code_spans(text):
            for word in words(code):
                first = word.split('/', 1)[0]
                if '/' in word or word in top_entries:
                    if first not in top_entries:
                        continue  # an installation's path, a build output or an absolute path
                    if not path_exists(top, word):
                        missing.append((rel, number, word))
                elif word.startswith('.'):
                    continue  # a suffix (`.cpp`), not a name
                elif word.endswith(SOURCE_SUFFIXES) and '<' not in word and '*' not in word:
                    if word not in names:
                        missing.append((rel, number, word))
                elif STEM_RE.match(word) and word not in stems:
                    missing.append((rel, number, word))
    return missing


def main(argv):
    top = os.path.abspath(argv[1]) if len(argv) > 1 else os.path.abspath(
        os.path.join(os.path.dirname(__file__), '..'))
    missing = check(top)
    for rel, number, word in missing:
        print('%s:%d: %s does not exist' % (rel, number, word))
    return 1 if missing else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
