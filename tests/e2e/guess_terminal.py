#!/usr/bin/python3
"""Terminal cases: the game played on a pseudo-terminal and read off its screen.

The pipe cases check bytes; these check what a person sees and does. Keys go
through the terminal's line discipline (or luit's, or Wine's console), and the
output is read off an emulated screen of 80 by 24 cells (pyte) that decodes the
bytes in the terminal's charset, as a terminal would.

  guess_terminal.py linux --exe build/default/src/guess [--charset GBK|UTF-8]
  guess_terminal.py play --script scripts/play
  guess_terminal.py wine --exe build/windows-x64/src/guess.exe --launcher wine

linux  the game on a terminal in the charset it was built with; Ctrl-D ends input.
play   scripts/play as a person runs it: with LANG unset and on a UTF-8
       terminal the GBK build inside luit, and the UTF-8 build without it.
       Its first run builds the game, so the first prompt may take minutes.
wine   guess.exe in Wine's console, which takes the terminal over. The locale
       is zh_CN.UTF-8, so the console shows code page 936 as UTF-8. Ctrl+D then
       Enter ends input, and Ctrl+Z then Enter on a terminal without a suspend
       key. Needs the Wine environment of the other Windows tests.

Needs pexpect and pyte: Debian's python3-pexpect and python3-pyte, which
Debian's own /usr/bin/python3 sees.
"""

import argparse
import codecs
import os
import signal
import subprocess
import sys
import termios
import time
from dataclasses import dataclass, field

import pexpect
import pyte
from wcwidth import wcswidth

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from expected_texts import unicode_texts  # noqa: E402  (tests/expected_texts.py)

# What the screen shows of the texts.
TEXTS = unicode_texts()
PROMPT = TEXTS["range_prompt"]
START = TEXTS["start_notice"]
TOO_SMALL = TEXTS["too_small"]
TOO_BIG = TEXTS["too_big"]
CLOSE = TEXTS["close_prompt"]


def result(count):
    return f"{TEXTS['result_lead']}{count}{TEXTS['result_tail']}"


# What the keys send.
ENTER = b"\r"
CTRL_C = b"\x03"
CTRL_BACKSLASH = b"\x1c"
CTRL_D = b"\x04"
CTRL_Z = b"\x1a"

COLUMNS, LINES = 80, 24


class Failure(Exception):
    pass


def check(what, condition):
    if not condition:
        raise Failure(what)


@dataclass
class Setup:
    """A terminal and what runs on it."""

    label: str
    command: list
    env: dict
    charset: str  # the terminal's
    end_of_input: bytes  # keys that end input on an empty line
    end_echo: str  # what the screen shows for them
    end_after_word: bytes  # keys that end input right after a typed word
    takes_over: bool = False  # the program puts the terminal in raw mode itself
    preexec: object = None  # sets up the terminal before the program starts
    startup: float = 0.0  # extra seconds the first prompt may take
    cases: list = field(default_factory=list)


class Terminal:
    """One run of a program on a pseudo-terminal, and the screen it makes."""

    def __init__(self, setup, timeout):
        self.setup = setup
        self.timeout = timeout
        self.screen = pyte.Screen(COLUMNS, LINES)
        self.stream = pyte.Stream(self.screen)
        self.decoder = codecs.getincrementaldecoder(setup.charset)(errors="replace")
        self.output_ended = False
        self.child = pexpect.spawn(setup.command[0], setup.command[1:], env=setup.env,
                                   dimensions=(LINES, COLUMNS), preexec_fn=setup.preexec)

    def __enter__(self):
        return self

    def __exit__(self, exc_type, exc, traceback):
        self.stop()

    def stop(self):
        """Ends the program and anything it left on the terminal's process group."""
        group = self.child.pid
        self.child.close(force=True)
        try:
            os.killpg(group, signal.SIGKILL)
        except ProcessLookupError:
            pass

    # Reading the screen.

    def _pump(self, seconds):
        """Puts on the screen what the program writes within `seconds`."""
        if self.output_ended:
            time.sleep(min(seconds, 0.05))
            return
        try:
            data = self.child.read_nonblocking(65536, timeout=seconds)
        except pexpect.TIMEOUT:
            return
        except pexpect.EOF:
            self.output_ended = True
            return
        self.stream.feed(self.decoder.decode(data))

    def lines(self):
        """The screen's lines without trailing blanks, up to the last one written."""
        shown = [line.rstrip() for line in self.screen.display]
        while shown and not shown[-1]:
            shown.pop()
        return shown

    def cursor(self):
        return self.screen.cursor.x, self.screen.cursor.y

    def picture(self):
        x, y = self.cursor()
        return "\n".join([f"    screen, cursor at line {y + 1}, column {x + 1}:"]
                         + [f"    |{line}" for line in self.lines()])

    def wait_until(self, what, condition, timeout=None):
        deadline = time.monotonic() + (timeout or self.timeout)
        while not condition():
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise Failure(f"{what}\n{self.picture()}")
            self._pump(min(remaining, 0.1))

    def wait_for_screen(self, want, cursor=None, timeout=None):
        """Waits until the screen shows the lines `want` and the cursor is there."""
        self.wait_until(
            f"the screen should show {want}" + (f", cursor at {cursor}" if cursor else ""),
            lambda: self.lines() == want and (cursor is None or self.cursor() == cursor),
            timeout)

    def wait_for_range_prompt(self):
        """The prompt is on the screen, with no key pressed yet, and the program reads."""
        self.wait_for_screen([PROMPT], cursor=(wcswidth(PROMPT), 0),
                             timeout=self.timeout + self.setup.startup)
        if self.setup.takes_over:
            # Keys typed while the terminal still cooks them reach the console
            # as the terminal's, not as keys: Enter would end no line.
            self.wait_until("the console should put the terminal in raw mode", self.raw_mode)

    def raw_mode(self):
        local_modes = termios.tcgetattr(self.child.child_fd)[3]
        return not local_modes & (termios.ICANON | termios.ECHO)

    # Typing.

    def type(self, keys):
        self.child.send(keys)

    def waits(self, seconds=0.5):
        """The program keeps running and the screen stays as it is."""
        before = (self.lines(), self.cursor())
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self._pump(deadline - time.monotonic())
        check(f"the screen should not change\n{self.picture()}",
              (self.lines(), self.cursor()) == before)
        check(f"the program should still run\n{self.picture()}", self.child.isalive())

    def ends(self, want_status):
        """Waits until the program has ended and its terminal closed."""
        self.wait_until("the program should end", lambda: self.output_ended and
                        not self.child.isalive())
        if self.child.signalstatus is not None:
            status = 128 + self.child.signalstatus
        else:
            status = self.child.exitstatus
        check(f"exit status {status}, want {want_status}\n{self.picture()}",
              status == want_status)


# Each case plays one game on a terminal of its own; the runner shows the final screen.


def whole_game(term):
    """Binary search by the hints on the screen, blank lines, then a letter closes."""
    fanw = 100
    term.wait_for_range_prompt()
    term.type(b"%d" % fanw + ENTER)
    want = [PROMPT + str(fanw), START]
    term.wait_for_screen(want, cursor=(0, len(want)))
    low, high = 1, fanw
    while True:
        check(f"no answer left between {low} and {high}\n{term.picture()}", low <= high)
        guess = (low + high) // 2
        term.type(b"%d" % guess + ENTER)
        want.append(str(guess))
        row = len(want)
        term.wait_until("a hint should follow the guess", lambda: len(term.lines()) > row
                        and term.cursor() == (0, len(term.lines())))
        hint = term.lines()[row]
        if hint == TOO_SMALL:
            low = guess + 1
        elif hint == TOO_BIG:
            high = guess - 1
        else:
            break
        want.append(hint)
        term.wait_for_screen(want, cursor=(0, len(want)))
    want += [result(len(want[2::2])), CLOSE]
    term.wait_for_screen(want, cursor=(0, len(want)))
    term.type(ENTER + ENTER)
    term.wait_for_screen(want, cursor=(0, len(want) + 2))
    term.waits()
    term.type(b"x" + ENTER)
    want += ["", "", "x"]
    term.ends(1)
    term.wait_for_screen(want, cursor=(0, len(want)))


def end_of_input_at_the_range_prompt(term):
    """Ends the game with status 2; the next line starts on a line of its own."""
    term.wait_for_range_prompt()
    term.type(term.setup.end_of_input)
    term.ends(2)
    term.wait_until("the cursor should be at the start of a line below the prompt",
                    lambda: term.lines() == [PROMPT + term.setup.end_echo]
                    and term.cursor()[0] == 0 and term.cursor()[1] > 0)


WORD = "abc"


def end_of_input_right_after_a_word_at_the_range(term):
    """A word that is not a number, then end of input: status 2."""
    term.wait_for_range_prompt()
    term.type(WORD.encode() + term.setup.end_after_word)
    term.ends(2)
    # The dropped word asks for the range again, then input ends on a line of its own.
    check(f"the screen should show the prompt, the word, the prompt\n{term.picture()}",
          "".join(term.lines()) == PROMPT + WORD + PROMPT + term.setup.end_echo
          and term.cursor()[0] == 0)


def end_of_input_right_after_a_word_at_a_guess(term):
    """The same while guessing."""
    term.wait_for_range_prompt()
    term.type(b"10" + ENTER)
    want = [PROMPT + "10", START]
    term.wait_for_screen(want, cursor=(0, len(want)))
    term.type(WORD.encode() + term.setup.end_after_word)
    term.ends(2)
    check(f"the word should follow the start notice\n{term.picture()}",
          term.lines()[: len(want)] == want
          and "".join(term.lines()[len(want):]) == WORD + term.setup.end_echo)


def end_of_input_at_the_close_prompt(term):
    """The game was won: status 1."""
    term.wait_for_range_prompt()
    term.type(b"1" + ENTER)
    term.wait_for_screen([PROMPT + "1", START], cursor=(0, 2))
    term.type(b"1" + ENTER)
    want = [PROMPT + "1", START, "1", result(1), CLOSE]
    term.wait_for_screen(want, cursor=(0, len(want)))
    term.type(term.setup.end_of_input)
    term.ends(1)
    if term.setup.end_echo:
        want.append(term.setup.end_echo)
    check(f"the won game should stay on the screen\n{term.picture()}", term.lines() == want)


def ctrl_c_stops_the_game(term):
    """Status 130, as for any program stopped by Ctrl-C, and no message."""
    term.wait_for_range_prompt()
    term.type(CTRL_C)
    term.ends(130)
    term.wait_for_screen([PROMPT + "^C"])


def ctrl_backslash_quits_the_game(term):
    """Status 131, as for any program stopped by Ctrl-\\: the shell says Quit, as it does
    for any program, and the script adds nothing."""
    term.wait_for_range_prompt()
    term.type(CTRL_BACKSLASH)
    term.ends(131)
    term.wait_for_screen([PROMPT + "^\\Quit"])


# What Windows ends a console program stopped by Ctrl+C with; Wine hands a Unix
# parent its low byte.
STATUS_CONTROL_C_EXIT = 0xC000013A


def ctrl_c_stops_the_windows_game(term):
    """As Windows stops any console program: STATUS_CONTROL_C_EXIT, never 0."""
    term.wait_for_range_prompt()
    term.type(b"10" + ENTER)
    term.wait_for_screen([PROMPT + "10", START], cursor=(0, 2))
    term.type(CTRL_C)
    term.ends(STATUS_CONTROL_C_EXIT & 0xFF)


def without_suspend_key():
    """`stty susp undef` on the new terminal (standard input)."""
    modes = termios.tcgetattr(0)
    modes[6][termios.VSUSP] = b"\0"
    termios.tcsetattr(0, termios.TCSANOW, modes)


def setups(args):
    env = dict(os.environ, TERM="xterm")
    ends = [end_of_input_at_the_range_prompt, end_of_input_right_after_a_word_at_the_range,
            end_of_input_right_after_a_word_at_a_guess, end_of_input_at_the_close_prompt]
    # On a Linux terminal Ctrl-D on an empty line ends input; after typed
    # characters it only hands them over, so a word takes a second one.
    linux_keys = dict(end_of_input=CTRL_D, end_echo="", end_after_word=CTRL_D + CTRL_D)
    if args.kind == "linux":
        return [Setup(f"{args.charset} terminal", [args.exe], env, args.charset, **linux_keys,
                      cases=[whole_game] + ends)]
    if args.kind == "play":
        unset = {name: value for name, value in env.items()
                 if name not in ("LANG", "LANGUAGE") and not name.startswith("LC_")}
        utf8 = dict(unset, LANG="C.UTF-8")
        play = [args.script]
        return [
            Setup("LANG unset", play, unset, "UTF-8", **linux_keys, startup=args.startup,
                  cases=[whole_game] + ends + [ctrl_c_stops_the_game,
                                                ctrl_backslash_quits_the_game]),
            Setup("LANG=C.UTF-8", play, utf8, "UTF-8", **linux_keys,
                  cases=[whole_game, ctrl_c_stops_the_game]),
            Setup("LANG=C.UTF-8, release-utf8", play + ["release-utf8"], utf8, "UTF-8",
                  **linux_keys, startup=args.startup, cases=[whole_game, ctrl_c_stops_the_game]),
        ]
    check("the locale zh_CN.UTF-8 is missing (scripts/install-deps test makes it)",
          "zh_CN.utf8" in subprocess.run(["locale", "-a"], capture_output=True,
                                         text=True, check=True).stdout.split())
    zh_cn = dict(env, LANG="zh_CN.UTF-8", LC_ALL="zh_CN.UTF-8")
    wine = dict(command=args.launcher + [args.exe], env=zh_cn, charset="UTF-8",
                takes_over=True)
    # On Windows' console a line that starts with Ctrl+Z ends input. Wine's
    # console leaves the terminal's signal keys on, so a Linux terminal takes
    # Ctrl+Z as suspend (and drops the line typed so far); there Ctrl+D takes
    # its place, and Ctrl+Z works once the terminal has no suspend key.
    return [
        Setup("Wine's console, zh_CN.UTF-8", **wine, end_of_input=CTRL_D + ENTER,
              end_echo="^D", end_after_word=ENTER + CTRL_D + ENTER, startup=args.startup,
              cases=[whole_game] + ends + [ctrl_c_stops_the_windows_game]),
        Setup("Wine's console, zh_CN.UTF-8, stty susp undef", **wine,
              end_of_input=CTRL_Z + ENTER, end_echo="^Z", end_after_word=ENTER + CTRL_Z + ENTER,
              preexec=without_suspend_key, cases=ends),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("kind", choices=("linux", "play", "wine"))
    parser.add_argument("--exe", help="the game (linux, wine)")
    parser.add_argument("--charset", choices=("GBK", "UTF-8"), default="GBK",
                        help="the game's texts, and so the terminal's (linux)")
    parser.add_argument("--script", help="scripts/play (play)")
    parser.add_argument("--launcher", nargs="+", default=["wine"], help="(wine)")
    parser.add_argument("--timeout", type=float, default=20.0, help="seconds for each step")
    parser.add_argument("--startup", type=float, default=0.0,
                        help="extra seconds for the first prompt of a setup")
    args = parser.parse_args()
    if not (args.script if args.kind == "play" else args.exe):
        parser.error(f"{args.kind} needs " + ("--script" if args.kind == "play" else "--exe"))

    passed = failed = 0
    try:
        all_setups = setups(args)
    except Failure as failure:
        print(f"FAIL {failure}")
        return 1
    for setup in all_setups:
        for case in setup.cases:
            name = f"{case.__name__} [{setup.label}]"
            started = time.monotonic()
            try:
                with Terminal(setup, args.timeout) as term:
                    case(term)
                    print(f"ok   {name} ({time.monotonic() - started:.1f} s)")
                    print(term.picture())
                passed += 1
            except Failure as failure:
                failed += 1
                print(f"FAIL {name}: {failure}")
            # Only the first game of a setup may have to wait for a build.
            setup.startup = 0.0
            sys.stdout.flush()
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
