"""The game's seven texts as the tests expect them, for Python scripts.

They are read from tests/expected_texts.hpp, where the unit tests hold them in
UTF-8 (and pin their GBK bytes), so they are written out in one place only.
Encode them with Python's codec for the charset a stream uses.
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
    utf8_part = re.search(r"Texts utf8\{(.*?)\};", source, re.S)
    texts = re.findall(r'"([^"\\]*)"', utf8_part.group(1)) if utf8_part else []
    if len(texts) != len(NAMES):
        raise ValueError(f"{HEADER}: expected the texts {NAMES}, found {texts}")
    return dict(zip(NAMES, texts))


def encoded_texts(codec):
    """Name -> the bytes of the text in `codec` ("gbk" or "utf-8")."""
    return {name: text.encode(codec) for name, text in unicode_texts().items()}
