// The copy limit that the search is held to: N threads reading a file with
// positioned reads of B bytes, taking the blocks in file order from a
// shared count, into buffers of their own, and doing nothing else with them.
//
//   pread_reference FILE THREADS BLOCK    prints "WALL_NS CPU_NS"
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

long long CpuNs() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return (static_cast<long long>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000000LL +
           (static_cast<long long>(usage.ru_utime.tv_usec) + usage.ru_stime.tv_usec) * 1000LL;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: pread_reference FILE THREADS BLOCK\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    const int threads = std::atoi(argv[2]);
    const long long block = std::atoll(argv[3]);
    const long long blocks = (st.st_size + block - 1) / block;
    std::atomic<long long> next(0);
    const auto started = std::chrono::steady_clock::now();
    const long long cpuBefore = CpuNs();
    std::vector<std::thread> team;
    for (int t = 0; t < threads; t++) {
        team.emplace_back([&] {
            void* buffer = nullptr;
            if (posix_memalign(&buffer, 4096, static_cast<size_t>(block)) != 0) std::abort();
            for (long long k; (k = next.fetch_add(1)) < blocks;)
                if (pread(fd, buffer, static_cast<size_t>(block), static_cast<off_t>(k * block)) < 0) std::abort();
            std::free(buffer);
        });
    }
    for (std::thread& t : team) t.join();
    const auto wall = std::chrono::steady_clock::now() - started;
    std::printf("%lld %lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(wall).count()),
                CpuNs() - cpuBefore);
    return 0;
}
