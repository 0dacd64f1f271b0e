#include "joinsplit/joinsplit.h"

namespace ctlx {

IoStatus joinImage(JoinJob&)
{
    return {};
}

IoStatus showJoinResults(JoinJob&, const std::string&)
{
    return {};
}

}  // namespace ctlx
