"""Checks a rendering of the manual page: that it gives each of the game's texts
beside its meaning, in the description and in the example game, and leaves no
gap where a text stood.

Usage: rule_book.py TESTS_DIR chinese|pinyin FILE [windows]
  TESTS_DIR  the packaged commit's tests/, whose expected_texts.py gives the texts
  chinese    the texts as the game writes them (a UTF-8 rendering)
  pinyin     each text in pinyin (where the device cannot draw Chinese)
  windows    FILE is the zip's README.txt: also a byte-order mark, CR LF line
             breaks, a title naming the version in VERSION, the console's keys
             and the exit statuses
Prints each finding and exits 1 if there is one.
"""

import os
import re
import sys

sys.path.insert(0, sys.argv[1])
from expected_texts import unicode_texts  # noqa: E402  (tests/expected_texts.py)

MEANINGS = {
    "range_prompt": "Please enter the range:",
    "start_notice": "Start guessing.",
    "too_small": "Too small.",
    "too_big": "Too big.",
    "close_prompt": "Press any one key to close.",
}
# Written apart from the page, so that a wrong or missing one there shows.
PINYIN = {
    "range_prompt": "qing shuru fanwei",
    "start_notice": "kaishi cai ba",
    "too_small": "xiao le",
    "too_big": "da le",
    "result_lead": "ni cai dui le, ni cai le ",
    "result_tail": " ci",
    "close_prompt": "an renyi yige anjian yi guanbi",
}


def main():
    form, path = sys.argv[2], sys.argv[3]
    windows = sys.argv[4:] == ["windows"]
    findings = []
    with open(path, "rb") as file:
        data = file.read()

    if windows:
        if not data.startswith(b"\xef\xbb\xbf"):
            findings.append("no UTF-8 byte-order mark")
        data = data.removeprefix(b"\xef\xbb\xbf")
        lines = data.split(b"\n")
        if lines[-1] != b"" or any(not line.endswith(b"\r") for line in lines[:-1]):
            findings.append("a line not ended by CR LF")
        if b"\r" in b"".join(line[:-1] for line in lines):
            findings.append("a CR that ends no line")
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError as error:
        print(f"{path}: not UTF-8: {error}")
        return 1
    if form == "pinyin" and not text.isascii():
        findings.append("characters beyond ASCII, which the device cannot draw")
    flat = " ".join(text.split())  # the text, whatever its line breaks

    if form == "chinese":
        shown = unicode_texts()
    else:
        shown = PINYIN
    result = shown["result_lead"] + "N" + shown["result_tail"]
    wanted = [f'{shown[name]} ("{meaning}' for name, meaning in MEANINGS.items()]
    wanted.append(f'{result} ("You guessed right; you guessed N times!")')
    # The example game: what the screen shows, with the meanings beside it.
    prompt = shown["range_prompt"] + ("" if form == "chinese" else " ")
    wanted += [
        f"{prompt}100 (Please enter the range: 100)",
        f"{shown['start_notice']} (Start guessing.) 50 {shown['too_big']} (Too big.) 25 "
        f"{shown['too_small']} (Too small.) 42 "
        f"{shown['result_lead']}3{shown['result_tail']} (You guessed right; you guessed 3 times!) "
        f"{shown['close_prompt']} (Press any one key to close.) x",
    ]
    for want in wanted:
        if want not in flat:
            findings.append(f"no «{want}»")
    # A text the device dropped leaves its meaning after a bare word, or alone.
    for gap in re.findall(r"\b(?:prompt|writes|with|then)\s+\(\"[^\"]*", flat):
        findings.append(f"a text missing before its meaning: «{gap}»")
    for line in text.splitlines():
        if re.match(r"\s+\((Please|Start|Too|You|Press)", line):
            findings.append(f"a meaning with no text before it: «{line.strip()}»")

    if windows:
        version = os.environ.get("VERSION", "")
        title = f"guess {version} for Windows"
        if not text.startswith(title + "\r\n"):
            findings.append(f"the title is not «{title}»")
        for want in [
            "guess.exe",
            "To give up, press Ctrl+Z and then Enter at the start of a line.",
            "GBK (code page 936) bytes, with CR LF line breaks",
            "EXIT STATUS 1 The game was won",
            "2 Input ended before the right guess.",
            "3 A read from standard input or a write to standard output failed.",
        ]:
            if want not in flat:
                findings.append(f"no «{want}»")
        for linux_only in ["Ctrl-D on an empty line", "SIGPIPE", "iconv", "LC_ALL"]:
            if linux_only in flat:
                findings.append(f"speaks of Linux: «{linux_only}»")

    for finding in findings:
        print(f"{path}: {finding}")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
