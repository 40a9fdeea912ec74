#!/usr/bin/python3
"""A contour page in a real pseudo-terminal (read with pyte): the page is shown as symbol art
on the alternate screen, Enter brings the text screen back in place, and a terminal that does
not answer the device-attributes probe costs at most a quarter of a second.

Usage: page_pty_test.py PATH-TO-ISOLYN SOURCE-DIR. Exit code 77 (skipped) without pyte."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

try:
    import pyte  # noqa: F401  (only to skip without it)
except ImportError:
    print("pyte is not installed; skipped")
    sys.exit(77)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ptysession import PtySession  # noqa: E402

ISOLYN = sys.argv.pop(1) if len(sys.argv) > 1 else "isolyn"
SOURCE = sys.argv.pop(1) if len(sys.argv) > 1 else "."
QUESTION = "Do you want to display the next hour? (Y or N)"


def make_drive():
    drive = tempfile.mkdtemp(prefix="isolyn-page-pty-")
    shutil.copytree(os.path.join(SOURCE, "examples", "drive", "ZEPH"),
                    os.path.join(drive, "ZEPH"))
    files = os.path.join(drive, "ZEPH", "FILES")
    subprocess.run([ISOLYN, "--grid", os.path.join(files, "SAMPLE.CHI"), "-o",
                    os.path.join(files, "SAMPLE.GRD")], check=True)
    return drive


class Session(PtySession):
    """isolyn on a pty of cols x rows, with no terminal picture hints in its environment."""

    def __init__(self, drive, cols, rows, args=()):
        super().__init__([ISOLYN, "--drive", drive, *args], cols, rows,
                         drop=("TERM_PROGRAM", "KITTY_WINDOW_ID", "WEZTERM_EXECUTABLE"))

    def wait_for(self, test, seconds=5.0):
        return self.wait_until(test, seconds)

    def send(self, data):
        super().send(data)
        self.pump(0.3)


def art_cells(display):
    return sum(1 for line in display for ch in line if ord(ch) > 0x2000)


def has(text):
    return lambda display: any(text in line for line in display)


class PagePtyTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.drive = make_drive()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.drive, ignore_errors=True)

    def show_first_page(self, s):
        self.assertTrue(s.wait_for(has("Press a number")), s.screen.display)
        for key in (b"2", b"\r", b"y", b"\r", b"1"):
            s.send(key)

    def test_page_shown_then_text_screen_back_in_place(self):
        s = Session(self.drive, 100, 30, ["--graphics", "symbols"])
        try:
            self.show_first_page(s)
            self.assertTrue(s.wait_for(lambda d: art_cells(d) > 500), s.screen.display)
            self.assertFalse(has(QUESTION)(s.screen.display))
            s.send(b"\r")
            self.assertTrue(s.wait_for(has(QUESTION)), s.screen.display)
            display = s.screen.display
            self.assertEqual(display[9][16:16 + len(QUESTION)], QUESTION)
            self.assertEqual(art_cells(display), 0, display)
            s.send(b"n")
            self.assertTrue(s.wait_for(has("Press a number")))
            s.send(b"\x1b")
            status = s.wait_exit()
            self.assertEqual(os.WEXITSTATUS(status), 0)
        finally:
            s.close()

    def test_silent_terminal_falls_back_to_symbols_quickly(self):
        start = time.time()
        s = Session(self.drive, 80, 25)
        try:
            self.assertTrue(s.wait_for(has("Press a number")))
            # The probe goes unanswered (pyte's reply is not sent back): a quarter second.
            self.assertLess(time.time() - start, 2.0)
            self.show_first_page(s)
            self.assertTrue(s.wait_for(lambda d: art_cells(d) > 300), s.screen.display)
        finally:
            s.close()


if __name__ == "__main__":
    unittest.main()
