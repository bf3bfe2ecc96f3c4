"""scripts/check-translations.py over a small tree of its own (src/ with one class, translations/
with a Polish file): a count built from English pieces fails the check even where every text is
translated, and the same count as one text with %n and its forms passes."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-translations.py")
LUPDATE = os.environ.get("LUPDATE", "/usr/lib/qt6/bin/lupdate")

SOURCE = """#include <QObject>
class Menu : public QObject
{
    Q_OBJECT
public:
%s
};
"""

TS = """<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl_PL">
<context>
    <name>Menu</name>
%s
</context>
</TS>
"""


def message(source, translation):
    return "    <message>\n        <source>%s</source>\n        <translation>%s</translation>\n    </message>" % (
        source, translation)


def numerus(source, forms):
    shown = "".join("\n            <numerusform>%s</numerusform>" % form for form in forms)
    return ('    <message numerus="yes">\n        <source>%s</source>\n        <translation>%s\n        </translation>\n'
            "    </message>" % (source, shown))


class CountsFromEnglishPieces(unittest.TestCase):
    def check(self, codes, entries):
        code = "\n".join("    QString Text%d(const QString& name, int count) const { return %s; }" % (n, c)
                         for n, c in enumerate(codes))
        entry = "\n".join(entries)
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "src"))
            os.makedirs(os.path.join(root, "translations"))
            with open(os.path.join(root, "src", "menu.h"), "w", encoding="utf-8") as f:
                f.write(SOURCE % code)
            with open(os.path.join(root, "translations", "lang_pl.ts"), "w", encoding="utf-8") as f:
                f.write(TS % entry)
            run = subprocess.run([sys.executable, SCRIPT, "--lupdate", LUPDATE, "--root", root], stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, text=True, timeout=120)
            return run.returncode, run.stdout

    def test_each_kind_fails_though_translated(self):
        cases = [
            # The queue menu's entry: the noun and "new" chosen in English around the count.
            ('tr("%1 (%2 new %3)").arg(name).arg(count).arg(count == 1 ? tr("voicemail") : tr("voicemails"))',
             message("%1 (%2 new %3)", "%1 (%2 new %3)") + "\n" + message("voicemail", "wiadomość głosowa") + "\n"
             + message("voicemails", "wiadomości głosowe"), "English words ('new')"),
            ('tr("DELETE %1 Selected File(s)?").arg(count)', message("DELETE %1 Selected File(s)?",
                                                                     "USUNĄĆ zaznaczone pliki (%1)?"), '"(s)"'),
            ('tr("%1 new and %2 old %3").arg(count).arg(count).arg(name)',
             message("%1 new and %2 old %3", "%3 – nowe: %1, stare: %2"), "English words ('new and')"),
        ]
        status, out = self.check([c[0] for c in cases], [c[1] for c in cases])
        self.assertEqual(status, 1, out)
        for code, _, said in cases:
            with self.subTest(code=code):
                self.assertIn(said, out)
        # Only those three texts: the singular and plural words are translated plainly.
        self.assertIn("3 problem(s)", out)

    def test_one_text_with_its_forms_passes(self):
        cases = [
            ('tr("%1 (%n new voicemail(s))", nullptr, count).arg(name)',
             numerus("%1 (%n new voicemail(s))", ["%1 (%n nowa wiadomość głosowa)", "%1 (%n nowe wiadomości głosowe)",
                                                   "%1 (%n nowych wiadomości głosowych)"])),
            # Words that only join two filled-in texts say nothing of a count.
            ('tr("Playback of %1 into %2").arg(name, name)', message("Playback of %1 into %2", "Odtwarzanie %1 w %2")),
        ]
        status, out = self.check([c[0] for c in cases], [c[1] for c in cases])
        self.assertEqual(status, 0, out)


if __name__ == "__main__":
    unittest.main()
