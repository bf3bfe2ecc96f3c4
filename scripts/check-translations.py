#!/usr/bin/env python3
"""Checks the translations of the program's texts, translations/lang_*.ts, against the sources.

lupdate is run over src/ into copies of the files, as scripts/update-translations.sh runs it on
the files themselves. The check fails when the sources hold a text that a file does not (a new or
changed tr() text: run scripts/update-translations.sh and translate what comes in unfinished), when
a file holds a text the sources no longer have (run the script), and when a translation is empty,
unfinished, or loses what the program fills in or the user presses: each %1..%99 and %n of the
source, its HTML tags, and an accelerator (&) where the source has one.

usage: check-translations.py [--lupdate PATH]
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
    """{(context, source, comment): (translation forms, translation type)}"""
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
            found[key] = (forms, translation.get("type", ""))
    return found


PLACEHOLDER = re.compile(r"%L?(\d{1,2}|n)")
TAG = re.compile(r"</?\s*([A-Za-z][A-Za-z0-9]*)[^<>]*>")
ACCELERATOR = re.compile(r"&(?!&)(?=\S)")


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
    args = parser.parse_args()

    committed = sorted(glob.glob(os.path.join(ROOT, "translations", "lang_*.ts")))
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
                              "-ts"] + copies, cwd=ROOT, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if run.returncode != 0:
            print(run.stdout)
            print("check-translations: lupdate failed")
            return 1
        for path, copy in zip(committed, copies):
            name = os.path.relpath(path, ROOT)
            before, after = messages(path), messages(copy)
            for key in sorted(set(after) - set(before)):
                print("%s: not in the file (new in the sources): %s" % (name, describe(key)))
                failures += 1
            for key in sorted(set(before) - set(after)):
                print("%s: no longer in the sources: %s" % (name, describe(key)))
                failures += 1
            for key in sorted(set(before) & set(after)):
                forms, kind = before[key]
                issues = problems_of(key, forms)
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
