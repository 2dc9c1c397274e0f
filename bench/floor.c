/* The floor for the game's benchmark: the least a program can do that plays the
 * same game over the same pipes. It reads decimal tokens with a hand-rolled
 * parser over read(2) and writes every line with one write(2), as the game's
 * flush after every line must, and does nothing else: no streams, no locale,
 * no generator. The answer is given on the command line.
 *
 *   floor ANSWER < input > output
 *
 * bench/run builds it with the game's texts as GBK string literals, defined on
 * the command line: RANGE_PROMPT, START_NOTICE, TOO_SMALL, TOO_BIG,
 * RESULT_LEAD, RESULT_TAIL and CLOSE_PROMPT.
 */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static char in_buf[65536];
static size_t in_len;
static size_t in_pos;

static int next_byte(void) {
  if (in_pos == in_len) {
    ssize_t got = read(0, in_buf, sizeof in_buf);
    if (got <= 0) return -1;
    in_len = (size_t)got;
    in_pos = 0;
  }
  return (unsigned char)in_buf[in_pos++];
}

static int is_space(int c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

/* Reads the next decimal number, skipping any token that is not one;
 * 0 at end of input. */
static int next_number(long *value) {
  for (;;) {
    int c;
    do {
      c = next_byte();
      if (c < 0) return 0;
    } while (is_space(c));
    const int negative = c == '-';
    if (c == '-' || c == '+') c = next_byte();
    if (c < '0' || c > '9') {
      while (c >= 0 && !is_space(c)) c = next_byte();
      continue;
    }
    long v = 0;
    while (c >= '0' && c <= '9') {
      v = v * 10 + (c - '0');
      c = next_byte();
    }
    *value = negative ? -v : v;
    return 1;
  }
}

static void put(const char *text) { (void)!write(1, text, strlen(text)); }

int main(int argc, char **argv) {
  const long answer = argc > 1 ? atol(argv[1]) : 1;
  long value;
  put(RANGE_PROMPT);
  if (!next_number(&value)) return 2;
  put(START_NOTICE "\n");
  long count = 0;
  for (;;) {
    if (!next_number(&value)) return 2;
    ++count;
    if (value == answer) break;
    put(value < answer ? TOO_SMALL "\n" : TOO_BIG "\n");
  }
  char line[64];
  char digits[24];
  int n = 0;
  do {
    digits[n++] = (char)('0' + count % 10);
    count /= 10;
  } while (count > 0);
  size_t len = 0;
  const char *lead = RESULT_LEAD;
  memcpy(line, lead, strlen(lead));
  len += strlen(lead);
  while (n > 0) line[len++] = digits[--n];
  const char *tail = RESULT_TAIL "\n";
  memcpy(line + len, tail, strlen(tail));
  (void)!write(1, line, len + strlen(tail));
  put(CLOSE_PROMPT "\n");
  next_byte();
  return 1;
}
