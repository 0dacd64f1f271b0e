#include "convert/convert.h"

namespace ctlx {

IoStatus convertImage(ConvertJob&)
{
    return {};
}

}  // namespace ctlx
