// The one SIGBUS handler of the process, shared by every look at or store
// into a mapping of a file (mapped_store.cpp, mapped_read.cpp).
#ifndef KOB_BUS_GUARD_H
#define KOB_BUS_GUARD_H

// Runs work(argument) on this thread and catches the SIGBUS a mapped page
// raises when the file no longer reaches it or the system cannot read it in:
// 1 when work returned, 0 when a page faulted and work was left where it
// touched it, -1 with errno when no handler could be put in place (work did
// not run). Being left midway, work must hold nothing that would leak: no
// lock, no memory of its own, no object with a destructor.
int RunCatchingBusErrors(void (*work)(void*), void* argument);

#endif
