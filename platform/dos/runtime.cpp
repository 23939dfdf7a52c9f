// What the compiler's code calls on its own in a freestanding build: the memory functions, and
// the hooks of static objects and abstract classes. The system allocates nothing and throws
// nothing, so nothing here allocates either.

#include <cstddef>
#include <cstdint>

extern "C" {

void* memcpy(void* to, const void* from, size_t count) {
  void* d = to;
  asm volatile("cld\n\taddr32 rep movsb" : "+D"(d), "+S"(from), "+c"(count) : : "memory");
  return to;
}

void* memmove(void* to, const void* from, size_t count) {
  if (to <= from) return memcpy(to, from, count);
  void* d = static_cast<uint8_t*>(to) + count - 1;
  const void* s = static_cast<const uint8_t*>(from) + count - 1;
  asm volatile("std\n\taddr32 rep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(count) : : "memory");
  return to;
}

void* memset(void* to, int value, size_t count) {
  void* d = to;
  asm volatile("cld\n\taddr32 rep stosb" : "+D"(d), "+c"(count) : "a"(value) : "memory");
  return to;
}

int memcmp(const void* a, const void* b, size_t count) {
  const auto* x = static_cast<const volatile uint8_t*>(a);
  const auto* y = static_cast<const volatile uint8_t*>(b);
  for (size_t i = 0; i < count; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return 0;
}

size_t strlen(const char* s) {
  const volatile char* p = s;
  size_t n = 0;
  while (p[n] != 0) ++n;
  return n;
}

// Static objects are never destroyed: the program ends through DOS.
void* __dso_handle = nullptr;
int __cxa_atexit(void (*)(void*), void*, void*) {
  return 0;
}

// A call of a pure virtual function cannot happen in a complete object; stop rather than run on.
void __cxa_pure_virtual() {
  for (;;) asm volatile("cli\n\thlt");
}

}  // extern "C"

// The deleting destructors of classes with virtual destructors name these; no object is ever
// created with new.
void operator delete(void*) noexcept {}
void operator delete(void*, size_t) noexcept {}
