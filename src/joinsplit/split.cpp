#include "joinsplit/joinsplit.h"

namespace ctlx {

IoStatus splitImage(SplitJob&)
{
    return {};
}

}  // namespace ctlx
