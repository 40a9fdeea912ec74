#!/usr/bin/python3
"""isolyn in a real pseudo-terminal: the screen a person sees (read with pyte), keys sent as
the terminal sends them, the exit codes and the terminal left behind.

Usage: pty_test.py PATH-TO-ISOLYN. Exit code 77 (skipped) when pyte is missing."""
import os
import signal
import sys
import tempfile
import time
import unittest

try:
    import pyte
except ImportError:
    print("pyte is not installed; skipped")
    sys.exit(77)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ptysession import PtySession, set_size  # noqa: E402

ISOLYN = sys.argv.pop(1) if len(sys.argv) > 1 else "isolyn"


class PcScreen(pyte.Screen):
    """pyte shows SGR 90-97 as bold, but SGR 30-37 leave that bold on; here a normal colour
    ends it, as on a real terminal, so that light grey and white can be told apart."""

    def select_graphic_rendition(self, *attrs, **kwargs):
        super().select_graphic_rendition(*attrs, **kwargs)
        bright = None
        for a in attrs:
            if 30 <= a <= 37 or a in (0, 39):
                bright = False
            elif 90 <= a <= 97:
                bright = True
        if bright is not None:
            self.cursor.attrs = self.cursor.attrs._replace(bold=bright)


class Session(PtySession):
    """isolyn on a pty over an empty drive, its clock standing still; the screen shows the PC
    colours."""

    def __init__(self, cols=80, rows=25, args=()):
        self.drive = tempfile.mkdtemp(prefix="isolyn-pty-")
        os.makedirs(os.path.join(self.drive, "ZEPH", "FILES"))
        super().__init__([ISOLYN, "--drive", self.drive, "--clock", "2026-03-09T10:11:12", *args],
                         cols, rows, screen=PcScreen(cols, rows))

    def wait_for(self, text, seconds=5.0):
        return self.wait_until(lambda display: any(text in line for line in display), seconds)

    def cpu_seconds(self):
        with open(f"/proc/{self.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def fg(char):
    """A cell's foreground as a PC colour reads: pyte shows the bright colours as bold."""
    return ("bright" if char.bold else "") + char.fg


def after_restore(output):
    """The screen a person sees after the program has left the alternate screen."""
    tail = output.rsplit(b"\x1b[?1049l", 1)
    screen = PcScreen(80, 25)
    pyte.ByteStream(screen).feed(tail[1] if len(tail) == 2 else b"")
    return screen


class PtyTest(unittest.TestCase):
    def setUp(self):
        self.s = Session()

    def tearDown(self):
        self.s.close()

    def assert_menu(self, screen):
        d = screen.display
        self.assertEqual(d[0][3:13], "03/09/2026")
        self.assertEqual(d[0][35:43], " ISOLYN ")
        self.assertEqual(d[4][22:57], "Press a number to make a selection:")
        self.assertEqual(d[8][29:48], " 1  - Grid the data")
        self.assertEqual(d[10][29:51], " 2  - Display contours")
        self.assertEqual(d[23][22:58], " Esc  - Back      F10  - Exit to Dos")
        b = screen.buffer
        self.assertEqual(fg(b[0][37]), "brightgreen")  # light green
        self.assertEqual(fg(b[4][22]), "brightbrown")  # yellow
        self.assertEqual(b[8][30].bg, "cyan")
        self.assertEqual(fg(b[8][30]), "brightwhite")
        self.assertEqual(fg(b[8][35]), "brightwhite")
        self.assertIn(b[8][35].bg, ("black", "default"))
        self.assertEqual(b[23][23].bg, "cyan")
        self.assertEqual(fg(b[23][29]), "white")  # light grey

    def test_menu_colours_cursor_and_f10(self):
        self.assertTrue(self.s.wait_for("Press a number"), self.s.screen.display)
        self.s.pump(0.2)
        self.assert_menu(self.s.screen)
        self.assertEqual(self.s.screen.display[0][68:78], " 10:11:12 ")
        self.assertEqual((self.s.screen.cursor.x, self.s.screen.cursor.y), (30, 12))
        self.s.send(b"\x1b[21~")  # F10
        status = self.s.wait_exit()
        self.assertTrue(os.WIFEXITED(status))
        self.assertEqual(os.WEXITSTATUS(status), 1)
        self.assertIn(b"\x1b[?1049l", self.s.output)  # back on the normal screen
        left = after_restore(self.s.output)
        self.assertTrue(all(not line.strip() for line in left.display), left.display)

    def test_esc_leaves_the_menu_on_the_normal_screen_at_once(self):
        self.assertTrue(self.s.wait_for("Press a number"))
        self.s.send(b"3")  # not a choice: the menu is drawn afresh
        self.s.pump(0.2)
        self.s.send(b"\x1b[1;5D")  # Ctrl+Left: likewise
        self.s.pump(0.2)
        self.assert_menu(self.s.screen)
        start = time.time()
        self.s.send(b"\x1b")
        status = self.s.wait_exit()
        self.assertLess(time.time() - start, 0.6, "a lone Esc must not wait for a second")
        self.assertEqual(os.WEXITSTATUS(status), 0)
        self.assert_menu(after_restore(self.s.output))

    def test_waiting_does_not_spin(self):
        self.assertTrue(self.s.wait_for("Press a number"))
        before = self.s.cpu_seconds()
        self.s.pump(2.0)
        self.assertLess(self.s.cpu_seconds() - before, 0.2)

    def test_signals_restore_the_terminal(self):
        # Ctrl+C reaches the program as SIGINT; SIGTERM and SIGHUP come from outside.
        cases = [(lambda s: s.send(b"\x03"), signal.SIGINT),
                 (lambda s: os.kill(s.pid, signal.SIGTERM), signal.SIGTERM),
                 (lambda s: os.kill(s.pid, signal.SIGHUP), signal.SIGHUP)]
        for act, sig in cases:
            with self.subTest(signal=sig.name):
                s = Session()
                try:
                    self.assertTrue(s.wait_for("Press a number"))
                    act(s)
                    status = s.wait_exit()
                    self.assertTrue(os.WIFSIGNALED(status))
                    self.assertEqual(os.WTERMSIG(status), sig)
                    self.assertIn(b"\x1b[?1049l", s.output)
                    self.assert_menu(after_restore(s.output))
                finally:
                    s.close()


class SmallTerminalTest(unittest.TestCase):
    def test_asks_for_a_larger_window_and_comes_back(self):
        s = Session(cols=60, rows=20)
        try:
            self.assertTrue(s.wait_for("at least 80 x 25"), s.screen.display)
            set_size(s.fd, 80, 25)
            s.screen.resize(25, 80)
            self.assertTrue(s.wait_for("Press a number"), s.screen.display)
            s.send(b"\x1b")
            self.assertEqual(os.WEXITSTATUS(s.wait_exit()), 0)
        finally:
            s.close()


if __name__ == "__main__":
    unittest.main()
