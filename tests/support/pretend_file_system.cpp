/*
 * Makes fstatfs succeed for every descriptor and report one chosen type, with the other fields
 * zero; on systems other than Linux it does nothing.
 */
#include "support/pretend_file_system.h"

#include "platform/system_calls.h"

namespace ctlx::testing {
namespace {

long pretendedFileSystem = 0;

}  // namespace

void pretendFileSystem(long type)
{
#ifdef __linux__
    pretendedFileSystem = type;
    systemCalls().fstatfs = [](int, struct statfs* info) {
        *info = {};
        info->f_type = pretendedFileSystem;
        return 0;
    };
#else
    static_cast<void>(type);
#endif
}

void pretendExt4()
{
    pretendFileSystem(0xEF53);
}

}  // namespace ctlx::testing
