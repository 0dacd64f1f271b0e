#include "platform/read_ahead.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <system_error>

namespace ctlx {

ReadAhead::~ReadAhead()
{
    if (!started()) {
        return;
    }
    if (pending) {
        static_cast<void>(finish());
    }
    stopping = true;
    asked.release();
    worker.join();
}

bool ReadAhead::start()
{
    if (started()) {
        return true;
    }
    // On one processor the thread would only take turns with the caller (a 256 MiB conversion
    // on tmpfs confined to one took 1.03 of cp's time so, 0.98 reading each piece itself).
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) < 2) {
        return false;
    }
    // The thread is made with every signal blocked, and keeps them so: a signal that ends the run
    // or stops it must reach the thread that removes the run's files and puts the terminal back.
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    try {
        worker = std::thread([this] { serve(); });
    } catch (const std::system_error&) {
        // No thread to be had (too many threads, no memory): the caller reads for itself.
    } catch (...) {
        // Memory ran out for the thread's state: the run ends as the memory check does, with its
        // signals its own again.
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        throw;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started();
}

void ReadAhead::begin(const FileHandle& from, std::span<const FileStretch> those)
{
    file = &from;
    count = std::min(those.size(), stretches.size());
    std::copy_n(those.begin(), count, stretches.begin());
    pending = true;
    asked.release();
}

int ReadAhead::finish()
{
    answered.acquire();
    pending = false;
    return error;
}

// The semaphores order the thread's reads between the caller's begin and finish: the caller
// touches neither the stretches nor their memory in between, and the thread nothing else.
void ReadAhead::serve()
{
    for (;;) {
        asked.acquire();
        if (stopping) {
            return;
        }
        error = readStretches(*file, std::span(stretches).first(count));
        answered.release();
    }
}

}  // namespace ctlx
