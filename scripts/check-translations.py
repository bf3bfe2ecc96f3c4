#!/usr/bin/env python3
"""Checks the translations of the program's texts, translations/lang_*.ts, against the sources.

lupdate is run over src/ into copies of the files, as scripts/update-translations.sh runs it on
the files themselves. The check fails when the sources hold a text that a file does not (a new or
changed tr() text: run scripts/update-translations.sh and translate what comes in unfinished), when
a file holds a text the sources no longer have (run the script), and when a translation is empty,
unfinished, or loses what the program fills in or the user presses: each %1..%99 and %n of the
source, its HTML tags, and an accelerator (&) where the source has one.

It also fails on a text that builds a count from English pieces, which no translation can put
in the count's form: a "(s)" outside a text with %n, and English words between a number and a
word filled in after them ("%2 new %3" with the noun chosen by the code). Such a count is one
tr() text with %n, whose translations give a form for each count (Polish has three).

usage: check-translations.py [--lupdate PATH] [--root FOLDER]
"""

import argparse
import collections
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def text_of(element):
    """The text of a <source> or <translation>, with lupdate's <byte value="xd"/> characters."""
    if element is None:
        return None
    out = element.text or ""
    for child in element:
        if child.tag == "byte":
            value = child.get("value", "")
            out += chr(int(value[1:], 16) if value.startswith("x") else int(value))
        elif child.tag == "numerusform":
            out += child.text or ""
        out += child.tail or ""
    return out


def messages(path):
    """{(context, source, comment): (translation forms, translation type, numerus)}"""
    found = {}
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name") or ""
        for message in context.iter("message"):
            key = (name, text_of(message.find("source")), message.findtext("comment") or "")
            translation = message.find("translation")
            if message.get("numerus") == "yes":
                forms = [form.text or "" for form in translation.iter("numerusform")]
            else:
                forms = [text_of(translation) or ""]
            found[key] = (forms, translation.get("type", ""), message.get("numerus") == "yes")
    return found


PLACEHOLDER = re.compile(r"%L?(\d{1,2}|n)")
TAG = re.compile(r"</?\s*([A-Za-z][A-Za-z0-9]*)[^<>]*>")
ACCELERATOR = re.compile(r"&(?!&)(?=\S)")


# Words that join two filled-in texts without saying anything of a count ("%1 of %2", "KN%1 on %2").
JOINING = {"and", "or", "of", "in", "into", "on", "onto", "to", "at", "by", "for", "from", "with", "instead", "version",
           "as", "than", "via"}
BETWEEN_PLACEHOLDERS = re.compile(r"%L?\d{1,2}\s+((?:[a-z]+\s+)+)(?=%L?\d{1,2})")


def count_pieces(source, numerus):
    """Why the source builds a count from English pieces, or None."""
    if numerus:
        return None
    if "(s)" in source:
        return "a count's noun written as \"(s)\": one text with %n and the count's forms"
    for match in BETWEEN_PLACEHOLDERS.finditer(source):
        words = match.group(1).split()
        if not set(words) <= JOINING:
            return ("English words (%r) between a number and a word filled in after them: one text with %%n and the "
                    "count's forms" % " ".join(words))
    return None


def describe(key):
    context, source, _ = key
    return "%s: %r" % (context, source if len(source) <= 70 else source[:67] + "...")


def problems_of(key, forms):
    source = key[1]
    found = []
    if not any(form.strip() for form in forms):
        return ["no translation"]
    # A text the program shows marked "&&" stays a literal "&"; only a single "&" is a mnemonic.
    plain = lambda text: text.replace("&&", "")
    for form in forms:
        if collections.Counter(PLACEHOLDER.findall(form)) != collections.Counter(PLACEHOLDER.findall(source)):
            found.append("placeholders %s, the source has %s" % (sorted(PLACEHOLDER.findall(form)),
                                                                 sorted(PLACEHOLDER.findall(source))))
        source_tags = collections.Counter(t.lower() for t in TAG.findall(source))
        if source_tags and collections.Counter(t.lower() for t in TAG.findall(form)) != source_tags:
            found.append("HTML tags differ from the source's")
        if ACCELERATOR.search(plain(source)) and len(ACCELERATOR.findall(plain(form))) != 1:
            found.append("the source has an accelerator (&), the translation %d" % len(ACCELERATOR.findall(plain(form))))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lupdate", default="/usr/lib/qt6/bin/lupdate")
    parser.add_argument("--root", default=ROOT, help="the tree whose src/ and translations/ are checked")
    args = parser.parse_args()
    root = os.path.abspath(args.root)

    committed = sorted(glob.glob(os.path.join(root, "translations", "lang_*.ts")))
    if not committed:
        print("check-translations: no translations/lang_*.ts")
        return 1
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        copies = []
        for path in committed:
            copy = os.path.join(work, os.path.basename(path))
            shutil.copyfile(path, copy)
            copies.append(copy)
        # As scripts/update-translations.sh runs it.
        run = subprocess.run([args.lupdate, "-silent", "-locations", "none", "-no-obsolete", "-recursive", "src",
                              "-ts"] + copies, cwd=root, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            print(run.stdout)
            print("check-translations: lupdate failed")
            return 1
        for path, copy in zip(committed, copies):
            name = os.path.relpath(path, root)
            before, after = messages(path), messages(copy)
            for key in sorted(set(after) - set(before)):
                print("%s: not in the file (new in the sources): %s" % (name, describe(key)))
                failures += 1
            for key in sorted(set(before) - set(after)):
                print("%s: no longer in the sources: %s" % (name, describe(key)))
                failures += 1
            for key in sorted(set(before) & set(after)):
                forms, kind, numerus = before[key]
                issues = problems_of(key, forms)
                pieces = count_pieces(key[1], after[key][2])
                if pieces:
                    issues.append(pieces)
                if kind in ("unfinished", "vanished", "obsolete"):
                    issues.insert(0, "marked %s" % kind)
                for issue in issues:
                    print("%s: %s: %s" % (name, describe(key), issue))
                    failures += 1
    if failures:
        print("check-translations: %d problem(s); scripts/update-translations.sh brings the files up to date with "
              "the sources, then translate what it marks unfinished" % failures)
        return 1
    print("check-translations: %d file(s) translate every text of the sources" % len(committed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
