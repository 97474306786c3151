// A global operator new that can be told to fail its n-th allocation, counted
// only while armed, so faults land in the code under test and nowhere else.
#pragma once

#include <cstddef>

namespace failing_allocator {

// Arms or disarms the counting (and the failing) of allocations.
void Arm(bool armed);
// Counting starts again from 0; the n-th armed allocation fails (0: none).
void Reset(size_t failAt);
size_t Count();
bool Failed();
// Blocks allocated and not yet freed, armed or not.
long Live();

}  // namespace failing_allocator
