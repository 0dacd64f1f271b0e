// convert: converts an image between the two copier families (LOCK ROM block orders included) on
// the image module's block copy and copier header, telling the window each step of its bar. Works
// on streams the driver opened; never opens, renames or removes a file.
#pragma once

#include "console/window.h"
#include "image/block_copy.h"
#include "image/copier_header.h"
#include "image/image.h"
#include "platform/files.h"

namespace ctlx {

struct ConvertJob {
    FileHandle& source;
    FileHandle& target;
    ImageLayout& layout;
    const CartridgeInfo& cartridge;
    OperationWindow window{};
    bool joinFinished = false;  // a join already drew the separator row
};

// The conversion of the variant that the source's family and LOCK ROM bit choose.
Status convertImage(ConvertJob& job);

}  // namespace ctlx
