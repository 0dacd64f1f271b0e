// Test support: the two ways the block copier moves data, the kernel's in-file copy and the read
// and write that CTLX_COPY=readwrite forces, so that a test can run its body through both.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace ctlx::testing {

// The read and write forced for the life of the object.
class ForcedReadWrite {
public:
    ForcedReadWrite() { ::setenv("CTLX_COPY", "readwrite", 1); }
    ~ForcedReadWrite() { ::unsetenv("CTLX_COPY"); }
    ForcedReadWrite(const ForcedReadWrite&) = delete;
    ForcedReadWrite& operator=(const ForcedReadWrite&) = delete;
};

// Runs the body once through the kernel's copy and once with the read and write forced; both must
// give the same bytes, cells and failures.
inline void onBothCopyPaths(const std::function<void()>& body)
{
    {
        SCOPED_TRACE("kernel copy");
        ::unsetenv("CTLX_COPY");
        body();
    }
    {
        SCOPED_TRACE("read and write forced");
        const ForcedReadWrite forced;
        body();
    }
}

}  // namespace ctlx::testing
