/*
 * Replaces entries in the table from processCalls() with local functions, so ending the program
 * becomes a ProgramEnded exception.
 */
#include "support/process_calls.h"

namespace ctlx {
namespace {

void throwTheEnd(int status)
{
    throw ProgramEnded{status, renderTranscript()};
}

OutputMode drawingOnTerminal()
{
    return OutputMode::terminal;
}

OutputMode writingTranscript()
{
    return OutputMode::transcript;
}

}  // namespace

void throwAtProgramEnd()
{
    processCalls().endProgram = throwTheEnd;
}

void takeOutputMode(OutputMode mode)
{
    processCalls().chooseOutputMode = mode == OutputMode::terminal ? drawingOnTerminal : writingTranscript;
    // Runs after the swap so that output starts again with the new chooser.
    startOutput();
}

}  // namespace ctlx
