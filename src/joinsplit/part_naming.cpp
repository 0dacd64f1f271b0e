#include "joinsplit/joinsplit.h"

namespace ctlx {

DiskWaitState detectFloppy(const PathPieces& sourcePieces)
{
    return sourcePieces.drive == "A:" || sourcePieces.drive == "B:" ? DiskWaitState::armed : DiskWaitState::off;
}

}  // namespace ctlx
