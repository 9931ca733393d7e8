#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The spoken lines of a language, from content/shared/voice/lines.tsv and po/LANG.po.

  voice_lines.py lines LANG [--po FILE] [--untranslated FILE] [--gone FILE]
      prints "voice/LANG/ID.ogg<TAB>text" for each line the catalogue translates; writes
      "ID<TAB>English" of the others to --untranslated, and the catalogue's lines the lesson
      no longer has to --gone.
  voice_lines.py spoken FILE.ogg
      prints the text a machine-made recording was spoken from (its SPOKEN comment), or
      nothing for one made by hand.
  voice_lines.py check LANG [--po FILE]
      lists each line with no recording in content/voice/LANG/, and each machine-made one
      spoken from a text the catalogue no longer has; exits 1 if there is any, 77 without
      the catalogue (nothing to compare with).
A catalogue's line is the entry with the context "voice|ID"; one with no msgstr, or marked
fuzzy, is untranslated.
"""
import argparse
import ast
import os
import struct
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CONTENT = os.path.join(TOP, "content")
LINES = os.path.join(CONTENT, "shared", "voice", "lines.tsv")


def entries(path):
    """The catalogue's entries as (context, msgid, msgstr, fuzzy)."""
    found = []
    entry, field, fuzzy = {}, None, False

    def done():
        nonlocal entry, field, fuzzy
        if "msgid" in entry:
            found.append((entry.get("msgctxt"), entry["msgid"], entry.get("msgstr", ""), fuzzy))
        entry, field, fuzzy = {}, None, False

    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.strip()
            if not line:
                done()
            elif line.startswith("#"):
                if "msgid" in entry:
                    done()
                if line.startswith("#,"):
                    fuzzy = "fuzzy" in line
            elif line.startswith('"'):
                entry[field] += ast.literal_eval(line)
            else:
                key, _, value = line.partition(" ")
                if key == "msgctxt" and "msgid" in entry:
                    done()
                field = "msgstr" if key.startswith("msgstr") else key
                entry[field] = entry.get(field, "") + ast.literal_eval(value)
    done()
    return found


def english():
    """Each line's id with its English text, in the order of lines.tsv."""
    out = {}
    with open(LINES, encoding="utf-8") as f:
        for row in f:
            if row.startswith("#") or not row.strip():
                continue
            file, _, text = row.rstrip("\n").partition("\t")
            out[os.path.basename(file).removesuffix(".ogg")] = text
    return out


def translations(catalogue):
    spoken = {}
    for context, _, msgstr, fuzzy in entries(catalogue):
        if context and context.startswith("voice|") and msgstr and not fuzzy:
            spoken[context[len("voice|"):]] = msgstr
    return spoken


def spoken_from(path):
    """The SPOKEN comment of an OGG Vorbis file; None when it has none."""
    with open(path, "rb") as f:
        head = f.read(1 << 16)
    at = head.find(b"\x03vorbis")
    if at < 0:
        return None
    # The comment header: the vendor string, then the comments, each with its length. A
    # header that spans pages has page headers inside; the lesson's lines are far shorter.
    at += 7
    try:
        (vendor,) = struct.unpack_from("<I", head, at)
        at += 4 + vendor
        (count,) = struct.unpack_from("<I", head, at)
        at += 4
        for _ in range(count):
            (size,) = struct.unpack_from("<I", head, at)
            comment = head[at + 4:at + 4 + size].decode("utf-8", "replace")
            at += 4 + size
            key, _, value = comment.partition("=")
            if key.upper() == "SPOKEN":
                return value
    except struct.error:
        return None
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=["lines", "spoken", "check"])
    parser.add_argument("what", help="a language, or for spoken a recording")
    parser.add_argument("--po", help="the catalogue, instead of po/LANG.po")
    parser.add_argument("--untranslated")
    parser.add_argument("--gone")
    args = parser.parse_args()

    if args.command == "spoken":
        text = spoken_from(args.what)
        if text is not None:
            print(text)
        return 0

    lang = args.what
    catalogue = args.po or os.path.join(TOP, "po", lang + ".po")
    if not os.path.isfile(catalogue):
        print(f"{sys.argv[0]}: no catalogue {catalogue}", file=sys.stderr)
        return 77 if args.command == "check" else 1
    lines, spoken = english(), translations(catalogue)

    if args.command == "lines":
        for ident in lines:
            if ident in spoken:
                print(f"voice/{lang}/{ident}.ogg\t{spoken[ident]}")
        if args.untranslated:
            with open(args.untranslated, "w", encoding="utf-8") as f:
                for ident, text in lines.items():
                    if ident not in spoken:
                        print(f"{ident}\t{text}", file=f)
        if args.gone:
            with open(args.gone, "w", encoding="utf-8") as f:
                for ident in sorted(set(spoken) - set(lines)):
                    print(ident, file=f)
        return 0

    problems = []
    for ident, text in lines.items():
        recording = os.path.join(CONTENT, "voice", lang, ident + ".ogg")
        if not os.path.isfile(recording):
            problems.append(f"{ident}: no recording (\"{spoken.get(ident, text)}\"); the English plays")
            continue
        made_from = spoken_from(recording)
        if ident in spoken and made_from is not None and made_from != spoken[ident]:
            problems.append(f"{ident}: spoken as \"{made_from}\", the catalogue now says \"{spoken[ident]}\"")
    for p in problems:
        print(f"voice/{lang}/{p}")
    if problems:
        print(f"{len(problems)} lines to record again: tools/voices.sh --lang {lang} --changed", file=sys.stderr)
        return 1
    print(f"every line of {lang} is recorded from the catalogue's text")
    return 0


if __name__ == "__main__":
    sys.exit(main())
