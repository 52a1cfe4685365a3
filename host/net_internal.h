// What the host network files share: addresses between the runtime's form
// and the host's, and the reentrant resolver calls' growing scratch space.
#pragma once

#include "host/net.h"

#include <cerrno>
#include <sys/socket.h>
#include <vector>

namespace host {

// The host form of an address; its length.
socklen_t ToHostAddress(const Address& address, sockaddr_storage* storage);
// The runtime's form of a host address (IPv4 and IPv6; any other family
// gives an Unspecified address).
void FromHostAddress(const sockaddr* host, Address* address);

// Calls `lookup(buffer, size)` (a reentrant resolver call answering 0 or
// an errno value) with the caller's scratch space, doubled while the call
// answers ERANGE, up to `largest` bytes. The answer points into the
// scratch space, which the caller keeps while it reads it.
template <typename Lookup>
int WithScratch(std::vector<char>& scratch, std::size_t largest, Lookup lookup)
{
    for (;;) {
        int code = lookup(scratch.data(), scratch.size());
        if (code != ERANGE || scratch.size() >= largest)
            return code;
        scratch.resize(scratch.size() * 2);
    }
}

} // namespace host
