// kob: the blocks a walk plans ahead for the helper threads, and the
// outcomes they file, taken back in file order. The search's walk and the
// comparison's share it: each plans its own blocks and says what working on
// one gives.
#ifndef KOB_SCANWORKERS_H
#define KOB_SCANWORKERS_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "scan.h"

// Threads in all, the walk's own included: the page cache copies faster
// with each thread up to about eight on the machines kob is built on.
const int SCAN_THREADS_MAX = 8;

// How many blocks may be planned ahead of the one the walk reports next,
// per thread: enough that a helper finds the next block waiting, few enough
// that what is worked on beyond the end of the walk stays small. The walk
// plans again once half of them are taken, so that the helpers wake for
// several blocks.
const uint64_t SCAN_SLOTS_PER_THREAD = 8;
const uint64_t SCAN_SLOTS_MAX = SCAN_SLOTS_PER_THREAD * SCAN_THREADS_MAX;

// How long a thread waits awake for the next block or outcome before it
// sleeps: about ten microseconds.
const int SCAN_SPINS = 400;

inline void ScanCpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// The walk's thread plans the blocks (only it may ask about holes) and
// publishes them by raising lPlanned; every thread takes the next one by
// raising lClaimed, works on it in a buffer of its own and files the
// outcome in the slot of the block's index; Next takes the outcomes out in
// order. The counts and the filed marks are atomic, since a lock taken for
// every block by eight threads is itself the bottleneck; the lock guards
// only falling asleep and waking: a helper when nothing is left to take,
// the walk's thread when the outcome it needs is not filed yet. Each side
// marks itself asleep before it looks a last time, and the other looks at
// that mark after its own change, so no wake is lost.
//
// Walk gives the types Block and Outcome, int PlanBlock(Block*) (0 when
// there is no block left; the walk's thread only) and Outcome
// WorkOn(const Block&, unsigned char* buffer) const (safe on any thread).
template <typename Walk>
class CScanWorkers {
public:
    typedef typename Walk::Block Block;
    typedef typename Walk::Outcome Outcome;

    // first: the index of the first block planned here (the walk's own
    // thread may have worked on some before).
    CScanWorkers(Walk* walk, CScanPool* pool, uint64_t first)
        : pWalk(walk),
          pPool(pool),
          lSlots(SCAN_SLOTS_PER_THREAD * static_cast<uint64_t>(pool->GetHelpers() + 1)),
          lPlanned(first),
          lClaimed(first),
          lTaken(first),
          bPlannedAll(0),
          bStarted(0),
          bStop(0),
          nSleeping(0),
          bWaiting(0),
          blocks(),
          outcomes() {
        for (std::atomic<int>& f : filed) f.store(0);
    }
    ~CScanWorkers() { Stop(); }
    CScanWorkers(const CScanWorkers&) = delete;
    CScanWorkers& operator=(const CScanWorkers&) = delete;

    // The next block in file order and what working on it gave; 0 when
    // every block has been taken. The first call wakes the helpers.
    int Next(Block* block, Outcome* outcome) {
        // The slots planning fills are free, as their blocks were taken.
        if (!bPlannedAll && lPlanned.load() - lTaken <= lSlots / 2) {
            uint64_t planned = lPlanned.load();
            while (planned - lTaken < lSlots) {
                Block next;
                if (!pWalk->PlanBlock(&next)) {
                    bPlannedAll = 1;
                    break;
                }
                blocks[planned % lSlots] = next;
                planned++;
            }
            Publish(planned);
        }
        if (!bStarted) {
            bStarted = 1;
            // Without a helper the walk's own thread works on every block.
            pPool->Start(Help, Halt, this);
        }
        if (lTaken >= lPlanned.load()) return 0;
        const size_t slot = static_cast<size_t>(lTaken % lSlots);
        AwaitFiled(slot, pPool->GetOwnBuffer());
        *block = blocks[slot];
        *outcome = outcomes[slot];
        filed[slot].store(0);
        lTaken++;
        return 1;
    }

    // Tells the helpers to stop and waits until they have.
    void Stop() {
        if (!bStarted) return;
        bStarted = 0;
        Halt(this);
        pPool->Finish();
    }

private:
    int Claimable() const { return lClaimed.load() < lPlanned.load(); }

    // Falling asleep and being woken costs more than a block's copy; what
    // is waited for is mostly that far off.
    template <typename Ready>
    static int SpinUntil(Ready ready) {
        for (int k = 0; k < SCAN_SPINS; k++) {
            if (ready()) return 1;
            ScanCpuRelax();
        }
        return 0;
    }

    // Claims the next planned block, if there is one, and works on it.
    int WorkOnOne(unsigned char* buffer) {
        uint64_t index = lClaimed.load();
        do {
            if (index >= lPlanned.load()) return 0;
        } while (!lClaimed.compare_exchange_weak(index, index + 1));
        const size_t slot = static_cast<size_t>(index % lSlots);
        // Once filed, the slot may be planned again.
        const typename Walk::Block block = blocks[slot];
        outcomes[slot] = pWalk->WorkOn(block, buffer);
        filed[slot].store(1);
        if (bWaiting.load()) {
            std::lock_guard<std::mutex> hold(lock);
            filing.notify_one();
        }
        // What the walk does after a block, such as asking for the range
        // below to be read ahead, waits until its outcome is filed: the
        // outcomes are taken in file order, so a wait here would hold up
        // every block behind this one.
        pWalk->AfterFiling(block);
        return 1;
    }

    // Publishes the blocks planned so far, waking the helpers if they sleep.
    void Publish(uint64_t planned) {
        lPlanned.store(planned);
        if (nSleeping.load() > 0) {
            std::lock_guard<std::mutex> hold(lock);
            work.notify_all();
        }
    }

    // The walk's thread: until the outcome in slot is filed, it works on
    // blocks itself, then waits, a little while awake (the block is mostly
    // a few microseconds from done), then asleep.
    void AwaitFiled(size_t slot, unsigned char* buffer) {
        while (!filed[slot].load()) {
            if (WorkOnOne(buffer)) continue;
            if (SpinUntil([&] { return filed[slot].load() != 0 || Claimable(); })) continue;
            std::unique_lock<std::mutex> hold(lock);
            bWaiting.store(1);
            while (!filed[slot].load()) filing.wait(hold);
            bWaiting.store(0);
        }
    }

    static void Help(void* job, unsigned char* buffer) {
        CScanWorkers* self = static_cast<CScanWorkers*>(job);
        while (!self->bStop.load()) {
            if (self->WorkOnOne(buffer)) continue;
            if (SpinUntil([&] { return self->bStop.load() != 0 || self->Claimable(); })) continue;
            std::unique_lock<std::mutex> hold(self->lock);
            self->nSleeping.fetch_add(1);
            while (!self->bStop.load() && !self->Claimable()) self->work.wait(hold);
            self->nSleeping.fetch_sub(1);
        }
    }

    static void Halt(void* job) {
        CScanWorkers* self = static_cast<CScanWorkers*>(job);
        std::lock_guard<std::mutex> hold(self->lock);
        self->bStop.store(1);
        self->work.notify_all();
    }

    std::mutex lock;
    std::condition_variable work;    // helpers wait for blocks
    std::condition_variable filing;  // the walk's thread waits for the next outcome
    Walk* pWalk;
    CScanPool* pPool;
    uint64_t lSlots;
    std::atomic<uint64_t> lPlanned;
    std::atomic<uint64_t> lClaimed;
    uint64_t lTaken;  // the walk's thread only
    int bPlannedAll;
    int bStarted;
    std::atomic<int> bStop;
    std::atomic<int> nSleeping;
    std::atomic<int> bWaiting;
    Block blocks[SCAN_SLOTS_MAX];
    Outcome outcomes[SCAN_SLOTS_MAX];
    std::atomic<int> filed[SCAN_SLOTS_MAX];
};

#endif
