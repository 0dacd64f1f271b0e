#include "driver/driver.h"
#include "platform/terminal.h"

int main(int argc, char** argv)
{
    ctlx::startPlatform();
    ctlx::endProgram(ctlx::runCtlx(argc, argv));
}
