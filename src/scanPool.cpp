// kob: the search's helper threads, kept between searches (see scan.h).
// Starting two threads for every 'n' cost more than the search itself; the
// pool starts them once, when a walk first hands work out, and joins them
// when the program ends, so that no thread outlives the state it uses.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <initializer_list>

#include "scan.h"

namespace {

unsigned char* NewBuffer(uint64_t size) {
    void* block = nullptr;
    if (posix_memalign(&block, SCAN_ALIGNMENT, static_cast<size_t>(size)) != 0) return nullptr;
    return static_cast<unsigned char*>(block);
}

}  // namespace

CScanPool::CScanPool()
    : threads(),
      seats(),
      buffers(),
      lBufferSize(0),
      nThreads(0),
      nJobHelpers(0),
      nStartedHelpers(0),
      nRunning(0),
      lSerial(0),
      bBusy(0),
      bQuit(0),
      nOwner(static_cast<long>(getpid())),
      pWork(nullptr),
      pStop(nullptr),
      pJob(nullptr) {}

// Built on first use, after the editor object: destroyed before it.
CScanPool& CScanPool::Instance() {
    static CScanPool pool;
    return pool;
}

CScanPool::~CScanPool() {
    // A child made by fork that ends with exit has none of the threads.
    if (nOwner != static_cast<long>(getpid())) return;
    {
        std::unique_lock<std::mutex> hold(lock);
        if (nRunning > 0 && pStop != nullptr) pStop(pJob);
        bQuit = 1;
    }
    wake.notify_all();
    for (int k = 0; k < nThreads; k++) pthread_join(threads[k], nullptr);
    for (unsigned char* buffer : buffers) std::free(buffer);
}

CScanPool* CScanPool::Acquire(int helpers, uint64_t bufferSize) {
    CScanPool& pool = Instance();
    std::lock_guard<std::mutex> hold(pool.lock);
    // A child made by fork has none of its parent's threads.
    if (pool.nOwner != static_cast<long>(getpid())) {
        pool.nThreads = 0;
        pool.bBusy = 0;
        pool.nOwner = static_cast<long>(getpid());
    }
    if (pool.bBusy) return nullptr;
    if (bufferSize > pool.lBufferSize) {
        for (unsigned char*& buffer : pool.buffers) {
            std::free(buffer);
            buffer = nullptr;
        }
        pool.lBufferSize = 0;
        for (int k = 0; k <= THREADS_MAX; k++) {
            pool.buffers[k] = NewBuffer(bufferSize);
            if (pool.buffers[k] == nullptr) return nullptr;
        }
        pool.lBufferSize = bufferSize;
    }
    pool.bBusy = 1;
    pool.nJobHelpers = helpers < THREADS_MAX ? helpers : THREADS_MAX;
    return &pool;
}

void CScanPool::Release() {
    std::lock_guard<std::mutex> hold(lock);
    bBusy = 0;
}

void* CScanPool::Run(void* argument) {
    const Seat* seat = static_cast<const Seat*>(argument);
    seat->pPool->Serve(seat->nIndex, seat->lSeen);
    return nullptr;
}

// The helpers take no asynchronous signals: those stay with the editor's
// thread, which handles them. Called with the lock held.
int CScanPool::StartThreads(int wanted) {
    sigset_t blocked;
    sigset_t previous;
    sigfillset(&blocked);
    for (int synchronous : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
        sigdelset(&blocked, synchronous);
    pthread_sigmask(SIG_SETMASK, &blocked, &previous);
    while (nThreads < wanted) {
        seats[nThreads] = Seat{this, nThreads, lSerial};
        if (pthread_create(&threads[nThreads], nullptr, Run, &seats[nThreads]) != 0) break;
        nThreads++;
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return nThreads;
}

int CScanPool::Start(Work work, Stop stop, void* job) {
    {
        std::lock_guard<std::mutex> hold(lock);
        if (StartThreads(nJobHelpers) < nJobHelpers) nJobHelpers = nThreads;
        if (nJobHelpers == 0) return 0;
        pWork = work;
        pStop = stop;
        pJob = job;
        nRunning = nJobHelpers;
        nStartedHelpers = nJobHelpers;
        lSerial++;
    }
    wake.notify_all();
    return 1;
}

void CScanPool::Finish() {
    std::unique_lock<std::mutex> hold(lock);
    while (nRunning > 0) done.wait(hold);
    pJob = nullptr;
}

// Helper index takes part in every job that wants that many helpers; seen is
// the last job before it was started.
void CScanPool::Serve(int index, uint64_t seen) {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        while (!bQuit && lSerial == seen) wake.wait(hold);
        if (bQuit) return;
        seen = lSerial;
        if (index >= nStartedHelpers) continue;
        const Work work = pWork;
        void* job = pJob;
        hold.unlock();
        work(job, buffers[index + 1]);
        hold.lock();
        if (--nRunning == 0) done.notify_all();
    }
}
