// A peer of the game for the benchmark: the same game as a C++ textbook writes
// it, with std::cin and std::cout, each line ended with std::endl. The texts
// come from the command line of the compiler, as for the floor; the answer
// from the program's.
//
//   iostream ANSWER < input > output
#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
  const int answer = argc > 1 ? std::atoi(argv[1]) : 1;
  int range = 0;
  int guess = 0;
  int count = 0;
  char key = 0;
  std::cout << RANGE_PROMPT << std::flush;
  if (!(std::cin >> range)) return 2;
  std::cout << START_NOTICE << std::endl;
  for (;;) {
    if (!(std::cin >> guess)) return 2;
    ++count;
    if (guess == answer) break;
    std::cout << (guess < answer ? TOO_SMALL : TOO_BIG) << std::endl;
  }
  std::cout << RESULT_LEAD << count << RESULT_TAIL << std::endl;
  std::cout << CLOSE_PROMPT << std::endl;
  std::cin >> key;
  return 1;
}
