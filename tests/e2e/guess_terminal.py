#!/usr/bin/python3
"""Terminal cases: the game played on a pseudo-terminal and read off its screen.

The pipe cases check bytes; these check what a person sees and does. Keys go
through the terminal's line discipline (or Wine's console), and the output is
read off an emulated screen of 80 by 24 cells (pyte) that decodes the bytes in
the terminal's charset, as a terminal would.

  guess_terminal.py linux --exe build/default/src/guess [--byte-charset GBK|UTF-8]
  guess_terminal.py play --script scripts/play
  guess_terminal.py wine --exe build/windows-x64/src/guess.exe --launcher wine

linux  the game run directly on terminals whose charset its locale variables
       name (LC_ALL, then LC_CTYPE, then LANG; the first that is set and not
       empty): UTF-8 for LANG=C.UTF-8, LANG=en_US.UTF-8 and no locale at all,
       GBK for LANG=zh_CN.GBK, and two that show which variable wins. The game
       must show its texts in the terminal's charset and read the full-width
       digits, signs and space typed in it as ASCII. With standard output a
       pipe, the pipe gets the game's own bytes (--byte-charset, GBK unless the
       game was built with UTF-8 texts) while keys typed on a UTF-8 terminal
       are still read as UTF-8; with standard input a file of those bytes, the
       UTF-8 terminal still shows UTF-8. Ctrl-D ends input. A build with UTF-8
       texts has none to show on a GBK terminal: those setups are skipped.
play   scripts/play as a person runs it, with LANG unset, LANG=C.UTF-8 and
       LANG=zh_CN.GBK. Its first run builds the game, so the first prompt may
       take minutes.
wine   guess.exe in Wine's console, which takes the terminal over, under the
       locales zh_CN.UTF-8, en_US.UTF-8 and C.UTF-8: the console writes and
       reads UTF-8 on the terminal, and the game reads the full-width digits
       typed there as ASCII. Ctrl+D then Enter ends input, and Ctrl+Z then
       Enter on a terminal without a suspend key. Needs the Wine environment of
       the other Windows tests.

Needs pexpect and pyte: Debian's python3-pexpect and python3-pyte, which
Debian's own /usr/bin/python3 sees.
"""

import argparse
import codecs
import errno
import os
import signal
import subprocess
import sys
import tempfile
import termios
import threading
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
BACKSPACE = b"\x7f"  # a Linux terminal's erase key
CTRL_U = b"\x15"
CTRL_W = b"\x17"
LEFT = b"\x1b[D"
CTRL_B = b"\x02"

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
    byte_charset: str = "GBK"  # the game's bytes in a pipe or a file
    takes_over: bool = False  # the program puts the terminal in raw mode itself
    preexec: object = None  # sets up the terminal before the program starts
    startup: float = 0.0  # extra seconds the first prompt may take
    game: str = ""  # the game, where the command is a shell that starts it
    cases: list = field(default_factory=list)
    emulator: str = "pyte"  # pyte, one of ANSWERS_AFTER (pyte that says where its cursor is) or tmux
    size: tuple = (COLUMNS, LINES)


# Widths that a terminal draws otherwise than Unicode's data says: a recent
# emoji narrow (as xterm 379, urxvt and st), and the ambiguous ellipsis wide
# where the terminal is UTF-8 (as a CJK locale's terminal may). A GBK terminal
# draws it narrow, as wcwidth does, where the game would count two cells.
OTHER_WIDTHS = {"\U0001FAE8": 1, "\u2026": 2}


# What xterm 379 answers for its device attributes (ESC [ c), longer than
# VT100's ESC [ ? 1 ; 2 c.
XTERM_ATTRIBUTES = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"


class AnsweringScreen(pyte.Screen):
    """A pyte screen that answers ESC [ 6 n as a terminal does, with the cursor on the last
    column while a wrap is pending, and the device attributes (ESC [ c) as xterm does, in their
    order, `late` seconds after each question; it draws with OTHER_WIDTHS where the
    terminal is UTF-8."""

    def __init__(self, columns, lines, answer, utf8, late=0.0):
        super().__init__(columns, lines)
        self.answer = answer
        self.late = late  # seconds the answer takes
        self.outbox = []  # answers not yet sent, in their order
        self.lock = threading.Lock()
        if utf8:
            table = pyte.screens.wcwidth
            pyte.screens.wcwidth = lambda char: OTHER_WIDTHS.get(char, table(char))

    def report_device_attributes(self, mode=0, **kwargs):
        if mode == 0 and not kwargs.get("private"):
            self.write_process_input(XTERM_ATTRIBUTES)

    def report_device_status(self, mode):
        if mode == 6:
            x = min(self.cursor.x, self.columns - 1) + 1
            self.write_process_input(f"\x1b[{self.cursor.y + 1};{x}R")

    def write_process_input(self, data):
        if not self.late:
            self.answer(data.encode())
            return
        with self.lock:
            self.outbox.append(data.encode())
        threading.Timer(self.late, self._send_first).start()

    def _send_first(self):
        with self.lock:  # sent under the lock too, so that no answer overtakes another
            self.answer(self.outbox.pop(0))


# The emulators that answer, and how many seconds their answers take: at once,
# over a slow link, and later than the game waits the first time.
ANSWERS_AFTER = {"answering": 0.0, "slow": 0.15, "late": 1.5}


class Terminal:
    """One run of a program on a pseudo-terminal, and the screen it makes. Standard input
    or output may be something else instead (start)."""

    def __init__(self, setup, timeout):
        self.setup = setup
        self.timeout = timeout
        columns, lines = setup.size
        if setup.emulator in ANSWERS_AFTER:
            self.screen = AnsweringScreen(columns, lines, lambda data: self.child.send(data),
                                          setup.charset == "UTF-8",
                                          late=ANSWERS_AFTER[setup.emulator])
        else:
            self.screen = pyte.Screen(columns, lines)
        self.stream = pyte.Stream(self.screen)
        self.decoder = codecs.getincrementaldecoder(setup.charset)(errors="replace")
        self.output_ended = False
        self.written = b""  # all that the program wrote to the terminal
        self.child = None
        self.files = tempfile.TemporaryDirectory(prefix="guess_terminal.")
        self.pipe = None  # the end of the pipe that is standard output the test reads
        self.piped = b""  # what came through it so far

    def start(self, stdin=None, stdout_pipe=False):
        """Starts the program. `stdin`: bytes read from a file in place of the terminal.
        `stdout_pipe`: standard output a pipe, read into `piped`, in place of the terminal."""
        redirections = []  # (path, how the program opens it, descriptor)
        if stdin is not None:
            path = os.path.join(self.files.name, "input")
            with open(path, "wb") as file:
                file.write(stdin)
            redirections.append((path, os.O_RDONLY, 0))
        if stdout_pipe:
            # A named pipe, as the program's descriptors are all closed before it starts
            # but the terminal's. Opened here first, so that the program's open waits for
            # no reader.
            path = os.path.join(self.files.name, "output")
            os.mkfifo(path)
            self.pipe = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
            redirections.append((path, os.O_WRONLY, 1))

        def preexec():
            # The game keeps ignored what whoever started it ignored: a test run
            # started so (nohup, a script's `command &`) must not pass that on.
            for number in signal.valid_signals():
                if signal.getsignal(number) == signal.SIG_IGN:
                    signal.signal(number, signal.SIG_DFL)
            if self.setup.preexec:
                self.setup.preexec()
            for path, flags, descriptor in redirections:
                opened = os.open(path, flags)
                os.dup2(opened, descriptor)
                os.close(opened)

        command = [part.replace("{folder}", self.files.name) for part in self.setup.command]
        columns, lines = self.setup.size
        self.child = pexpect.spawn(command[0], command[1:], env=self.setup.env,
                                   dimensions=(lines, columns), preexec_fn=preexec)

    def __enter__(self):
        return self

    def __exit__(self, exc_type, exc, traceback):
        self.stop()

    def stop(self):
        """Ends the program and anything it left on the terminal's process group."""
        if self.child is not None:
            group = self.child.pid
            self.child.close(force=True)
            try:
                os.killpg(group, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.pipe is not None:
            os.close(self.pipe)
        self.files.cleanup()

    # Reading the screen, and the pipe.

    def _pump(self, seconds):
        """Puts on the screen what the program writes within `seconds`."""
        self._read_pipe()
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
        self.written += data
        self.stream.feed(self.decoder.decode(data))

    def _read_pipe(self):
        while self.pipe is not None:
            try:
                data = os.read(self.pipe, 65536)
            except OSError as error:
                if error.errno == errno.EAGAIN:  # nothing yet
                    return
                raise
            if not data:  # no writer (yet, or any more)
                return
            self.piped += data

    def lines(self):
        """The screen's lines without trailing blanks, up to the last one written."""
        shown = [line.rstrip() for line in self.screen.display]
        while shown and not shown[-1]:
            shown.pop()
        return shown

    def cursor(self):
        return self.screen.cursor.x, self.screen.cursor.y

    def resize(self, columns, lines):
        """The window takes a new size: pyte keeps its rows, cut at a narrower width, as
        xterm does, and the program is told (SIGWINCH)."""
        self._pump(0.1)  # what was written at the old size lands there first
        self.screen.resize(lines, columns)
        self.child.setwinsize(lines, columns)

    def picture(self):
        x, y = self.cursor()
        shown = "\n".join([f"    screen, cursor at line {y + 1}, column {x + 1}:"]
                          + [f"    |{line}" for line in self.lines()])
        if self.pipe is not None:
            shown += f"\n    pipe: {self.piped!r}"
        return shown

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

    def wait_for_pipe(self, want):
        """Waits until the pipe has brought the bytes `want`, and no others."""
        self.wait_until(f"the pipe should bring {want!r}",
                        lambda: self.piped == want or not want.startswith(self.piped))
        check(f"the pipe brought other bytes than {want!r}\n{self.picture()}", self.piped == want)

    def wait_for_range_prompt_anywhere(self):
        """The prompt is the last thing on the screen, however narrow."""
        self.wait_until("the range prompt", lambda: "".join(self.lines()) == PROMPT,
                        timeout=self.timeout + self.setup.startup)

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

    def keys(self, text):
        """What typing `text` sends: its bytes in the terminal's charset."""
        return text.encode(self.setup.charset)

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


class TmuxTerminal(Terminal):
    """The program in a window of tmux, a real terminal emulator that answers where its
    cursor stands and reflows its rows when the window takes a new width; its screen read
    with capture-pane."""

    def __init__(self, setup, timeout):
        super().__init__(setup, timeout)
        self.socket = os.path.join(self.files.name, "tmux")
        self.ended = False

    def tmux(self, *arguments):
        return subprocess.run(["tmux", "-S", self.socket, *arguments], env=self.setup.env,
                              capture_output=True, check=True).stdout.decode()

    def start(self, stdin=None, stdout_pipe=False):
        columns, lines = self.setup.size
        configuration = os.path.join(self.files.name, "tmux.conf")
        with open(configuration, "w", encoding="utf-8") as file:
            file.write("set-option -g remain-on-exit on\n")
        # The status, written by a shell that waits for the game: tmux may lose it.
        self.status_file = os.path.join(self.files.name, "status")
        self.tmux("-f", configuration, "new-session", "-d", "-x", str(columns), "-y", str(lines),
                  "sh", "-c", f'"$0" "$@"; echo $? >{self.status_file}', *self.setup.command)

    def stop(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)
        self.files.cleanup()

    def _pump(self, seconds):
        time.sleep(min(seconds, 0.05))

    # The rows that went up into tmux's history count as the screen's: a narrower
    # window pushes rows up there as it reflows them.
    def lines(self):
        shown = [line.rstrip() for line in
                 self.tmux("capture-pane", "-p", "-S", "-").split("\n")]
        while shown and not shown[-1]:
            shown.pop()
        return shown

    def cursor(self):
        x, y, history = self.tmux("display-message", "-p",
                                  "#{cursor_x} #{cursor_y} #{history_size}").split()
        return int(x), int(y) + int(history)

    def raw_mode(self):
        return True

    def type(self, keys):
        for start in range(0, len(keys), 256):
            self.tmux("send-keys", "-H", *[f"{byte:02x}" for byte in keys[start:start + 256]])

    def resize(self, columns, lines):
        self.tmux("resize-window", "-x", str(columns), "-y", str(lines))

    def waits(self, seconds=0.5):
        before = (self.lines(), self.cursor())
        time.sleep(seconds)
        check(f"the screen should not change\n{self.picture()}",
              (self.lines(), self.cursor()) == before)

    def ends(self, want_status):
        def written():
            try:
                with open(self.status_file, encoding="ascii") as file:
                    return file.read().strip()
            except FileNotFoundError:
                return ""

        self.wait_until("the program should end", lambda: written() != "")
        status = int(written())
        check(f"exit status {status}, want {want_status}\n{self.picture()}",
              status == want_status)


# Each case plays one game on a terminal of its own; the runner shows the final screen.


def game_started(term, fanw):
    """Starts the program and enters the range `fanw`; the screen's lines so far."""
    term.start()
    term.wait_for_range_prompt()
    term.type(b"%d" % fanw + ENTER)
    want = [PROMPT + str(fanw), START]
    term.wait_for_screen(want, cursor=(0, len(want)))
    return want


def whole_game(term):
    """Binary search by the hints on the screen, blank lines, then a letter closes."""
    fanw = 100
    want = game_started(term, fanw)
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


# A game whose every text is known in advance, typed in the full-width forms a
# Chinese input method gives, which the game reads as their ASCII twins: a range
# of -1 leaves 1 the only answer. Each line typed, and the texts it brings.
FULL_WIDTH_GAME = [
    ("－１", [START]),  # a full-width minus
    ("０", [TOO_SMALL]),
    ("＋１0", [TOO_BIG]),  # a full-width plus, and full-width and ASCII digits in one number
    ("　１", [result(3), CLOSE]),  # after an ideographic space
]
CLOSE_KEY = "x"


def every_text_typed_full_width(term):
    """The game shows each text as it comes and reads each full-width line as a number."""
    term.start()
    term.wait_for_range_prompt()
    want = []
    line = PROMPT
    for typed, texts in FULL_WIDTH_GAME:
        term.type(term.keys(typed) + ENTER)
        want += [line + typed] + texts
        term.wait_for_screen(want, cursor=(0, len(want)))
        line = ""
    term.type(term.keys(CLOSE_KEY) + ENTER)
    term.ends(1)
    want.append(CLOSE_KEY)
    term.wait_for_screen(want, cursor=(0, len(want)))


KEYCAP_ONE = "1\ufe0f\u20e3"  # 1️⃣, as an emoji picker or a phone's keyboard gives it


def a_keycap_is_no_guess(term):
    """A keycap is a symbol, not its digit: with 1 the only answer, 1️⃣ is no guess,
    so it neither wins nor closes the game, and 1 then wins with one guess."""
    term.start()
    term.wait_for_range_prompt()
    term.type(term.keys(KEYCAP_ONE) + ENTER)  # no range: asked again
    term.wait_until("the range should be asked again", lambda: term.lines()[-1:] == [PROMPT])
    term.type(b"1" + ENTER)
    term.wait_until("the game should start", lambda: term.lines()[-1:] == [START])
    term.type(term.keys(KEYCAP_ONE) + ENTER)
    # The digit shows before its marks and the line's end are echoed: wait for the end.
    term.wait_until("the keycap's line should be echoed",
                    lambda: len(term.lines()) == 4 and term.cursor() == (0, 4))
    term.waits()
    check(f"a keycap is no guess\n{term.picture()}", term.lines()[-1] != START
          and result(1) not in term.lines())
    want = term.lines() + ["1", result(1), CLOSE]
    term.type(b"1" + ENTER)
    term.wait_for_screen(want, cursor=(0, len(want)))
    term.waits()
    term.type(b"x" + ENTER)
    term.ends(1)


def output_to_a_pipe(term):
    """Standard output a pipe: it gets the game's own bytes, whatever the terminal's
    charset, while the keys typed on the terminal are read in the terminal's."""
    term.start(stdout_pipe=True)
    charset = term.setup.byte_charset
    want = PROMPT.encode(charset)
    typed = []
    for line, texts in FULL_WIDTH_GAME:
        # Each text reaches the pipe before the game waits for the next line.
        term.wait_for_pipe(want)
        term.type(term.keys(line) + ENTER)
        typed.append(line)
        want += b"".join(text.encode(charset) + b"\n" for text in texts)
    term.wait_for_pipe(want)
    term.type(term.keys(CLOSE_KEY) + ENTER)
    term.ends(1)
    typed.append(CLOSE_KEY)
    # The terminal shows only the keys it echoed, and no message.
    term.wait_for_screen(typed, cursor=(0, len(typed)))
    term.wait_for_pipe(want)


def input_from_a_file(term):
    """Standard input a file of the game's own bytes: the terminal still shows its charset,
    and the file's full-width forms read as numbers."""
    lines = [line for line, _ in FULL_WIDTH_GAME] + [CLOSE_KEY]
    term.start(stdin="".join(line + "\n" for line in lines).encode(term.setup.byte_charset))
    term.ends(1)
    # Nothing typed, nothing echoed: the start notice follows the prompt on its line.
    texts = [text for _, texts in FULL_WIDTH_GAME for text in texts]
    want = [PROMPT + texts[0]] + texts[1:]
    term.wait_for_screen(want, cursor=(0, len(want)))


def end_of_input_at_the_range_prompt(term):
    """Ends the game with status 2; the next line starts on a line of its own."""
    term.start()
    term.wait_for_range_prompt()
    term.type(term.setup.end_of_input)
    term.ends(2)
    term.wait_until("the cursor should be at the start of a line below the prompt",
                    lambda: term.lines() == [PROMPT + term.setup.end_echo]
                    and term.cursor()[0] == 0 and term.cursor()[1] > 0)


WORD = "abc"


def end_of_input_right_after_a_word_at_the_range(term):
    """A word that is not a number, then end of input: status 2."""
    term.start()
    term.wait_for_range_prompt()
    term.type(WORD.encode() + term.setup.end_after_word)
    term.ends(2)
    # The dropped word asks for the range again, then input ends on a line of its own.
    check(f"the screen should show the prompt, the word, the prompt\n{term.picture()}",
          "".join(term.lines()) == PROMPT + WORD + PROMPT + term.setup.end_echo
          and term.cursor()[0] == 0)


def end_of_input_right_after_a_word_at_a_guess(term):
    """The same while guessing."""
    want = game_started(term, 10)
    term.type(WORD.encode() + term.setup.end_after_word)
    term.ends(2)
    check(f"the word should follow the start notice\n{term.picture()}",
          term.lines()[: len(want)] == want
          and "".join(term.lines()[len(want):]) == WORD + term.setup.end_echo)


def end_of_input_at_the_close_prompt(term):
    """The game was won: status 1."""
    want = game_started(term, 1)
    term.type(b"1" + ENTER)
    want += ["1", result(1), CLOSE]
    term.wait_for_screen(want, cursor=(0, len(want)))
    term.type(term.setup.end_of_input)
    term.ends(1)
    if term.setup.end_echo:
        want.append(term.setup.end_echo)
    check(f"the won game should stay on the screen\n{term.picture()}", term.lines() == want)


def ctrl_c_stops_the_game(term):
    """Status 130, as for any program stopped by Ctrl-C, and no message."""
    term.start()
    term.wait_for_range_prompt()
    term.type(CTRL_C)
    term.ends(130)
    term.wait_for_screen([PROMPT + "^C"])


def ctrl_backslash_quits_the_game(term):
    """Status 131, as for any program stopped by Ctrl-\\, and no message: the script has
    become the game, so no shell of its own is left to say Quit."""
    term.start()
    term.wait_for_range_prompt()
    term.type(CTRL_BACKSLASH)
    term.ends(131)
    term.wait_for_screen([PROMPT + "^\\"])


# Corrections a player makes, typed as the first guess of a game of range 1,
# whose answer is 1: the game wins at once only if it read 1, and the line on
# the screen must show 1. Each is a name and the keys, in the terminal's charset.
CORRECTIONS = [
    ("backspace_over_a_full_width_digit", lambda keys: keys("２") + BACKSPACE + b"1"),
    ("backspace_over_two_full_width_digits", lambda keys: keys("５０") + BACKSPACE * 2 + b"1"),
    ("backspace_over_a_chinese_character", lambda keys: keys("大") + BACKSPACE + b"1"),
    ("ctrl_u_over_full_width_digits", lambda keys: keys("５０") + CTRL_U + b"1"),
    ("ctrl_w_over_a_full_width_word", lambda keys: b"1 " + keys("５０") + CTRL_W),
    ("an_arrow_key_left_out", lambda keys: b"1" + LEFT),
    # Past the screen's 80 columns, the line wraps, and erasing goes back up.
    ("backspace_up_a_wrapped_line", lambda keys: b"1" + b"0" * 99 + BACKSPACE * 99),
    ("ctrl_u_over_a_wrapped_line", lambda keys: keys("９") * 50 + CTRL_U + b"1"),
]


def correction_case(name, keys_of, ends=lambda term: term.ends(1),
                    doc="The line on the screen after the correction is the number the game read."):
    def case(term):
        want = game_started(term, 1)
        term.type(keys_of(term.keys) + ENTER)
        want += ["1", result(1), CLOSE]
        term.wait_for_screen(want, cursor=(0, len(want)))
        term.waits()  # nothing of the keys is left over to close the game
        term.type(b"x" + ENTER)
        ends(term)

    case.__name__ = name
    case.__doc__ = doc
    return case


def paste_past_the_bound(term):
    """A paste longer than a line: the first 4,095 bytes are taken, shown and read (0…01,
    which wins), the rest refused; a game that read them would answer 大了 to 0…012345."""
    game_started(term, 1)
    term.type(b"0" * 4094 + b"1" + b"2345" + ENTER)
    shown_last = "0" * (4095 % COLUMNS - 1) + "1"
    term.wait_until("the end of the paste, then the win",
                    lambda: term.lines()[-3:] == [shown_last, result(1), CLOSE])
    check(f"only the pasted zeros above\n{term.picture()}",
          all(line == "0" * COLUMNS for line in term.lines()[:-3]))
    term.type(b"x" + ENTER)
    term.ends(1)


def typed_before_the_game_waits(term):
    """Keys typed while the game starts are shown once, by the terminal, and read."""
    term.start()
    term.type(b"1" + ENTER + b"1" + ENTER)  # the command waits a second before the game
    want = ["1", "1", PROMPT + START, result(1), CLOSE]
    term.wait_for_screen(want, cursor=(0, len(want)), timeout=term.timeout + 1)
    term.waits()
    term.type(b"x" + ENTER)
    term.ends(1)


def echo_off_stays_off(term):
    """On a terminal whose echo is off (`stty -echo`), typed keys stay unseen."""
    term.start()
    term.wait_for_range_prompt()
    term.type(b"1" + ENTER + b"1" + ENTER)
    want = [PROMPT + START, result(1), CLOSE]
    term.wait_for_screen(want, cursor=(0, len(want)))
    term.type(b"x" + ENTER)
    term.ends(1)


def without_echo():
    modes = termios.tcgetattr(0)
    modes[3] &= ~termios.ECHO
    termios.tcsetattr(0, termios.TCSANOW, modes)


def word_then_end_of_file_key(term):
    """A word handed over by Ctrl-D without Enter: the next text starts on a line of its own."""
    want = game_started(term, 1)
    term.type(b"5" + CTRL_D)
    term.wait_for_screen(want + ["5"], cursor=(1, len(want)))
    term.waits()  # 5 may go on: the game waits for more
    term.type(b" " + CTRL_D)
    want += ["5", TOO_BIG]
    term.wait_for_screen(want, cursor=(0, len(want)))
    term.type(b"1" + ENTER + b"x" + ENTER)
    term.ends(1)


# In a shell with job control, as a person plays: `stty -g` before the game,
# after it, and while Ctrl-Z has it stopped must be the same.
SHELL_PROMPT = "$ "


def shell_command(term, command):
    """Types a command at the shell's prompt."""
    term.wait_until("the shell's prompt", lambda: term.lines()[-1:] == [SHELL_PROMPT.rstrip()])
    term.type(command.encode() + ENTER)


def run_in_shell(term, command=None):
    """Starts the shell, records the terminal's modes, starts the game from it (or `command`)
    and waits until the game reads the range with the terminal in its editing modes. Returns
    the modes' folder. (Each command on a line of its own: the shell drops the rest of a line
    after Ctrl-C.)"""
    folder = term.files.name
    term.start()
    shell_command(term, f"stty -g >{folder}/before; clear")
    term.wait_until("a clear screen", lambda: term.lines() == ["$"])
    shell_command(term, command or term.setup.game)
    term.wait_until("the range prompt", lambda: term.lines()[-1:] == [PROMPT])
    term.wait_until("the game should edit the line itself", term.raw_mode)
    return folder


def modes(folder, when):
    with open(os.path.join(folder, when)) as file:
        return file.read()


def ends_in_shell(term, folder, status):
    shell_command(term, f'echo "status $?"; stty -g >{folder}/after')
    term.wait_until(f"the shell should say status {status}, then prompt again",
                    lambda: term.lines()[-2:] == [f"status {status}", SHELL_PROMPT.rstrip()])
    check(f"the modes after the game should be those before\n{term.picture()}",
          modes(folder, "after") == modes(folder, "before"))


def way_out_case(name, status, leave):
    def case(term):
        folder = run_in_shell(term)
        leave(term)
        ends_in_shell(term, folder, status)

    case.__name__ = "modes_put_back_after_" + name
    case.__doc__ = "The terminal's modes after the game are those it found."
    return case


def signal_game(signal_number):
    def leave(term):
        os.kill(os.tcgetpgrp(term.child.child_fd), signal_number)
    return leave


WAYS_OUT = [
    ("a_win", 1, lambda term: term.type(b"1" + ENTER + b"1" + ENTER + b"x" + ENTER)),
    ("the_end_of_input", 2, lambda term: term.type(CTRL_D)),
    ("ctrl_c", 130, lambda term: term.type(b"4" + CTRL_C)),
    ("ctrl_backslash", 131, lambda term: term.type(b"4" + CTRL_BACKSLASH)),
    ("sigterm", 128 + signal.SIGTERM, signal_game(signal.SIGTERM)),
    ("sighup", 128 + signal.SIGHUP, signal_game(signal.SIGHUP)),
]


def corrected_after_fg(term, command, folder):
    """After `fg` of `command`, stopped with ４ typed at the range prompt: the line is shown
    again under the command, corrected to 1, and the game won and ended in the shell."""
    term.wait_until("the line shown again after fg",
                    lambda: term.lines()[-2:] == [command, PROMPT + "４"])
    term.wait_until("the game's modes again", term.raw_mode)
    term.type(BACKSPACE + b"1" + ENTER)
    term.wait_until("the range read as shown", lambda: term.lines()[-2:] == [PROMPT + "1", START])
    term.type(b"1" + ENTER + b"x" + ENTER)
    ends_in_shell(term, folder, 1)


def suspended_mid_line(term, command=None):
    """Ctrl-Z mid-line gives the shell its terminal as it was; `fg` shows the line again,
    and the line is finished as if never stopped."""
    command = command or term.setup.game
    folder = run_in_shell(term, command)
    term.type(term.keys("４"))
    term.wait_until("the key shown", lambda: term.lines()[-1:] == [PROMPT + "４"])
    term.type(CTRL_Z)
    shell_command(term, f"stty -g >{folder}/stopped; fg")
    corrected_after_fg(term, command, folder)
    check(f"the modes while stopped should be those before\n{term.picture()}",
          modes(folder, "stopped") == modes(folder, "before"))


def put_in_the_background_mid_line(term):
    """Ctrl-Z, `bg`, then `fg`, which sends no SIGCONT to a game running in the background:
    the game waits for the terminal without reading the shell's keys, then edits the line
    again as it was."""
    folder = run_in_shell(term)
    term.type(term.keys("４"))
    term.wait_until("the key shown", lambda: term.lines()[-1:] == [PROMPT + "４"])
    term.type(CTRL_Z)
    shell_command(term, "bg")
    shell_command(term, "true")  # keys for the shell while the game waits in the background
    shell_command(term, "fg")
    corrected_after_fg(term, term.setup.game, folder)


def started_in_the_background(term):
    """`guess &`, then `fg`: the game waits for the terminal before it looks at its modes, so
    it edits the line once it has it: the range prompt, written from the background onto the
    shell's line, shown again under the command; a full-width digit erased, 1 read."""
    folder = term.files.name
    term.start()
    shell_command(term, f"stty -g >{folder}/before; clear")
    term.wait_until("a clear screen", lambda: term.lines() == ["$"])
    shell_command(term, f"{term.setup.game} & echo $! >{folder}/game")
    pid = game_process(term)
    term.wait_until("the game stopped in the background", lambda: process_state(pid) == "T")
    term.type(b"fg" + ENTER)
    term.wait_until("the range prompt shown again after fg",
                    lambda: term.lines()[-2:] == [term.setup.game, PROMPT])
    term.wait_until("the game's modes", term.raw_mode)
    term.type(term.keys("２") + BACKSPACE + b"1" + ENTER)
    term.wait_until("the range read as shown",
                    lambda: term.lines()[-2:] == [PROMPT + "1", START])
    term.type(b"1" + ENTER + b"x" + ENTER)
    ends_in_shell(term, folder, 1)


def process_state(pid):
    """The state letter of process `pid` (T: stopped), or None once it is gone."""
    try:
        with open(f"/proc/{pid}/stat") as file:
            return file.read().rsplit(")", 1)[1].split()[0]
    except (FileNotFoundError, ProcessLookupError):
        return None


def suspended_mid_line_under_a_wrapper(term):
    """The same with the game started by a program that Ctrl-Z may stop first, so that the
    shell has the terminal back before the game puts its modes back."""
    suspended_mid_line(term, f"sh -c '\"$0\"; exit $?' {term.setup.game}")


def pending_in_group(group, signal_number):
    """Whether a process of the group `group` has `signal_number` pending."""
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat") as file:
                if int(file.read().rsplit(")", 1)[1].split()[2]) != group:
                    continue
            with open(f"/proc/{entry}/status") as file:
                masks = [int(line.split()[1], 16) for line in file
                         if line.startswith(("SigPnd:", "ShdPnd:"))]
        except (FileNotFoundError, ProcessLookupError, NotADirectoryError, ValueError):
            continue
        if any(mask & (1 << (signal_number - 1)) for mask in masks):
            return True
    return False


def game_gone(term, pid):
    """Whether the process `pid` has ended: gone, or a zombie its shell has not reaped yet."""
    try:
        with open(f"/proc/{pid}/stat") as file:
            return file.read().rsplit(")", 1)[1].split()[0] == "Z"
    except (FileNotFoundError, ProcessLookupError):
        # (Reaped between the open and the read: the read then fails with ESRCH.)
        return True


def killed_while_stopped(term):
    """`kill %1` on a game that Ctrl-Z stopped: the shell sends SIGTERM and SIGCONT, and the
    game, in the background, ends at once, leaving the terminal's modes to the shell (had it
    set them from there, SIGTTOU would have stopped it again)."""
    folder = run_in_shell(term)
    game = os.tcgetpgrp(term.child.child_fd)
    term.type(b"4")
    term.wait_until("the key shown", lambda: term.lines()[-1:] == [PROMPT + "4"])
    term.type(CTRL_Z)
    shell_command(term, "kill %1")
    term.wait_until("the game should end at once", lambda: game_gone(term, game))
    # (When the shell says that its job ended, before which prompt, is its own affair.)
    shell_command(term, f"stty -g >{folder}/after; echo saved")
    term.wait_until("the modes saved", lambda: term.lines()[-2:] == ["saved", SHELL_PROMPT.rstrip()])
    check(f"the modes after the game should be those before\n{term.picture()}",
          modes(folder, "after") == modes(folder, "before"))


def stty_while_stopped_is_kept(term):
    """A `stty` typed while Ctrl-Z has the game stopped is the terminal's setting from then
    on: the game edits with the word-erase key it names, and leaves it set at the end."""
    folder = run_in_shell(term)
    term.type(b"4")
    term.wait_until("the key shown", lambda: term.lines()[-1:] == [PROMPT + "4"])
    term.type(CTRL_Z)
    shell_command(term, f"stty werase ^B; stty -g >{folder}/before; fg")
    term.wait_until("the line shown again after fg", lambda: term.lines()[-1:] == [PROMPT + "4"])
    term.wait_until("the game's modes again", term.raw_mode)
    term.type(CTRL_B + b"1" + ENTER)
    term.wait_until("the range read", lambda: term.lines()[-1:] == [START])
    check(f"Ctrl-B should have erased the 4\n{term.picture()}", term.lines()[-2] == PROMPT + "1")
    term.type(b"1" + ENTER + b"x" + ENTER)
    ends_in_shell(term, folder, 1)


# Started where no shell has job control (`xterm -e guess`, `script -qc guess`, `ssh -t`):
# the game's process group is orphaned, and the kernel discards a stop. The command records
# `stty -g` before and after the game; the game is the first of the group's processes that
# is not the shell.
WITHOUT_JOB_CONTROL = 'stty -g >{folder}/before; "$0"; s=$?; stty -g >{folder}/after; exit $s'


def modes_kept(term, status):
    term.ends(status)
    folder = term.files.name
    check(f"the modes after the game should be those before\n{term.picture()}",
          modes(folder, "after") == modes(folder, "before"))


def ctrl_z_without_job_control(term):
    """Ctrl-Z mid-line, a stop that no shell takes: the game goes on editing the line, shown
    again below the ^Z, and the erases that follow erase it."""
    want = game_started(term, 1)
    term.type(b"12")
    term.wait_for_screen(want + ["12"])
    term.type(CTRL_Z)
    want += ["12^Z", "12"]
    term.wait_for_screen(want, cursor=(2, len(want) - 1))
    term.wait_until("the game's modes again", term.raw_mode)
    term.type(BACKSPACE * 2 + b"1" + ENTER)
    want[-1] = "1"
    want += [result(1), CLOSE]
    term.wait_for_screen(want, cursor=(0, len(want)))
    term.type(b"x" + ENTER)
    modes_kept(term, 1)


def stopped_and_continued_from_outside(term):
    """`kill -TSTP` then `kill -CONT` from another program: the line stays as it was, shown
    once, and the keys after it edit it."""
    term.start()
    term.wait_for_range_prompt()
    term.type(b"12")
    term.wait_for_screen([PROMPT + "12"])
    term.wait_until("the game edits the line", term.raw_mode)
    group = os.tcgetpgrp(term.child.child_fd)
    os.killpg(group, signal.SIGTSTP)
    # A SIGCONT would drop a SIGTSTP still pending: it is sent once the group has taken it.
    term.wait_until("the group should take SIGTSTP",
                    lambda: not pending_in_group(group, signal.SIGTSTP))
    os.killpg(group, signal.SIGCONT)
    term.waits()
    term.wait_until("the game's modes again", term.raw_mode)
    term.type(BACKSPACE * 2 + b"1" + ENTER)
    want = [PROMPT + "1", START]
    term.wait_for_screen(want, cursor=(0, len(want)))
    term.type(b"1" + ENTER + b"x" + ENTER)
    modes_kept(term, 1)


# `setsid guess` with its streams on a terminal that is not its controlling one: the
# command records the game's process (sh execs setsid, which execs the game) and `stty -g`
# before and after.
OUTSIDE_ITS_SESSION = ('stty -g >{folder}/before; sh -c \'echo $$ >{folder}/game; exec setsid "$0"\' '
                       '"$0"; s=$?; stty -g >{folder}/after; exit $s')


def game_process(term):
    term.wait_until("the game's process", lambda: os.path.exists(
        os.path.join(term.files.name, "game")) and modes(term.files.name, "game").strip())
    return int(modes(term.files.name, "game"))


def outside_its_session_case(name, status, leave):
    def case(term):
        term.start()
        term.wait_for_range_prompt()
        term.wait_until("the game edits the line", term.raw_mode)
        leave(term)
        modes_kept(term, status)

    case.__name__ = "modes_put_back_outside_its_session_after_" + name
    case.__doc__ = ("On a terminal that is not the game's controlling one, the modes after the"
                    " game are those it found.")
    return case


def signal_the_game(signal_number):
    def leave(term):
        term.type(b"4")
        term.wait_for_screen([PROMPT + "4"])
        os.kill(game_process(term), signal_number)
    return leave


WAYS_OUT_OUTSIDE_ITS_SESSION = [
    ("a_win", 1, lambda term: term.type(b"1" + ENTER + b"1" + ENTER + b"x" + ENTER)),
    ("the_end_of_input", 2, lambda term: term.type(CTRL_D)),
    ("sigint", 128 + signal.SIGINT, signal_the_game(signal.SIGINT)),
    ("sigterm", 128 + signal.SIGTERM, signal_the_game(signal.SIGTERM)),
    ("sighup", 128 + signal.SIGHUP, signal_the_game(signal.SIGHUP)),
    # Every other signal that ends the game (bash would put its own modes back
    # after these, so they are sent where no shell does).
    ("sigalrm", 128 + signal.SIGALRM, signal_the_game(signal.SIGALRM)),
    ("sigusr1", 128 + signal.SIGUSR1, signal_the_game(signal.SIGUSR1)),
    ("sigxcpu", 128 + signal.SIGXCPU, signal_the_game(signal.SIGXCPU)),
    ("a_real_time_signal", 128 + signal.SIGRTMIN + 2, signal_the_game(signal.SIGRTMIN + 2)),
]


# Signals that whoever started the game ignored, as nohup ignores SIGHUP: the
# same start outside its session, after a trap that ignores them.
IGNORED_AT_THE_START = [signal.SIGHUP, signal.SIGUSR2, signal.SIGRTMIN + 3]
WITH_SIGNALS_IGNORED = OUTSIDE_ITS_SESSION.replace(
    "sh -c '", "sh -c 'trap \"\" " + " ".join(str(int(number)) for number in IGNORED_AT_THE_START)
    + "; ", 1)


def signal_masks(pid):
    """The signals the process `pid` ignores and those it has a handler for, as numbers."""
    with open(f"/proc/{pid}/status") as file:
        masks = {line.split(":")[0]: int(line.split()[1], 16) for line in file
                 if line.startswith(("SigIgn:", "SigCgt:"))}

    def numbers(mask):
        return {number for number in range(1, 65) if mask & (1 << (number - 1))}
    return numbers(masks["SigIgn"]), numbers(masks["SigCgt"])


def ignored_signals_stay_ignored(term):
    """What whoever started the game ignored stays ignored once the game edits the line, and
    sent, ends nothing; every other signal that ends the game has its handler."""
    term.start()
    term.wait_for_range_prompt()
    term.wait_until("the game edits the line", term.raw_mode)
    pid = game_process(term)
    ignored, caught = signal_masks(pid)
    for number in IGNORED_AT_THE_START:
        check(f"signal {int(number)} should stay ignored",
              number in ignored and number not in caught)
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGUSR1, signal.SIGRTMIN, signal.SIGRTMAX,
                   signal.SIGSEGV, signal.SIGTSTP, signal.SIGCONT, signal.SIGWINCH):
        check(f"signal {int(number)} should have the game's handler",
              number in caught and number not in ignored)
    for number in IGNORED_AT_THE_START:
        os.kill(pid, number)
    term.type(b"1" + ENTER + b"1" + ENTER + b"x" + ENTER)
    modes_kept(term, 1)


def edited_outside_its_session(term):
    """The line is still edited there: a full-width digit erased, 1 read."""
    want = game_started(term, 1)
    term.type(term.keys("２") + BACKSPACE + b"1" + ENTER)
    want += ["1", result(1), CLOSE]
    term.wait_for_screen(want, cursor=(0, len(want)))
    term.type(b"x" + ENTER)
    modes_kept(term, 1)


# `guess </dev/tty`: standard input is the terminal by another name.
FROM_DEV_TTY = 'stty -g >{folder}/before; "$0" </dev/tty; s=$?; stty -g >{folder}/after; exit $s'


def from_dev_tty_case(name, keys_of):
    return correction_case(name + "_from_dev_tty", keys_of, ends=lambda term: modes_kept(term, 1),
                           doc="Standard input opened as /dev/tty: the game edits the line there too.")


def with_iutf8(on):
    """The terminal's iutf8 flag, which tells the kernel's line editing that keys are UTF-8."""
    def preexec():
        modes = termios.tcgetattr(0)
        iutf8 = getattr(termios, "IUTF8", 0o40000)
        modes[0] = (modes[0] | iutf8) if on else (modes[0] & ~iutf8)
        termios.tcsetattr(0, termios.TCSANOW, modes)
    return preexec


# What Windows ends a console program stopped by Ctrl+C with; Wine hands a Unix
# parent its low byte.
STATUS_CONTROL_C_EXIT = 0xC000013A


def ctrl_c_stops_the_windows_game(term):
    """As Windows stops any console program: STATUS_CONTROL_C_EXIT, never 0."""
    game_started(term, 10)
    term.type(CTRL_C)
    term.ends(STATUS_CONTROL_C_EXIT & 0xFF)


def without_suspend_key():
    """`stty susp undef` on the new terminal (standard input)."""
    modes = termios.tcgetattr(0)
    modes[6][termios.VSUSP] = b"\0"
    termios.tcsetattr(0, termios.TCSANOW, modes)


# What tells the game a terminal's kind besides TERM, set by the terminal the tests run in.
KIND_VARIABLES = ("TMUX", "XTERM_VERSION", "VTE_VERSION", "KONSOLE_VERSION", "TERM_PROGRAM",
                  "WT_SESSION")


def locale_env(**variables):
    """This environment on an xterm of no kind the game can tell (as one reached through
    ssh), with no locale variables but `variables`."""
    env = {name: value for name, value in os.environ.items()
           if name not in ("LANG", "LANGUAGE") + KIND_VARIABLES and not name.startswith("LC_")}
    return dict(env, TERM="xterm", **variables)


def check_locales(*names):
    """The terminals' locales are installed, as where a person plays. (Wine's console
    takes its charset from the installed locale.)"""
    installed = subprocess.run(["locale", "-a"], capture_output=True, text=True,
                               check=True).stdout.split()
    missing = [name for name in names if name not in installed]
    check(f"the locales {missing} are missing (scripts/install-deps test makes them)",
          not missing)


# The screen right, whatever the window and the characters: each case plays a
# game of range 1, which the first guess of 1 wins at once, with the range (or
# the guess) typed with a correction that went wrong on some terminal.


def won_with_range_one(term, range_row):
    """The range read was 1: the game started, and 1 wins it. `range_row`: what the last row
    of the range's line shows."""
    term.wait_until("the game should start", lambda: term.lines()[-1:] == [START])
    check(f"the range's last row shows {range_row!r}\n{term.picture()}",
          term.lines()[-2:-1] == [range_row])
    term.type(b"1" + ENTER)
    term.wait_until("the win", lambda: "".join(term.lines()).endswith(
        "1" + result(1) + CLOSE))
    term.type(b"x" + ENTER)
    term.ends(1)


def resized_on_a_terminal_of_no_kind_known(term):
    """A terminal that keeps its rows on a new width, of no kind the game knows (xterm
    through ssh, which passes on no XTERM_VERSION): a line of two rows, the window
    halved, where the cursor's column is alike for rows kept and rows rewrapped. The line
    is drawn again without writing over the game's text above it, and reads as shown."""
    want = game_started(term, 1)
    digits = "1234567890" * 10
    term.type(digits.encode("ascii"))
    term.wait_for_screen(want + [digits[:COLUMNS], digits[COLUMNS:]], cursor=(20, 3))
    term.resize(COLUMNS // 2, LINES)
    half = COLUMNS // 2
    want += [digits[:half], digits[half:2 * half], digits[2 * half:]]
    term.wait_for_screen(want, cursor=(20, 4))
    term.type(ENTER + b"1" + ENTER)
    want += [TOO_BIG, "1", result(2), CLOSE]
    term.wait_for_screen(want, cursor=(0, len(want)))
    term.type(b"x" + ENTER)
    term.ends(1)


def resized_again_and_again(keys, widths):
    def case(term):
        """At the first width, `keys` keys, then the window takes each other width in turn.
        tmux keeps the cursor on its row of the screen, sends the rows above it up into its
        history or brings them back, and reflows the history with the screen: at each width
        the two hold the game's texts and the line once. Ctrl-U leaves the game's texts as
        they were, and after 1 only the 1 is left of the line."""
        want = game_started(term, 1)
        term.resize(widths[0], LINES)
        time.sleep(0.5)
        term.type(b"9" * keys)
        for turn, columns in enumerate(widths):
            if turn > 0:
                term.resize(columns, LINES)
                time.sleep(0.5)  # the game shows the line again for the new width
            full, rest = divmod(keys, columns)
            rows = ["9" * columns] * full + ["9" * rest] * (rest > 0)
            term.wait_until(f"the line shown once at {columns} columns\n{term.picture()}",
                            lambda: term.lines() == want + rows)
        term.type(CTRL_U)
        term.wait_until(f"the line erased\n{term.picture()}", lambda: term.lines() == want)
        term.type(b"1")
        term.wait_until(f"only the 1 left\n{term.picture()}",
                        lambda: term.lines() == want + ["1"])
        term.type(ENTER)
        want += ["1", result(1), CLOSE]
        term.wait_for_screen(want, cursor=(0, len(want)))
        term.type(b"x" + ENTER)
        term.ends(1)

    case.__name__ = "resized_to_" + "_then_".join(map(str, widths)) + "_columns"
    return case


# GNU screen, with its sockets in a directory of its own and none of the user's settings;
# it ends with its window (no detaching when tmux goes).
IN_GNU_SCREEN = ('sockets=$(mktemp -d); trap \'rm -rf "$sockets"\' EXIT; trap "exit 129" HUP; '
                 'echo "autodetach off" >"$sockets/rc"; '
                 'SCREENDIR=$sockets screen -q -c "$sockets/rc" "$0"')


def resized_in_gnu_screen(term):
    """In GNU screen, 120 keys at 50 columns fill rows of 30 and of 60 exactly: at each new
    width the line is shown again over its own rows, and after Ctrl-U and 1 only the 1
    is left of it. Above it, screen keeps what its rewrapping left."""
    game_started(term, 1)
    term.type(b"9" * 120)
    term.wait_until("the keys shown", lambda: term.lines()[-1:] == ["9" * 20])
    for columns, rows in ((30, 4), (60, 2)):
        term.resize(columns, LINES)
        term.wait_until(f"the line shown again at {columns} columns\n{term.picture()}",
                        lambda: (lines := term.lines())[-rows:] == ["9" * columns] * rows
                        and sum(line.count("9") for line in lines) == 120)
    term.type(CTRL_U + b"1")
    term.wait_until(f"only the 1 left\n{term.picture()}",
                    lambda: (lines := term.lines())[-1:] == ["1"]
                    and not any("9" in line for line in lines))
    term.waits()
    term.type(ENTER)
    term.wait_until("the win", lambda: term.lines()[-2:] == [result(1), CLOSE])
    term.type(b"x" + ENTER)
    term.ends(0)  # screen's own


def erased_in_a_line_taller_than_the_screen(term):
    """In a window of 20 by 6, 150 keys at the range prompt, Ctrl-U and 1: the screen shows
    the prompt and 1, not the digits that went up past the top row."""
    term.start()
    term.wait_for_range_prompt_anywhere()
    term.type(b"1" * 150)
    term.wait_until("the keys shown", lambda: "".join(term.lines()).count("1") >= 150)
    term.type(CTRL_U + b"1" + ENTER)
    won_with_range_one(term, PROMPT + "1")


def erased_after_long_text_before_the_line(term):
    """4,095 zeros handed over with Ctrl-D, then more zeros, Ctrl-U and 1: the zeros read
    stay on the screen, 4,095 of them, then the 1."""
    term.start()
    term.wait_for_range_prompt_anywhere()
    term.type(b"0" * 4095 + CTRL_D)
    term.type(b"0" * 100)
    term.wait_until("the keys shown", lambda: "".join(term.lines()).count("0") >= 4195)
    term.type(CTRL_U + b"1" + ENTER)
    won_with_range_one(term, "0" * ((wcswidth(PROMPT) + 4095) % COLUMNS) + "1")


def erased_back_to_a_full_rows_end(term):
    """The range fills the prompt's row to its last column, a key more goes to the next row
    and is erased; Enter: the game's answer follows on the next row, no blank row between."""
    term.start()
    term.wait_for_range_prompt()
    filling = COLUMNS - wcswidth(PROMPT)
    term.type(b"0" * (filling - 1) + b"1" + b"2" + BACKSPACE + ENTER)
    want = [PROMPT + "0" * (filling - 1) + "1", START]
    term.wait_for_screen(want, cursor=(0, len(want)))
    term.type(b"1" + ENTER + b"x" + ENTER)
    term.ends(1)


def drawn_at_other_widths(text):
    def case(term):
        """A character the terminal draws at another width than Unicode's data says, typed
        after 1 and erased: the screen shows the 1 that the game reads."""
        term.start()
        term.wait_for_range_prompt()
        term.type(b"1" + term.keys(text) + BACKSPACE + ENTER)
        want = [PROMPT + "1", START]
        term.wait_for_screen(want, cursor=(0, len(want)))
        term.type(b"1" + ENTER + b"x" + ENTER)
        term.ends(1)

    case.__name__ = "erased_at_the_terminals_width_" + "_".join(f"u{ord(c):04x}" for c in text)
    return case


def only_backspaces_on_a_dumb_terminal(term):
    """TERM=dumb: the line is corrected with backspaces alone, and the game sends no escape
    sequence, not even a question about a character whose width is unsure (é)."""
    term.start()
    term.wait_for_range_prompt()
    term.type(term.keys("２é") + BACKSPACE + BACKSPACE + b"1" + ENTER)
    want = [PROMPT + "1", START]
    term.wait_for_screen(want, cursor=(0, len(want)))
    term.type(b"1" + ENTER + b"x" + ENTER)
    term.ends(1)
    check(f"no escape sequence, but the game wrote {term.written!r}", b"\x1b" not in term.written)


def typed_answer_not_taken(term):
    """A cursor position typed or pasted right after a character whose width the game asks
    about (xterm's Shift-F3 sends ESC [ 1 ; 2 R) comes before the terminal's answer: the
    game takes the terminal's, so the … it draws wide is erased whole."""
    term.start()
    term.wait_for_range_prompt()
    term.type(b"2" + term.keys("\u2026") + b"\x1b[1;2R" + BACKSPACE + BACKSPACE + b"1" + ENTER)
    want = [PROMPT + "1", START]
    term.wait_for_screen(want, cursor=(0, len(want)))
    term.type(b"1" + ENTER + b"x" + ENTER)
    term.ends(1)


def answer_owed_not_left_for_the_shell(term):
    """The game wins and ends while the terminal's answer to its question is still on its
    way: the game reads it before it gives the terminal back, so the shell gets none of it
    and runs the next command as typed."""
    folder = run_in_shell(term)
    term.type(b"1" + term.keys("\u00e9") + BACKSPACE + ENTER + b"1" + ENTER + b"x" + ENTER)
    ends_in_shell(term, folder, 1)
    term.waits(2.0)  # where the answer came to the shell, its line editor shows part of it


def one_question_for_a_paste(term):
    """A paste of 300 … that the terminal draws wide, over four rows: the game asks where the
    cursor stands once for the character, and once for the row the paste ends on; then
    Ctrl-U erases it all."""
    term.start()
    term.wait_for_range_prompt()
    term.type(term.keys("\u2026" * 300))
    term.wait_until("the paste shown", lambda: "".join(term.lines()).count("\u2026") == 300)
    term.type(CTRL_U + b"1" + ENTER)
    want = [PROMPT + "1", START]
    term.wait_for_screen(want, cursor=(0, len(want)))
    term.type(b"1" + ENTER + b"x" + ENTER)
    term.ends(1)
    asked = term.written.count(b"\x1b[6n")
    check(f"the game asked {asked} times, not at most twice", asked <= 2)


def late_answer_left_out(term):
    """A terminal that answers where its cursor stands only after a second and a half: the
    game goes on with Unicode's widths, and the answer is neither shown nor read."""
    term.start()
    term.wait_for_range_prompt()
    term.type(b"1" + term.keys("\u00e9") + BACKSPACE + ENTER)
    want = [PROMPT + "1", START]
    term.wait_for_screen(want, cursor=(0, len(want)))
    term.waits(1.0)  # the answer comes meanwhile
    term.type(b"1" + ENTER + b"x" + ENTER)
    want += ["1", result(1), CLOSE]
    term.wait_for_screen(want + ["x"], cursor=(0, len(want) + 1))
    term.ends(1)


def gb18030_controls_not_shown(term):
    """GB18030's four bytes for OSC (U+009D) typed after 1: not shown, so the terminal does
    not take the game's texts after it as a command's."""
    term.start()
    term.wait_for_range_prompt()
    term.type(b"1\x81\x30\x83\x39" + ENTER)
    want = [PROMPT + "1", START]
    term.wait_for_screen(want, cursor=(0, len(want)))
    term.type(b"1" + ENTER + b"x" + ENTER)
    term.ends(1)


def setups(args):
    ends = [end_of_input_at_the_range_prompt, end_of_input_right_after_a_word_at_the_range,
            end_of_input_right_after_a_word_at_a_guess, end_of_input_at_the_close_prompt]
    # On a Linux terminal Ctrl-D on an empty line ends input; after typed
    # characters it only hands them over, so a word takes a second one.
    linux_keys = dict(end_of_input=CTRL_D, end_echo="", end_after_word=CTRL_D + CTRL_D)
    if args.kind == "linux":
        linux = dict(command=[args.exe], byte_charset=args.byte_charset, **linux_keys)
        editing = [correction_case(name, keys) for name, keys in CORRECTIONS]
        shell = dict(command=["bash", "--norc", "--noprofile", "-i"], game=args.exe,
                     byte_charset=args.byte_charset, **linux_keys)
        return [
            Setup("LANG=C.UTF-8", env=locale_env(LANG="C.UTF-8"), charset="UTF-8", **linux,
                  cases=[whole_game] + ends + [every_text_typed_full_width, a_keycap_is_no_guess,
                                               output_to_a_pipe, input_from_a_file,
                                               word_then_end_of_file_key]),
            Setup("LANG=C.UTF-8, iutf8 on", env=locale_env(LANG="C.UTF-8"), charset="UTF-8",
                  preexec=with_iutf8(True), **linux, cases=editing + [paste_past_the_bound]),
            Setup("LANG=C.UTF-8, the game started a second late", env=locale_env(LANG="C.UTF-8"),
                  charset="UTF-8", **dict(linux, command=["sh", "-c", 'sleep 1; exec "$0"',
                                                          args.exe]),
                  cases=[typed_before_the_game_waits]),
            Setup("LANG=C.UTF-8, stty -echo", env=locale_env(LANG="C.UTF-8"), charset="UTF-8",
                  preexec=without_echo, **linux, cases=[echo_off_stays_off]),
            Setup("LANG=zh_CN.GBK, iutf8 off", env=locale_env(LANG="zh_CN.GBK"), charset="GBK",
                  preexec=with_iutf8(False), **linux, cases=editing),
            Setup("a shell, LANG=C.UTF-8", env=dict(locale_env(LANG="C.UTF-8"), PS1=SHELL_PROMPT),
                  charset="UTF-8", **shell,
                  cases=[way_out_case(*way) for way in WAYS_OUT]
                  + [suspended_mid_line, suspended_mid_line_under_a_wrapper]),
            Setup("a shell, LANG=C.UTF-8, kill or stty while stopped",
                  env=dict(locale_env(LANG="C.UTF-8"), PS1=SHELL_PROMPT), charset="UTF-8",
                  **shell, cases=[killed_while_stopped, stty_while_stopped_is_kept,
                                  put_in_the_background_mid_line, started_in_the_background]),
            Setup("no job control, LANG=C.UTF-8", env=locale_env(LANG="C.UTF-8"),
                  charset="UTF-8", **dict(linux, command=["sh", "-c", WITHOUT_JOB_CONTROL,
                                                          args.exe]),
                  cases=[ctrl_z_without_job_control, stopped_and_continued_from_outside]),
            Setup("not the controlling terminal, LANG=C.UTF-8", env=locale_env(LANG="C.UTF-8"),
                  charset="UTF-8", **dict(linux, command=["sh", "-c", OUTSIDE_ITS_SESSION,
                                                          args.exe]),
                  cases=[outside_its_session_case(*way) for way in WAYS_OUT_OUTSIDE_ITS_SESSION]
                  + [edited_outside_its_session]),
            Setup("signals ignored at the start, LANG=C.UTF-8", env=locale_env(LANG="C.UTF-8"),
                  charset="UTF-8", **dict(linux, command=["sh", "-c", WITH_SIGNALS_IGNORED,
                                                          args.exe]),
                  cases=[ignored_signals_stay_ignored]),
            Setup("standard input /dev/tty, LANG=C.UTF-8, iutf8 off",
                  env=locale_env(LANG="C.UTF-8"), charset="UTF-8", preexec=with_iutf8(False),
                  **dict(linux, command=["sh", "-c", FROM_DEV_TTY, args.exe]),
                  cases=[from_dev_tty_case(name, keys) for name, keys in CORRECTIONS[:2]]),
            Setup("tmux, LANG=C.UTF-8", env=locale_env(LANG="C.UTF-8"), charset="UTF-8",
                  emulator="tmux", **linux,
                  cases=[resized_again_and_again(100, (COLUMNS, 40)),
                         resized_again_and_again(100, (COLUMNS, 120)),
                         resized_again_and_again(100, (70, 30, 50)),
                         resized_again_and_again(150, (80, 20, 80)),
                         resized_again_and_again(139, (70, 33, 71)),
                         erased_after_long_text_before_the_line, erased_back_to_a_full_rows_end,
                         drawn_at_other_widths("\U0001FAE8")] + editing),
            Setup("tmux 20 by 6, LANG=C.UTF-8", env=locale_env(LANG="C.UTF-8"), charset="UTF-8",
                  emulator="tmux", size=(20, 6), **linux,
                  cases=[erased_in_a_line_taller_than_the_screen]),
            Setup("GNU screen in tmux 50 by 24, LANG=C.UTF-8", env=locale_env(LANG="C.UTF-8"),
                  charset="UTF-8", emulator="tmux", size=(50, LINES),
                  **dict(linux, command=["sh", "-c", IN_GNU_SCREEN, args.exe]),
                  cases=[resized_in_gnu_screen]),
            Setup("a terminal that answers, LANG=C.UTF-8", env=locale_env(LANG="C.UTF-8"),
                  charset="UTF-8", emulator="answering", **linux,
                  cases=[drawn_at_other_widths(text) for text in ("\U0001FAE8", "\u2026")]
                  + [erased_back_to_a_full_rows_end, one_question_for_a_paste,
                     typed_answer_not_taken, resized_on_a_terminal_of_no_kind_known]),
            Setup("a terminal that answers in 150 ms, LANG=C.UTF-8", env=locale_env(LANG="C.UTF-8"),
                  charset="UTF-8", emulator="slow", **linux,
                  cases=[drawn_at_other_widths("\u2026"), typed_answer_not_taken]),
            Setup("a shell on a terminal that answers late, LANG=C.UTF-8",
                  env=dict(locale_env(LANG="C.UTF-8"), PS1=SHELL_PROMPT), charset="UTF-8",
                  emulator="late", **shell, cases=[answer_owed_not_left_for_the_shell]),
            Setup("a terminal that answers, LANG=zh_CN.GBK", env=locale_env(LANG="zh_CN.GBK"),
                  charset="GBK", emulator="answering", **linux,
                  cases=[drawn_at_other_widths("\u2026")]),
            Setup("TERM=dumb, a terminal that answers, LANG=C.UTF-8",
                  env=dict(locale_env(LANG="C.UTF-8"), TERM="dumb"), charset="UTF-8",
                  emulator="answering", **linux, cases=[only_backspaces_on_a_dumb_terminal]),
            Setup("a terminal that answers late, LANG=C.UTF-8", env=locale_env(LANG="C.UTF-8"),
                  charset="UTF-8", emulator="late", **linux, cases=[late_answer_left_out]),
            Setup("LANG=zh_CN.GB18030", env=locale_env(LANG="zh_CN.GB18030"),
                  charset="GB18030", **linux, cases=[gb18030_controls_not_shown]),
            Setup("LANG=en_US.UTF-8", env=locale_env(LANG="en_US.UTF-8"), charset="UTF-8",
                  **linux, cases=[every_text_typed_full_width]),
            Setup("no locale", env=locale_env(), charset="UTF-8", **linux,
                  cases=[every_text_typed_full_width]),
            Setup("LANG=zh_CN.GBK", env=locale_env(LANG="zh_CN.GBK"), charset="GBK", **linux,
                  cases=[whole_game] + ends + [every_text_typed_full_width]),
            # Which variable names the charset: LC_ALL before LC_CTYPE before LANG,
            # and one set but empty counts as not set. Each way round, so that
            # neither charset wins by being named at all.
            Setup("LC_ALL=C.UTF-8 over LC_CTYPE=LANG=zh_CN.GBK",
                  env=locale_env(LC_ALL="C.UTF-8", LC_CTYPE="zh_CN.GBK", LANG="zh_CN.GBK"),
                  charset="UTF-8", **linux, cases=[every_text_typed_full_width]),
            Setup("LC_ALL empty, LC_CTYPE=zh_CN.GBK over LANG=C.UTF-8",
                  env=locale_env(LC_ALL="", LC_CTYPE="zh_CN.GBK", LANG="C.UTF-8"),
                  charset="GBK", **linux, cases=[every_text_typed_full_width]),
        ]
    if args.kind == "play":
        check_locales("C.utf8", "zh_CN.gbk")
        play = dict(command=[args.script], **linux_keys)
        return [
            Setup("LANG unset", env=locale_env(), charset="UTF-8", **play, startup=args.startup,
                  cases=[whole_game] + ends + [ctrl_c_stops_the_game,
                                                ctrl_backslash_quits_the_game]),
            Setup("LANG=C.UTF-8", env=locale_env(LANG="C.UTF-8"), charset="UTF-8", **play,
                  cases=[every_text_typed_full_width, ctrl_c_stops_the_game]),
            Setup("LANG=zh_CN.GBK", env=locale_env(LANG="zh_CN.GBK"), charset="GBK", **play,
                  cases=[every_text_typed_full_width]),
        ]
    check_locales("zh_CN.utf8", "en_US.utf8", "C.utf8")
    wine = dict(command=args.launcher + [args.exe], charset="UTF-8", takes_over=True)
    # On Windows' console a line that starts with Ctrl+Z ends input. Wine's
    # console leaves the terminal's signal keys on, so a Linux terminal takes
    # Ctrl+Z as suspend (and drops the line typed so far); there Ctrl+D takes
    # its place, and Ctrl+Z works once the terminal has no suspend key.
    ctrl_d = dict(end_of_input=CTRL_D + ENTER, end_echo="^D",
                  end_after_word=ENTER + CTRL_D + ENTER)
    ctrl_z = dict(end_of_input=CTRL_Z + ENTER, end_echo="^Z",
                  end_after_word=ENTER + CTRL_Z + ENTER)
    on = {name: locale_env(LANG=name, LC_ALL=name)
          for name in ("zh_CN.UTF-8", "en_US.UTF-8", "C.UTF-8")}
    return [
        Setup("Wine's console, zh_CN.UTF-8", env=on["zh_CN.UTF-8"], **wine, **ctrl_d,
              startup=args.startup, cases=[whole_game, every_text_typed_full_width,
                                           a_keycap_is_no_guess] + ends
              + [ctrl_c_stops_the_windows_game]),
        Setup("Wine's console, zh_CN.UTF-8, stty susp undef", env=on["zh_CN.UTF-8"], **wine,
              **ctrl_z, preexec=without_suspend_key, cases=ends),
        Setup("Wine's console, en_US.UTF-8", env=on["en_US.UTF-8"], **wine, **ctrl_d,
              cases=[whole_game, every_text_typed_full_width]),
        Setup("Wine's console, C.UTF-8", env=on["C.UTF-8"], **wine, **ctrl_d,
              cases=[every_text_typed_full_width, end_of_input_at_the_close_prompt]),
    ]


SKIPPED = 77  # the exit status when no case could run here, as CTest's SKIP_RETURN_CODE


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("kind", choices=("linux", "play", "wine"))
    parser.add_argument("--exe", help="the game (linux, wine)")
    parser.add_argument("--byte-charset", choices=("GBK", "UTF-8"), default="GBK",
                        help="the game's bytes in pipes and files: its build's texts (linux)")
    parser.add_argument("--script", help="scripts/play (play)")
    parser.add_argument("--launcher", nargs="+", default=["wine"], help="(wine)")
    parser.add_argument("--timeout", type=float, default=20.0, help="seconds for each step")
    parser.add_argument("--startup", type=float, default=0.0,
                        help="extra seconds for the first prompt of a setup")
    parser.add_argument("--list", action="store_true", help="list the cases and stop")
    parser.add_argument("--case", action="append",
                        help="run only this case, named as --list names it (repeatable)")
    args = parser.parse_args()
    if not args.list and not (args.script if args.kind == "play" else args.exe):
        parser.error(f"{args.kind} needs " + ("--script" if args.kind == "play" else "--exe"))

    passed = failed = skipped = 0
    try:
        all_setups = setups(args)
    except Failure as failure:
        print(f"FAIL {failure}")
        return 1
    named = [f"{case.__name__} [{setup.label}]" for setup in all_setups for case in setup.cases]
    if args.list:
        print("\n".join(named))
        return 0
    unknown = [name for name in args.case or [] if name not in named]
    if unknown:
        parser.error(f"no such case: {unknown}")
    if args.case:  # any case may be the first to run, and so to wait for a build
        for setup in all_setups:
            setup.startup = max(setup.startup, args.startup)
    for setup in all_setups:
        for case in setup.cases:
            name = f"{case.__name__} [{setup.label}]"
            if args.case and name not in args.case:
                continue
            if setup.charset in ("GBK", "GB18030") and setup.byte_charset == "UTF-8":
                print(f"skip {name}: a build with UTF-8 texts has none in GBK")
                skipped += 1
                continue
            started = time.monotonic()
            kind = TmuxTerminal if setup.emulator == "tmux" else Terminal
            try:
                with kind(setup, args.timeout) as term:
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
    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    if failed:
        return 1
    return SKIPPED if skipped and not passed else 0


if __name__ == "__main__":
    sys.exit(main())
