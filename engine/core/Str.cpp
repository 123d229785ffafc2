/*
 * Stores a Str's bytes inline up to 22, or else in one malloc'd shared buffer that the last
 * reference frees.
 */
#include "engine/core/Str.h"

#include <cstdlib>
#include <new>

namespace qv {

void Str::Assign(const char* s, std::size_t n) {
    if (n <= kInlineCapacity) {
        if (n) std::memcpy(b_, s, n);
        b_[n] = '\0';
        SetInlineSize(n);
        return;
    }
    void* mem = std::malloc(offsetof(Rep, data) + n + 1);
    if (!mem) throw std::bad_alloc();
    Rep* r = static_cast<Rep*>(mem);
    r->refs = 1;
    r->size = n;
    std::memcpy(r->data, s, n);
    r->data[n] = '\0';
    std::memcpy(b_, &r, sizeof r);
    // Larger than an inline size can be, so IsHeap can tell the two forms apart.
    b_[23] = static_cast<char>(kHeapTag);
}

void Str::ReleaseHeap() noexcept {
    Rep* r = HeapRep();
    if (RefSoltar(r->refs)) std::free(r);
}

}  // namespace qv
