// The little of the C++ runtime library (libstdc++) that the game's program
// still calls, built without exceptions and RTTI as it is: the allocation
// functions, and the functions through which the standard library's headers
// report a misuse or a lack of memory by throwing. Defined here, the program
// needs no C++ runtime library at run time: a distribution's package starts
// without the dynamic loader binding libstdc++ (HACKING.md gives the figures).
// Linked into the game's program alone; the tests keep the runtime, and
// exceptions, whose cases call the game's code but never throw through it.
#include <bits/functexcept.h>  // libstdc++'s declarations of the functions below

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

// The replaceable allocation functions. With no exception to throw, running
// out of memory ends the game at once, as a std::bad_alloc nothing catches would.
// NOLINTBEGIN(cppcoreguidelines-no-malloc): the allocator itself
void* operator new(std::size_t size) {
  if (void* block = std::malloc(size == 0 ? 1 : size)) {
    return block;
  }
  std::abort();
}

void operator delete(void* block) noexcept { std::free(block); }

void operator delete(void* block, std::size_t /*size*/) noexcept { std::free(block); }
// NOLINTEND(cppcoreguidelines-no-malloc)

// Unoptimised, the strings' code names the array forms too, and the
// allocator of char, which libstdc++ instantiates in itself.
void* operator new[](std::size_t size) { return operator new(size); }

void operator delete[](void* block) noexcept { operator delete(block); }

void operator delete[](void* block, std::size_t size) noexcept { operator delete(block, size); }

template class std::allocator<char>;

// What a pure virtual function's slot calls, were it ever called: only while a
// stream is being built or destroyed, which calls none.
extern "C" void __cxa_pure_virtual() { std::abort(); }

// What the headers of libstdc++ call instead of a throw expression. Each is
// a fault of the game or a lack of memory, which nothing in it could mend.
namespace std {  // NOLINT(cert-dcl58-cpp): the names the headers call

void __throw_bad_alloc() { std::abort(); }
void __throw_bad_array_new_length() { std::abort(); }
void __throw_length_error(const char* /*what*/) { std::abort(); }
void __throw_logic_error(const char* /*what*/) { std::abort(); }
void __throw_out_of_range(const char* /*what*/) { std::abort(); }
void __throw_out_of_range_fmt(const char* /*format*/, ...) { std::abort(); }

}  // namespace std
