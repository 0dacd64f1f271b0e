#include "driver/driver.h"

namespace ctlx {

int runCtlx(int, char**)
{
    return 0;
}

}  // namespace ctlx
