#!/usr/bin/env python3
"""The language tables and worded pictures of generate.py, on small source folders of their own.

    languages_test.py        (run by CTest as AssetPipeline.Languages)
"""

from __future__ import annotations

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import generate  # noqa: E402

ENGLISH = """language en | English
voice espeak-ng en-us+f3
style praise rate=1 pitch=0 max=2
say Hello.mp3 | praise | Well done!
show popup.done | DONE
show exit.yes | Yes
"""
GERMAN = """language de | Deutsch
voice espeak-ng de+f3 speed=130
style praise rate=1 pitch=0 max=2
say Hello.mp3 | praise | Gut gemacht!
show popup.done | FERTIG
show exit.yes | Ja
"""
BANNER = """<svg xmlns="http://www.w3.org/2000/svg" width="300" height="80" viewBox="0 0 300 80">
  <rect x="10" y="10" width="280" height="60" rx="20" fill="#3a86ff"/>
  <text x="150" y="55" text-anchor="middle" font-family="DejaVu Sans" font-weight="bold"
        font-size="36" fill="#ffffff" data-fit-width="{fit}">{{{{popup.done}}}}</text>
</svg>
"""


class Languages(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.src = Path(self.tmp.name) / "assets"
        (self.src / "lang").mkdir(parents=True)
        (self.src / "shell").mkdir()
        self.write("lang/en.txt", ENGLISH)
        self.write("lang/de.txt", GERMAN)
        self.write("shell/banner.svg", BANNER.format(fit=260))

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name: str, text: str) -> None:
        (self.src / name).write_text(text, encoding="utf-8")

    def generate(self) -> tuple[int, str, Path]:
        out = Path(self.tmp.name) / "out"
        done = subprocess.run([sys.executable, str(HERE / "generate.py"), "--src", str(self.src),
                               "--out", str(out), "--jobs", "2"], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr, out

    def test_each_language_gets_its_voices_words_and_pictures(self):
        code, log, out = self.generate()
        self.assertEqual(code, 0, log)
        for name in ["Hello.mp3", "banner.png", "words.txt", "de/Hello.mp3", "de/banner.png",
                     "de/words.txt", "languages.txt"]:
            self.assertTrue((out / name).is_file(), name)
        self.assertEqual((out / "languages.txt").read_text(encoding="utf-8"),
                         "en|English\nde|Deutsch\n")
        self.assertEqual((out / "de/words.txt").read_text(encoding="utf-8"),
                         "exit.yes|Ja\npopup.done|FERTIG\n")
        self.assertNotEqual((out / "banner.png").read_bytes(), (out / "de/banner.png").read_bytes())

        # A language whose table goes is removed with its folder.
        (self.src / "lang/de.txt").unlink()
        code, log, out = self.generate()
        self.assertEqual(code, 0, log)
        self.assertFalse((out / "de").exists())

    def test_a_table_that_differs_from_english_stops_the_build(self):
        cases = [
            (GERMAN.replace("show exit.yes | Ja\n", ""), "shows no 'exit.yes'"),
            (GERMAN.replace("say Hello.mp3", "say Hallo.mp3"), "says no 'Hello.mp3'"),
            (GERMAN + "show extra.word | Mehr\n", "'extra.word' is not an English word"),
            (GERMAN.replace("style praise", "style kind").replace("| praise |", "| kind |"),
             "in style 'kind', English in 'praise'"),
            (GERMAN.replace("language de", "language fr"), "the code must be the file's name"),
            (GERMAN.replace("voice espeak-ng de+f3 speed=130\n", ""), "no 'voice' line"),
        ]
        for table, message in cases:
            with self.subTest(message=message):
                self.write("lang/de.txt", table)
                code, log, _ = self.generate()
                self.assertEqual(code, 1, log)
                self.assertIn("assets/lang/de.txt", log)
                self.assertIn(message, log)

    def test_words_wider_than_their_plate_are_drawn_smaller_or_refused(self):
        self.write("lang/de.txt", GERMAN.replace("FERTIG", "FERTIGGEMACHT"))
        code, log, out = self.generate()
        self.assertEqual(code, 0, log)
        self.assertLessEqual(self.drawn_width(out / "de/banner.png", "FERTIGGEMACHT"), 260)

        self.write("lang/de.txt", GERMAN.replace("FERTIG", "VIEL ZU LANGE WORTE HIER"))
        code, log, _ = self.generate()
        self.assertEqual(code, 1, log)
        self.assertIn("'VIEL ZU LANGE WORTE HIER' are too wide for the 260 px", log)

        self.write("lang/de.txt", GERMAN)
        self.write("shell/banner.svg", BANNER.format(fit=260).replace(' data-fit-width="260"', ""))
        code, log, _ = self.generate()
        self.assertEqual(code, 1, log)
        self.assertIn("needs data-fit-width", log)

    def drawn_width(self, picture: Path, words: str) -> int:
        """Width of the words in a rendered banner: against the plate drawn alone."""
        work = Path(self.tmp.name)
        plate = work / "plate.svg"
        plate.write_text(BANNER.format(fit=260).replace("{{popup.done}}", ""), encoding="utf-8")
        generate.render_svg(plate, work / "plate.png", "test")
        left, right = generate.changed_columns(generate.read_png(picture, "test"),
                                               generate.read_png(work / "plate.png", "test"))
        self.assertGreater(right - left, 100, f"{words} is drawn")
        return right - left

    def test_a_line_longer_than_its_style_allows_stops_the_build(self):
        self.write("lang/de.txt", GERMAN.replace("Gut gemacht!",
                                                 "Das hast du ganz wunderbar und prima gemacht!"))
        code, log, _ = self.generate()
        self.assertEqual(code, 1, log)
        self.assertIn("longer than the 2 s its style 'praise' may take", log)

    def test_a_letter_the_voice_cannot_hold_stops_the_build(self):
        self.write("lang/cs.txt", GERMAN.replace("language de | Deutsch", "language cs | Čeština")
                   .replace("voice espeak-ng de+f3 speed=130",
                            "voice festival czech_dita encoding=ISO-8859-2")
                   .replace("Gut gemacht!", "Výborně ☺"))
        code, log, _ = self.generate()
        self.assertEqual(code, 1, log)
        self.assertIn("cannot hold '☺'", log)


if __name__ == "__main__":
    unittest.main()
