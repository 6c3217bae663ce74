// No resource limits on this system: setting one fails, and the tests that
// need one skip.
#pragma once
typedef unsigned long long rlim_t;
struct rlimit {
    rlim_t rlim_cur;
    rlim_t rlim_max;
};
#define RLIMIT_AS 9
#define RLIMIT_NOFILE 7
#define RLIMIT_FSIZE 1
static inline int getrlimit(int, struct rlimit*) { return -1; }
static inline int setrlimit(int, const struct rlimit*) { return -1; }
#ifndef _SC_PAGESIZE
#define _SC_PAGESIZE 30
static inline long sysconf(int) { return 4096; }
#endif
