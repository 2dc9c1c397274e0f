/* A peer of the game for the benchmark: the same game as a C textbook writes
 * it, with scanf and printf, each line flushed as the game flushes it. The
 * texts come from the command line of the compiler, as for the floor; the
 * answer from the program's.
 *
 *   stdio ANSWER < input > output
 */
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char **argv) {
  const int answer = argc > 1 ? atoi(argv[1]) : 1;
  int range = 0;
  int guess = 0;
  int count = 0;
  char key = 0;
  printf("%s", RANGE_PROMPT);
  fflush(stdout);
  if (scanf("%d", &range) != 1) return 2;
  printf("%s\n", START_NOTICE);
  fflush(stdout);
  for (;;) {
    if (scanf("%d", &guess) != 1) return 2;
    ++count;
    if (guess == answer) break;
    printf("%s\n", guess < answer ? TOO_SMALL : TOO_BIG);
    fflush(stdout);
  }
  printf("%s%d%s\n", RESULT_LEAD, count, RESULT_TAIL);
  fflush(stdout);
  printf("%s\n", CLOSE_PROMPT);
  fflush(stdout);
  if (scanf(" %c", &key) != 1) return 1;
  return 1;
}
