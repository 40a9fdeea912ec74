"""isolyn on a real pseudo-terminal for the end-to-end tests: everything the program writes is
kept and fed to a pyte screen; keys go in as the terminal would send them."""
import fcntl
import os
import pty
import select
import signal
import struct
import termios
import time

import pyte


def set_size(fd, cols, rows):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


class PtySession:
    """Starts isolyn with argv on a pty of cols x rows; drop names environment variables that
    the child must not see (terminal picture hints, for example)."""

    def __init__(self, argv, cols=80, rows=25, screen=None, drop=()):
        pid, fd = pty.fork()
        if pid == 0:
            env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
            for name in drop:
                env.pop(name, None)
            os.execve(argv[0], list(argv), env)
        self.pid, self.fd = pid, fd
        set_size(fd, cols, rows)
        self.screen = screen if screen is not None else pyte.Screen(cols, rows)
        self.stream = pyte.ByteStream(self.screen)
        self.output = b""
        self.status = None

    def pump(self, seconds):
        end = time.time() + seconds
        while time.time() < end:
            r, _, _ = select.select([self.fd], [], [], max(0.0, end - time.time()))
            if not r:
                continue
            try:
                data = os.read(self.fd, 65536)
            except OSError:
                return
            if not data:
                return
            self.output += data
            self.stream.feed(data)

    def wait_until(self, test, seconds=5.0):
        """True as soon as test(display lines) holds, False after seconds."""
        end = time.time() + seconds
        while time.time() < end:
            if test(self.screen.display):
                return True
            self.pump(0.05)
        return False

    def send(self, data):
        os.write(self.fd, data)

    def wait_exit(self, seconds=5.0):
        end = time.time() + seconds
        while time.time() < end:
            self.pump(0.02)
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.pump(0.1)
                self.status = status
                return status
        os.kill(self.pid, signal.SIGKILL)
        raise AssertionError("isolyn did not end")

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        except (ProcessLookupError, ChildProcessError):
            pass
        os.close(self.fd)
