"""A peer of the game for the benchmark: the same game as a Python textbook
writes it, a line at a time with int(), each line written and flushed.

    python3 python.py ANSWER < input > output
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from expected_texts import encoded_texts  # noqa: E402  (the game's GBK texts)

TEXTS = encoded_texts("gbk")


def say(text, line_break=b"\n"):
    sys.stdout.buffer.write(text + line_break)
    sys.stdout.buffer.flush()


def main():
    answer = int(sys.argv[1]) if len(sys.argv) > 1 else 1
    say(TEXTS["range_prompt"], b"")
    int(sys.stdin.readline())
    say(TEXTS["start_notice"])
    count = 0
    while True:
        guess = int(sys.stdin.readline())
        count += 1
        if guess == answer:
            break
        say(TEXTS["too_small"] if guess < answer else TEXTS["too_big"])
    say(TEXTS["result_lead"] + str(count).encode() + TEXTS["result_tail"])
    say(TEXTS["close_prompt"])
    sys.stdin.readline()
    return 1


if __name__ == "__main__":
    sys.exit(main())
