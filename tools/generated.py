# SPDX-License-Identifier: GPL-3.0-or-later
# Writes a content generator's outputs, or with --check compares them with what is committed,
# so a hand edit of generated content is caught instead of silently lost at the next run.
import os
import sys


def committed(path):
    try:
        with open(path, encoding='utf-8') as fh:
            return fh.read()
    except FileNotFoundError:
        return None


def header(tool):
    """The comment a script opens with, as its help."""
    lines = []
    with open(tool, encoding='utf-8') as fh:
        for line in fh:
            if not line.startswith('#'):
                break
            if 'SPDX-License-Identifier' in line:
                continue
            lines.append(line[1:].strip() if line.startswith('# ') or line == '#\n' else line[1:].rstrip())
    return '\n'.join(lines)


def finish(outputs, tool):
    """outputs: path -> text; tool: the generator's own path, for its messages."""
    name = os.path.relpath(tool, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    if sys.argv[1:] in (['--help'], ['-h']):
        print(header(tool))
        sys.exit(0)
    if sys.argv[1:] == ['--check']:
        stale = [path for path, text in outputs.items() if committed(path) != text]
        root = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
        for path in stale:
            print(f'{os.path.relpath(path, root)}: differs from what {name} writes', file=sys.stderr)
        if stale:
            print(f'run python3 {name} and commit what it writes', file=sys.stderr)
        sys.exit(1 if stale else 0)
    if sys.argv[1:]:
        sys.exit(f'usage: {sys.argv[0]} [--check]')
    for path, text in outputs.items():
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w', encoding='utf-8') as fh:
            fh.write(text)


if __name__ == '__main__':
    # Not a command of its own: the generators import it.
    print(header(__file__))
    print('Imported by the content generators (count_stories.py, number_lessons.py), which call finish().')
