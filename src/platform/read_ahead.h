// platform/read_ahead: reads made on a thread of the caller's own while the caller goes on, so
// that a copy reads its next piece while it writes this one. On tmpfs, where a pipe between the
// files gains a long copy nothing, a 256 MiB conversion so took 0.80 to 0.97 of cp's time, where
// reading each piece before writing it took 0.98 to 1.03.
#pragma once

#include <array>
#include <semaphore>
#include <cstddef>
#include <span>
#include <thread>

#include "platform/files.h"

namespace ctlx {

// One read at a time: begin hands it over, finish waits for it. The thread takes no signal (they
// stay the program's own, whatever it is doing when one comes), and makes only readStretches,
// which keeps no state of the file layer.
class ReadAhead {
public:
    static constexpr std::size_t mostStretches = 16;

    ReadAhead() = default;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    // Waits for a read under way, then ends the thread.
    ~ReadAhead();

    // The thread, once: false where the system gives none, or where the program may run on one
    // processor only (the caller then reads for itself).
    bool start();
    bool started() const { return worker.joinable(); }

    // The stretches (at most mostStretches) are read from now on, each into its place; the file
    // and the memory must stay until finish. A read is begun only when none is under way.
    void begin(const FileHandle& file, std::span<const FileStretch> stretches);
    bool underWay() const { return pending; }
    // Waits for the read begun last: 0, or the errno readStretches gave.
    int finish();

private:
    void serve();

    std::thread worker;
    std::binary_semaphore asked{0};
    std::binary_semaphore answered{0};
    const FileHandle* file = nullptr;
    std::array<FileStretch, mostStretches> stretches{};
    std::size_t count = 0;
    int error = 0;
    bool stopping = false;
    bool pending = false;  // the caller's: begun and not yet finished
};

}  // namespace ctlx
