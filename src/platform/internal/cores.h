// SPDX-License-Identifier: GPL-3.0-or-later
// How many cores this process may run on: the machine's count is not it when the process is
// held to a few (taskset, a container's quota of CPUs), and helpers beyond them only take
// turns with the thread that waits for them. And the names threads go by, so that top,
// perf and gdb tell the program's threads apart.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <thread>

namespace koravi {

inline int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1, int(std::thread::hardware_concurrency()));
}

/// Names the calling thread; at most 15 characters are kept.
inline void nameThread(const char* name)
{
    pthread_setname_np(pthread_self(), name);
}

} // namespace koravi
