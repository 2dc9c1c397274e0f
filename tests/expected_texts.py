"""The game's seven texts as the tests expect them, for Python scripts.

They are read from tests/expected_texts.hpp, where the unit tests hold them as
UTF-8 (and pin their GBK bytes), so they are written out in one place only.
Encode them with Python's codec for the charset a build uses.
"""

import os
import re

HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "expected_texts.hpp")
NAMES = ("range_prompt", "start_notice", "too_small", "too_big", "result_lead", "result_tail",
         "close_prompt")


def unicode_texts():
    """Name -> text, for the seven texts."""
    with open(HEADER, encoding="utf-8") as header:
        source = header.read()
    utf8_part = source.split("#if GUESS_TEXT_UTF8", 1)[1].split("#else", 1)[0]
    texts = dict(re.findall(r'std::string (\w+) = "([^"\\]*)";', utf8_part))
    if tuple(texts) != NAMES:
        raise ValueError(f"{HEADER}: expected the texts {NAMES}, found {tuple(texts)}")
    return texts


def encoded_texts(codec):
    """Name -> the bytes of the text in `codec` ("gbk" or "utf-8")."""
    return {name: text.encode(codec) for name, text in unicode_texts().items()}
