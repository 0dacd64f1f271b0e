// Times commands in rounds, one after another in each round, so that a drift of the machine's speed
// reaches all of them alike, and gives each command's median, minimum and maximum wall time, the
// largest peak resident memory of its runs, and the median over the rounds of its time divided by
// the second command's time in the same round. The rounds take the commands in every order in turn
// (A B C, A C B, B A C, ...): what a run leaves behind (the pages of the output just removed, given
// back to the system) changes the time of the run after it by as much as a tenth, so no command
// may always follow the same one.
// Each command is started directly (no shell, no env), its output streams on /dev/null, after the
// files named by --remove are removed (not timed). --cached FILE fails unless every page of FILE
// is in the page cache before the first and after the last round.
// Usage: time-rounds ROUNDS WARMUP [--remove FILE]... [--cached FILE]... -- CMD [ARG]... [-- CMD [ARG]...]...
// Output, a line per command: INDEX MEDIAN_S MIN_S MAX_S PEAK_KIB RATIO_TO_SECOND
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr const char* usage =
    "usage: time-rounds ROUNDS WARMUP [--remove FILE]... [--cached FILE]... -- CMD [ARG]... [-- CMD [ARG]...]...\n";

struct Run {
    double seconds = 0;
    long peakKib = 0;
    int status = 0;
};

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

Run runOnce(const std::vector<std::string>& command, const std::vector<std::string>& removals)
{
    for (const std::string& file : removals) {
        if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
            std::fprintf(stderr, "time-rounds: cannot remove %s: %s\n", file.c_str(), std::strerror(errno));
            std::exit(1);
        }
    }
    std::vector<char*> argv;
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    Run run;
    const double start = now();
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("time-rounds: fork");
        std::exit(1);
    }
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("time-rounds: wait4");
            std::exit(1);
        }
    }
    run.seconds = now() - start;
    run.peakKib = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Every page of the file is resident in the page cache.
bool isCached(const std::string& file)
{
    const int descriptor = ::open(file.c_str(), O_RDONLY);
    if (descriptor < 0) {
        return false;
    }
    struct stat info {};
    bool cached = ::fstat(descriptor, &info) == 0 && info.st_size > 0;
    if (cached) {
        const auto size = static_cast<std::size_t>(info.st_size);
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, descriptor, 0);
        const long page = ::sysconf(_SC_PAGESIZE);
        std::vector<unsigned char> resident((size + static_cast<std::size_t>(page) - 1) /
                                            static_cast<std::size_t>(page));
        cached = map != MAP_FAILED && ::mincore(map, size, resident.data()) == 0 &&
                 std::all_of(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; });
        if (map != MAP_FAILED) {
            ::munmap(map, size);
        }
    }
    ::close(descriptor);
    return cached;
}

bool allCached(const std::vector<std::string>& files)
{
    for (const std::string& file : files) {
        if (!isCached(file)) {
            std::fprintf(stderr, "time-rounds: %s is not wholly in the page cache\n", file.c_str());
            return false;
        }
    }
    return true;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fputs(usage, stderr);
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const int warmup = std::atoi(argv[2]);
    std::vector<std::string> removals;
    std::vector<std::string> cached;
    std::vector<std::vector<std::string>> commands;
    for (int i = 3; i < argc; ++i) {
        const std::string word = argv[i];
        if (commands.empty() && word == "--remove" && i + 1 < argc) {
            removals.emplace_back(argv[++i]);
        } else if (commands.empty() && word == "--cached" && i + 1 < argc) {
            cached.emplace_back(argv[++i]);
        } else if (word == "--") {
            commands.emplace_back();
        } else if (!commands.empty()) {
            commands.back().push_back(word);
        } else {
            std::fputs(usage, stderr);
            return 2;
        }
    }
    if (rounds < 1 || warmup < 0 || commands.empty() ||
        std::any_of(commands.begin(), commands.end(), [](const auto& c) { return c.empty(); })) {
        std::fputs(usage, stderr);
        return 2;
    }
    if (!allCached(cached)) {
        return 1;
    }
    for (int round = 0; round < warmup; ++round) {
        for (const auto& command : commands) {
            runOnce(command, removals);
        }
    }
    std::vector<std::size_t> order(commands.size());
    for (std::size_t c = 0; c < order.size(); ++c) {
        order[c] = c;
    }
    std::vector<std::vector<Run>> runs(commands.size());
    for (int round = 0; round < rounds; ++round) {
        for (const std::size_t c : order) {
            runs[c].push_back(runOnce(commands[c], removals));
            if (runs[c].back().status != 0) {
                std::fprintf(stderr, "time-rounds: %s ended with status %d\n", commands[c][0].c_str(),
                             runs[c].back().status);
                return 1;
            }
        }
        std::next_permutation(order.begin(), order.end());
    }
    for (const std::string& file : removals) {
        ::unlink(file.c_str());
    }
    if (!allCached(cached)) {
        return 1;
    }
    for (std::size_t c = 0; c < commands.size(); ++c) {
        std::vector<double> seconds;
        std::vector<double> ratios;
        long peak = 0;
        for (std::size_t r = 0; r < runs[c].size(); ++r) {
            seconds.push_back(runs[c][r].seconds);
            peak = std::max(peak, runs[c][r].peakKib);
            if (commands.size() > 1) {
                ratios.push_back(runs[c][r].seconds / runs[1][r].seconds);
            }
        }
        const auto [least, most] = std::minmax_element(seconds.begin(), seconds.end());
        std::printf("%zu %.6f %.6f %.6f %ld ", c + 1, median(seconds), *least, *most, peak);
        if (ratios.empty()) {
            std::printf("-\n");
        } else {
            std::printf("%.3f\n", median(ratios));
        }
    }
    return 0;
}
