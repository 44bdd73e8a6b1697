/* Preloaded under taskset (LD_PRELOAD), a process sees and keeps only the processors taskset gave
 * it, as on a machine that has only those: libx265 otherwise sizes its thread pool by the
 * machine's processors and pins its threads to all of them, so an export "on 2 cores" ran x265
 * on five. For measurements only:
 *
 *   taskset -c 0,1 env LD_PRELOAD=build/bench/bench/libzentiq_affinity_shim.so build/bench/bench/HdrExportBench
 *
 * (after taskset: taskset sets its mask with sched_setaffinity, which this makes a no-op)
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <sys/sysinfo.h>
#include <unistd.h>

struct bitmask;

static int Allowed(void) {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : -1;
}

long sysconf(int name) {
  static long (*real)(int) = 0;
  if (real == 0) real = (long (*)(int))dlsym(RTLD_NEXT, "sysconf");
  if (name == _SC_NPROCESSORS_ONLN || name == _SC_NPROCESSORS_CONF) {
    const int allowed = Allowed();
    if (allowed > 0) return allowed;
  }
  return real(name);
}

int get_nprocs(void) {
  const int allowed = Allowed();
  return allowed > 0 ? allowed : 1;
}

int get_nprocs_conf(void) { return get_nprocs(); }

/* A thread keeps the processors it was started with. */
int sched_setaffinity(pid_t pid, size_t size, const cpu_set_t* set) {
  (void)pid, (void)size, (void)set;
  return 0;
}

int pthread_setaffinity_np(pthread_t thread, size_t size, const cpu_set_t* set) {
  (void)thread, (void)size, (void)set;
  return 0;
}

int numa_run_on_node_mask(struct bitmask* mask) {
  (void)mask;
  return 0;
}

int numa_run_on_node(int node) {
  (void)node;
  return 0;
}
