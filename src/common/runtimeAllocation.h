// The runtime's own memory (above 2 GB) is one shared half of the address
// space: a copy whose size the game names may not fit in it. Such a copy
// is made through this one helper, and its failure becomes the answer the
// Windows function gives when memory runs out, not a process abort:
//
//     std::vector<std::uint8_t> copy;
//     if (!RuntimeAllocation_Try([&] { copy.assign(bytes, bytes + size); }))
//         return E_OUTOFMEMORY;
//
// `allocate` should only allocate (or fill what it allocated): the caller's
// state changes after it succeeded, so a failure leaves everything as it
// was. A size past what a container can hold (std::length_error) is the
// same answer as one the heap cannot give.
#pragma once

#include <cstddef>
#include <new>
#include <stdexcept>

template <typename Allocate>
bool RuntimeAllocation_Try(Allocate&& allocate) noexcept
{
    try {
        allocate();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

// Room in `list` for one more element, grown as push_back grows it. Made
// inside RuntimeAllocation_Try, it leaves the push_back that follows with
// nothing to allocate: a call adds to a list only once nothing more can
// fail, and a list that keeps growing is not copied at every addition.
template <typename List>
void RuntimeAllocation_ReserveOneMore(List& list)
{
    if (list.size() == list.capacity())
        list.reserve(list.size() < 4 ? std::size_t{4} : 2 * list.size());
}
