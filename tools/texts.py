# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the translators' template, po/koravi-numbers.pot: every text a child or a grown-up
# sees or hears, each under a context that says where it stands.
#
#     python3 tools/texts.py BUILD_DIR [-o po/koravi-numbers.pot]
#     python3 tools/texts.py BUILD_DIR --check po/koravi-numbers.pot     (what CTest runs)
#
# BUILD_DIR is a build tree (or an installed application root) whose modules are packed, so
# that texts made from templates are read as they ship. The contexts are the ones the
# program looks its translations up by:
#   MODULE|SYMBOL          a text of a module (Koravi_S3|title; the lesson's own document is
#                          "lesson", the writing pad "writing - Copy")
#   voice|ID               a spoken line of content/shared/voice/lines.tsv, ID its file's name
#   CONTEXT                a text of the program itself, marked translate("CONTEXT", "…")
# Pure numerals are left out: they read the same in every language. The output depends only
# on its inputs, so CTest compares it with the committed template.
import argparse
import ast
import difflib
import glob
import json
import os
import re
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, '..')

HEADER = '''# The texts of Koravi Numbers, for translators.
# This file is distributed under the same license as the koravi-numbers package.
# Written by tools/texts.py: do not edit it, run the tool again.
#
#, fuzzy
msgid ""
msgstr ""
"Project-Id-Version: koravi-numbers\\n"
"Report-Msgid-Bugs-To: numbers@koravi.org\\n"
"PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\\n"
"Last-Translator: FULL NAME <EMAIL@ADDRESS>\\n"
"Language-Team: LANGUAGE <LL@li.org>\\n"
"Language: \\n"
"MIME-Version: 1.0\\n"
"Content-Type: text/plain; charset=UTF-8\\n"
"Content-Transfer-Encoding: 8bit\\n"
'''

# translate("context", "text") in the program's sources, with an optional comment on the
# line before: // For translators: …
CALL = re.compile(r'translate\(\s*"((?:[^"\\]|\\.)*)"\s*,\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\)')
NOTE = re.compile(r'//\s*For translators:\s*(.*)$')
HELP = re.compile(r'kHelp\s*=\s*((?:"(?:[^"\\]|\\.)*"\s*)+);')


def numeral(text):
    return re.fullmatch(r'[\d\s.,]+', text) is not None


def c_string(literals):
    """The value of adjacent C string literals (only the escapes the sources use)."""
    return ''.join(ast.literal_eval(s) for s in re.findall(r'"(?:[^"\\]|\\.)*"', literals))


def module_texts(build):
    """(context, text, comment) of every text art in the packed modules."""
    files = sorted(glob.glob(os.path.join(build, 'modules', '*.kvm')) + glob.glob(os.path.join(build, '*.kvm')))
    if not files:
        sys.exit(f'texts.py: no packed modules in {build}; build the modules first')
    for path in files:
        stem = os.path.basename(path)[:-len('.kvm')]
        with zipfile.ZipFile(path) as archive:
            manifest = json.loads(archive.read('manifest.json'))
        for name, symbol in manifest['symbols'].items():
            art = symbol.get('art', {})
            text = art.get('text')
            if not isinstance(text, str) or not text.strip() or numeral(text):
                continue
            size, width = art.get('size', 40), art.get('width', 0)
            bold = ' bold' if art.get('bold') else ''
            if width:
                comment = f'a box {width:g} wide, text size {size:g}{bold}: every word must fit its width'
            else:
                comment = f'one line for each paragraph, text size {size:g}{bold}'
            yield f'{stem}|{name}', text, comment


def voice_lines():
    with open(os.path.join(SOURCE, 'content', 'shared', 'voice', 'lines.tsv'), encoding='utf-8') as fh:
        for line in fh:
            if line.startswith('#') or not line.strip():
                continue
            file, text = line.rstrip('\n').split('\t', 1)
            ident = os.path.splitext(os.path.basename(file))[0]
            yield f'voice|{ident}', text, 'spoken, not shown: the voice reads it aloud'


def program_texts():
    for path in sorted(glob.glob(os.path.join(SOURCE, 'src', '**', '*.cpp'), recursive=True)):
        with open(path, encoding='utf-8') as fh:
            source = fh.read()
        if m := HELP.search(source):
            yield 'koravi-numbers|--help', c_string(m.group(1)), \
                'the program\'s --help, in a terminal 80 columns wide; keep the options as they are'
        lines = source.split('\n')
        for m in CALL.finditer(source):
            row = source.count('\n', 0, m.start())
            # The comment stands on the statement's line before, which may begin a line earlier.
            notes = [NOTE.search(lines[r]) for r in (row - 1, row - 2) if r >= 0]
            note = next((n for n in notes if n), None)
            yield c_string(f'"{m.group(1)}"'), c_string(m.group(2)), note.group(1) if note else None


def po_string(text):
    escaped = text.replace('\\', '\\\\').replace('"', '\\"').replace('\t', '\\t')
    if '\n' not in escaped[:-1]:
        return '"' + escaped.replace('\n', '\\n') + '"'
    parts = escaped.split('\n')
    out = ['""']
    for i, part in enumerate(parts):
        last = i == len(parts) - 1
        if last and not part:
            break
        out.append('"' + part + ('' if last else '\\n') + '"')
    return '\n'.join(out)


def template(build):
    entries = {}
    for context, text, comment in [*module_texts(build), *voice_lines(), *program_texts()]:
        if context in entries and entries[context][0] != text:
            sys.exit(f'texts.py: two different texts under the context {context!r}')
        entries[context] = (text, comment)
    out = [HEADER]
    for context in sorted(entries):
        text, comment = entries[context]
        block = ''
        if comment:
            block += f'#. {comment}\n'
        block += f'msgctxt {po_string(context)}\nmsgid {po_string(text)}\nmsgstr ""\n'
        out.append(block)
    return '\n'.join(out)


def main():
    parser = argparse.ArgumentParser(description='Writes the translators\' template of every text.')
    parser.add_argument('build', help='a build tree whose modules are packed')
    parser.add_argument('-o', '--output', help='the template to write (standard output without)')
    parser.add_argument('--check', metavar='POT', help='write nothing; fail, with the difference, when POT is not '
                                                       'what the tool would write')
    args = parser.parse_args()
    text = template(args.build)
    if args.check:
        with open(args.check, encoding='utf-8') as fh:
            committed = fh.read()
        if committed == text:
            return
        sys.stdout.writelines(difflib.unified_diff(committed.splitlines(True), text.splitlines(True),
                                                   args.check, 'what tools/texts.py writes'))
        sys.exit(f'{args.check} is out of date with the content: run python3 tools/texts.py BUILD_DIR -o '
                 f'po/koravi-numbers.pot, then msgmerge --update each po/LANG.po and translate what is new')
    if args.output:
        with open(args.output, 'w', encoding='utf-8') as fh:
            fh.write(text)
    else:
        sys.stdout.write(text)


if __name__ == '__main__':
    main()
