/*
 * Runs the built program in a child process and gathers what it did. The parent makes three pipes
 * and forks; the child arranges its streams, directory, environment, signals and limits, in that
 * order, and then becomes the program. Meanwhile the parent feeds the input and collects both
 * outputs in one poll loop, which can also send a signal when a watched file appears. Once both
 * outputs have ended it waits for the child and folds the exit status or signal into one number. A
 * separate helper reads a directory tree into a map for comparison.
 */
#include "e2e/run_ctlx.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ctlx::testing {

std::string ctlxBinary()
{
    return CTLX_BINARY;
}

namespace {

// Sends the signal once the watched file is in the directory. Until then the pipes are polled
// without waiting, so that the file is seen within microseconds of its creation.
struct SignalWatch {
    pid_t pid = -1;
    std::string path;
    int signalNumber = 0;

    // A default-made watch has neither name nor signal and stays inactive, so pumpPipes can be
    // given one in any run.
    bool active() const { return !path.empty() && signalNumber != 0; }

    void check(CtlxResult& result)
    {
        struct stat info {};
        // signalSent lets the signal go out once at most. The child is reaped only after pumpPipes
        // returns, so its pid cannot have passed to another process here.
        if (active() && !result.signalSent && ::stat(path.c_str(), &info) == 0) {
            ::kill(pid, signalNumber);
            result.signalSent = true;
        }
    }
};

// Without a watch this limits each silence, not the whole run: a poll starts its wait anew after
// any activity.
constexpr int finishTimeoutMs = 20000;

// Takes over the three descriptors and closes them as they finish. Both outputs are read side by
// side, since a program blocked on a full error pipe would not end its standard output either.
void pumpPipes(int inFd, const std::string& input, int outFd, int errFd, CtlxResult& result, SignalWatch watch = {})
{
    std::size_t written = 0;
    const auto start = std::chrono::steady_clock::now();
    // No input still has to look like an input that ends: closing the pipe gives the program end
    // of file instead of a wait.
    if (input.empty()) {
        ::close(inFd);
        inFd = -1;
    }
    // Only the two outputs keep the loop going; input left unread by the program does not.
    while (outFd >= 0 || errFd >= 0) {
        pollfd fds[3];
        int n = 0;
        // The array holds only open descriptors, packed from the front, and -1 marks one left out.
        // With standard output finished, for instance, errors are at 0 and input at 1.
        int outIndex = -1, errIndex = -1, inIndex = -1;
        if (outFd >= 0) {
            fds[n] = {outFd, POLLIN, 0};
            outIndex = n++;
        }
        if (errFd >= 0) {
            fds[n] = {errFd, POLLIN, 0};
            errIndex = n++;
        }
        if (inFd >= 0) {
            fds[n] = {inFd, POLLOUT, 0};
            inIndex = n++;
        }
        const bool watching = watch.active() && !result.signalSent;
        const int ready = ::poll(fds, static_cast<nfds_t>(n), watching ? 0 : finishTimeoutMs);
        const auto waited = std::chrono::steady_clock::now() - start;
        // An ordinary poll that returns 0 has already waited the full time. A watching poll
        // returns at once, so there the time since the start decides.
        if (ready < 0 || (ready == 0 && (!watching || waited > std::chrono::milliseconds(finishTimeoutMs)))) {
            throw std::runtime_error("ctlx did not finish");
        }
        // Comes before the idle round is skipped, because the file may well appear while the pipes
        // are quiet.
        watch.check(result);
        if (ready == 0) {
            continue;
        }
        char buffer[65536];
        auto drain = [&](int index, int& fd, std::string& into) {
            // Any event counts, not just POLLIN: a closed writer may show as POLLHUP alone, and
            // only the read that returns 0 leads to the close that ends the loop.
            if (index >= 0 && fds[index].revents != 0) {
                const ssize_t got = ::read(fd, buffer, sizeof buffer);
                if (got <= 0) {
                    ::close(fd);
                    fd = -1;
                } else {
                    into.append(buffer, static_cast<std::size_t>(got));
                }
            }
        };
        drain(outIndex, outFd, result.out);
        drain(errIndex, errFd, result.err);
        if (inIndex >= 0 && fds[inIndex].revents != 0) {
            // A write may take only part of the input, so the next one resumes at written. If the
            // program has closed its input, this fails with an error, as the caller has SIGPIPE
            // ignored.
            const ssize_t put = ::write(inFd, input.data() + written, input.size() - written);
            if (put <= 0) {
                ::close(inFd);
                inFd = -1;
            } else {
                written += static_cast<std::size_t>(put);
                if (written == input.size()) {
                    ::close(inFd);
                    inFd = -1;
                }
            }
        }
    }
    // The program may end its outputs before taking all its input.
    if (inFd >= 0) {
        ::close(inFd);
    }
}

}  // namespace

// The child never returns from here: it becomes the program or leaves through _exit. A failed step
// shows up as the status: 123 priority, 124 pipe, 125 limit, 126 directory, 127 start of the
// program.
CtlxResult runCtlxProgram(const CtlxRun& run)
{
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) {
        throw std::runtime_error("pipe");
    }
    // The program is started after the change of directory, so a relative path would be looked up
    // in run.directory.
    const std::string binary = ctlxBinary();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Does nothing for a closed stream, which is handled further down.
        const auto place = [](int descriptor, int pipeEnd, CtlxRun::Stream stream) {
            if (stream == CtlxRun::Stream::captured) {
                ::dup2(pipeEnd, descriptor);
            } else if (stream == CtlxRun::Stream::full) {
                const int full = ::open("/dev/full", O_WRONLY);
                ::dup2(full, descriptor);
                ::close(full);
            } else if (stream == CtlxRun::Stream::closedPipe) {
                int ends[2];
                if (::pipe(ends) != 0) {
                    ::_exit(124);
                }
                ::close(ends[0]);
                ::dup2(ends[1], descriptor);
                ::close(ends[1]);
            }
        };
        place(0, in[0], run.inputStream);
        place(1, out[1], run.outputStream);
        place(2, err[1], run.errorStream);
        // The child's own copy of in[1] must go, or its standard input would never reach end of
        // file.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
            ::close(fd);
        }
        // Done after all the placing, so that no file or pipe opened there is given the number of
        // a stream just closed.
        for (const auto& [descriptor, stream] :
             {std::pair{0, run.inputStream}, std::pair{1, run.outputStream}, std::pair{2, run.errorStream}}) {
            if (stream == CtlxRun::Stream::closed) {
                ::close(descriptor);
            }
        }
        if (::chdir(run.directory.c_str()) != 0) {
            ::_exit(126);
        }
        std::vector<std::string> envStrings{"PATH=/usr/bin:/bin", "LANG=C"};
        for (const auto& [key, value] : run.env) {
            if (key == "LANG") {
                // Replaces the default in its slot, so that LANG appears once.
                envStrings[1] = "LANG=" + value;
            } else {
                envStrings.push_back(key + "=" + value);
            }
        }
        std::vector<char*> envp;
        // The pointers lead into the strings, so the list must be complete first: growing it later
        // could move them.
        for (auto& s : envStrings)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        std::vector<std::string> argStrings{"ctlx"};
        argStrings.insert(argStrings.end(), run.args.begin(), run.args.end());
        std::vector<char*> argv;
        for (auto& s : argStrings)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        // The test runner may itself have been started with signals ignored or held back.
        for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber) {
            ::signal(signalNumber, SIG_DFL);
        }
        // Must follow the reset to defaults. An ignored signal stays ignored in the program that
        // execve starts.
        for (const int signalNumber : run.ignoredSignals) {
            ::signal(signalNumber, SIG_IGN);
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Watched for a file of its own, the program gives way to the watcher on a busy machine, so
        // that the file is seen while the work goes on.
        if (!run.signalWhenFileAppears.empty() && ::setpriority(PRIO_PROCESS, 0, 19) != 0) {
            ::_exit(123);
        }
        for (const auto& [resource, bytes] :
             {std::pair{RLIMIT_FSIZE, run.fileSizeLimit}, std::pair{RLIMIT_AS, run.addressSpaceLimit},
              std::pair{RLIMIT_NOFILE, run.openFilesLimit}}) {
            // Soft and hard limit are equal, so an unprivileged program cannot raise its own.
            const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
            if (bytes != 0 && ::setrlimit(resource, &limit) != 0) {
                ::_exit(125);
            }
        }
        ::execve(binary.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ::signal(SIGPIPE, SIG_IGN);
    // The closes above are needed for the end of the run: while this process held out[1] or
    // err[1], the reads would never report end of file.
    CtlxResult result;
    SignalWatch watch;
    if (!run.signalWhenFileAppears.empty()) {
        watch = {pid, (run.directory / run.signalWhenFileAppears).string(), run.signalToSend};
    }
    pumpPipes(in[1], run.input, out[0], err[0], result, watch);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit with 1 gives 1; an end by SIGINT, signal 2, gives 130.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

namespace {

std::string readWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// Directories themselves are not recorded, so a new empty one does not show. The map is ordered by
// path, which makes two snapshots comparable whatever order the files are visited in.
std::map<std::string, std::string> snapshotFiles(const std::filesystem::path& directory)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
        if (entry.is_regular_file()) {
            files[std::filesystem::relative(entry.path(), directory).string()] = readWholeFile(entry.path());
        }
    }
    return files;
}

}  // namespace ctlx::testing
