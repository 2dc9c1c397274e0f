// Plays the fuzz target on each file named on the command line, as libFuzzer
// does with a corpus: so the seed corpus runs as an ordinary test with any
// compiler. The target aborts on the first input the game gets wrong.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  const std::span<char*> paths(argv + 1, static_cast<std::size_t>(argc - 1));
  if (paths.empty()) {
    std::cerr << "usage: guess_fuzz_replay FILE...\n";
    return 2;
  }
  for (const char* path : paths) {
    std::ifstream file(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    if (!file) {
      std::cerr << "cannot read " << path << '\n';
      return 2;
    }
    std::cerr << path << '\n';  // names the input a failure belongs to
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::cout << "replayed " << paths.size() << " inputs\n";
  return 0;
}
