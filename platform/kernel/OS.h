// Kernel services: threads, counted semaphores and clocks, on pthreads.
#pragma once

#include "SupportDefs.h"

typedef int32 thread_id;
typedef int32 sem_id;
typedef int32 team_id;
typedef int32 image_id;

enum {
    B_OS_NAME_LENGTH = 32,
};

// Priorities are accepted and ignored; every thread runs at the host's normal priority.
enum {
    B_LOW_PRIORITY = 5,
    B_NORMAL_PRIORITY = 10,
    B_DISPLAY_PRIORITY = 15,
    B_URGENT_DISPLAY_PRIORITY = 20,
    B_REAL_TIME_DISPLAY_PRIORITY = 100,
    B_URGENT_PRIORITY = 110,
    B_REAL_TIME_PRIORITY = 120,
};

// Flags of acquire_sem_etc and release_sem_etc.
enum {
    B_CAN_INTERRUPT = 0x01,
    B_DO_NOT_RESCHEDULE = 0x02,
    B_CHECK_PERMISSION = 0x04,
    B_TIMEOUT = 0x08,
    B_RELATIVE_TIMEOUT = 0x08,
    B_ABSOLUTE_TIMEOUT = 0x10,
    B_RELEASE_ALL = 0x08000000,
};

enum {
    B_SYSTEM_TIMEBASE = 0,
};

constexpr bigtime_t B_INFINITE_TIMEOUT = INT64_MAX;

typedef status_t (*thread_func)(void* data);

// Threads start suspended; resume_thread (or wait_for_thread) lets them run. Names are kept up to
// B_OS_NAME_LENGTH - 1 bytes.
thread_id spawn_thread(thread_func function, const char* name, int32 priority, void* data);
// B_BAD_THREAD_STATE when the thread already runs.
status_t resume_thread(thread_id thread);
// Gives the exit value once; an ended thread nobody waits for is forgotten after a while.
status_t wait_for_thread(thread_id thread, status_t* exitValue);
// NULL: the calling thread's id (threads not made by spawn_thread get one too); otherwise the
// id of the first live spawned thread of that name, or B_NAME_NOT_FOUND.
thread_id find_thread(const char* name);
status_t rename_thread(thread_id thread, const char* newName);
// Copies the name of a live thread into name (at least B_OS_NAME_LENGTH bytes).
status_t get_thread_name(thread_id thread, char* name);

// Semaphores live in this process and serve their waiters in arrival order. A wait interrupted
// by a signal handler gives B_INTERRUPTED. Ids are not reused soon after delete_sem.
sem_id create_sem(int32 count, const char* name);
// Wakes every waiter with B_BAD_SEM_ID.
status_t delete_sem(sem_id sem);
status_t acquire_sem(sem_id sem);
// B_RELATIVE_TIMEOUT: a timeout of 0 or less gives B_WOULD_BLOCK at once when the units are not
// free. B_ABSOLUTE_TIMEOUT: a deadline in system_time(). Either gives B_TIMED_OUT when the time
// runs out, also for a deadline already passed. Without either flag the wait has no limit.
status_t acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout);
status_t release_sem(sem_id sem);
// Flags are accepted and have no effect; raising the count beyond INT32_MAX gives B_BAD_VALUE.
status_t release_sem_etc(sem_id sem, int32 count, uint32 flags);
// Negative: the units that waiting threads still need.
status_t get_sem_count(sem_id sem, int32* threadCount);
// Copies the name of a live semaphore into name (at least B_OS_NAME_LENGTH bytes).
status_t get_sem_name(sem_id sem, char* name);

// Microseconds of a monotonic clock that every process of the machine shares.
bigtime_t system_time();
// B_INTERRUPTED when a signal handler ends the sleep early.
status_t snooze(bigtime_t microseconds);
// time in system_time(); any time base but B_SYSTEM_TIMEBASE gives B_BAD_VALUE.
status_t snooze_until(bigtime_t time, int timeBase);
// Seconds since 1970, UTC.
uint32 real_time_clock();

// Stops the program where it is: writes the message to standard error and aborts, so a
// debugger attached or the core file shows the place.
[[noreturn]] void debugger(const char* message);
