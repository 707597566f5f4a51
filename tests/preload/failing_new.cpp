// Loaded into the real viewer by a test (LD_PRELOAD): operator new works as usual until the file named
// by QUORIN_FAILING_NEW_TRIGGER exists, and from then on throws std::bad_alloc, so an allocation fails
// at the moment the test picks. Not part of the test binary.
#include <unistd.h>

#include <cstdlib>
#include <new>

namespace {

void* allocate(std::size_t size) {
    static const char* const trigger = std::getenv("QUORIN_FAILING_NEW_TRIGGER");
    if (trigger != nullptr && access(trigger, F_OK) == 0) throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
