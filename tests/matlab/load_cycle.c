/* Loads each module as MATLAB does (LoadLibrary on Windows, dlopen
   elsewhere) beside the stand-in libmx and libmex, calls it on one and on
   four threads and checks the results against values worked out here, runs
   the exit handlers the host runs before it unloads a module, unloads it
   within 2 s, checks that it is gone and that its threads have ended, and
   loads and calls it again.
     load_cycle <folder of the modules> <module suffix> */
#if defined(_WIN32)
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
/* after windows.h, whose types it uses */
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <dlfcn.h>
#include <time.h>
#endif
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "mex.h"
#include "standin.h"

#if defined(_WIN32)
typedef HMODULE module;
static module load(const char *path) { return LoadLibraryExA(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH); }
static standin_entry entry_of(module m) {
  standin_entry entry;
  FARPROC address = GetProcAddress(m, "mexFunction");
  memcpy(&entry, &address, sizeof entry);
  return entry;
}
static int unload(module m) { return FreeLibrary(m) != 0; }
static int is_loaded(const char *path) { return GetModuleHandleA(path) != NULL; }
static void set_threads(int threads) {
  char text[16];
  snprintf(text, sizeof text, "%d", threads);
  _putenv_s("HOMPOLY_NUM_THREADS", text);
}
static int process_threads(void) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 thread;
  int count = 0;
  thread.dwSize = sizeof thread;
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  if (Thread32First(snapshot, &thread)) {
    do {
      if (thread.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    } while (Thread32Next(snapshot, &thread));
  }
  CloseHandle(snapshot);
  return count;
}
static double seconds(void) {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return (double)count.QuadPart / (double)frequency.QuadPart;
}
#else
typedef void *module;
static module load(const char *path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
static standin_entry entry_of(module m) {
  standin_entry entry;
  void *address = dlsym(m, "mexFunction");
  memcpy(&entry, &address, sizeof entry);
  return entry;
}
static int unload(module m) { return dlclose(m) == 0; }
static int is_loaded(const char *path) {
  void *again = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (again == NULL) return 0;
  dlclose(again);
  return 1;
}
static void set_threads(int threads) {
  char text[16];
  snprintf(text, sizeof text, "%d", threads);
  setenv("HOMPOLY_NUM_THREADS", text, 1);
}
static int process_threads(void) {
  DIR *tasks = opendir("/proc/self/task");
  int count = 0;
  if (tasks == NULL) return -1;
  for (struct dirent *e = readdir(tasks); e != NULL; e = readdir(tasks)) count += e->d_name[0] != '.';
  closedir(tasks);
  return count;
}
static double seconds(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}
#endif

/* The process's thread count once it reaches `expected`, or after a
   second: a joined thread's join returns as the kernel clears its id,
   a moment before the thread leaves the process's list of tasks. */
static int threads_after_joins(int expected) {
  const double start = seconds();
  int count = process_threads();
  while (count != expected && seconds() - start < 1.0) {
#if defined(_WIN32)
    Sleep(1);
#else
    const struct timespec pause = {0, 1000000};
    nanosleep(&pause, NULL);
#endif
    count = process_threads();
  }
  return count;
}

static int failures;
#define EXPECT(condition, ...)                       \
  do {                                               \
    if (!(condition)) {                              \
      ++failures;                                    \
      fprintf(stderr, "  failed: %s: ", #condition); \
      fprintf(stderr, __VA_ARGS__);                  \
      fputc('\n', stderr);                           \
      return;                                        \
    }                                                \
  } while (0)

static mxArray *scalar(double value) { return mxCreateDoubleScalar(value); }
static mxArray *matrix(size_t rows, size_t columns) { return mxCreateDoubleMatrix(rows, columns, mxREAL); }
static double *values(const mxArray *a) { return mxGetPr(a); }
static void destroy(mxArray **arrays, int count) {
  for (int k = 0; k < count; ++k) mxDestroyArray(arrays[k]);
}
/* Calls the module; whether it returned without an error. */
static int call(standin_entry f, int nlhs, mxArray *out[], int nrhs, mxArray *in[]) {
  for (int k = 0; k < nlhs; ++k) out[k] = NULL;
  if (standin_call(f, nlhs, out, nrhs, (const mxArray **)in) == 0) return 1;
  return 0;
}

/* The exponent vectors of 3 variables and degree d in degree-lexicographic
   order, an N-by-3 column-major matrix: the larger exponent first. */
static mxArray *all_of_degree(int d, size_t *count) {
  const size_t rows = (size_t)(d + 1) * (size_t)(d + 2) / 2;
  mxArray *a = matrix(rows, 3);
  double *e = values(a);
  size_t k = 0;
  for (int first = d; first >= 0; --first) {
    for (int second = d - first; second >= 0; --second, ++k) {
      e[k] = first;
      e[k + rows] = second;
      e[k + 2 * rows] = d - first - second;
    }
  }
  *count = rows;
  return a;
}

static void check_exporows(standin_entry f) {
  const int d = 400;
  size_t rows = 0;
  mxArray *expected = all_of_degree(d, &rows);
  mxArray *in[3] = {scalar(3), scalar(d), matrix(rows, 1)};
  mxArray *out[1];
  if (!call(f, 1, out, 2, in)) {
    EXPECT(0, "exporows(3, %d): %s", d, standin_error_text());
  }
  EXPECT(mxGetM(out[0]) == rows && mxGetN(out[0]) == 3, "exporows(3, %d) is %zux%zu", d, mxGetM(out[0]),
         mxGetN(out[0]));
  EXPECT(memcmp(values(out[0]), values(expected), 3 * rows * sizeof(double)) == 0, "exporows(3, %d)", d);
  mxDestroyArray(out[0]);
  for (size_t k = 0; k < rows; ++k) values(in[2])[k] = (double)(rows - k);
  if (!call(f, 1, out, 3, in)) {
    EXPECT(0, "exporows(3, %d, r): %s", d, standin_error_text());
  }
  const double *e = values(expected);
  const double *got = values(out[0]);
  for (size_t k = 0; k < rows; ++k) {
    for (int c = 0; c < 3; ++c) {
      EXPECT(got[k + c * rows] == e[rows - 1 - k + c * rows], "exporows(3, %d, r) row %zu", d, k);
    }
  }
  mxDestroyArray(out[0]);
  mxDestroyArray(expected);
  destroy(in, 3);
}

static void check_monorank(standin_entry f) {
  size_t rows = 0;
  mxArray *in[2] = {all_of_degree(400, &rows), mxCreateString("rows")};
  mxArray *out[1];
  if (!call(f, 1, out, 2, in)) {
    EXPECT(0, "monorank(A, 'rows'): %s", standin_error_text());
  }
  for (size_t k = 0; k < rows; ++k) EXPECT(values(out[0])[k] == (double)(k + 1), "rank of row %zu", k);
  mxDestroyArray(out[0]);
  values(in[0])[rows - 1] = -1; /* the last row's first exponent */
  EXPECT(!call(f, 1, out, 2, in), "monorank with a negative exponent returned");
  EXPECT(strncmp(standin_error_id(), "hompoly:monorank:", 17) == 0, "error %s", standin_error_id());
  destroy(in, 2);
}

/* The moment pairing of 2 variables, degree d: m_a = x1^(d-a+1) x2^(a-1),
   so cell (a, b) holds the monomial of rank a + b - 1 of degree 2d, and the
   weight at rank 2k - 1 is nchoosek(d, k - 1). */
static void check_pairweave(standin_entry f) {
  const int d = 300;
  const size_t basis = (size_t)d + 1;
  const size_t cells = basis * basis;
  mxArray *in[3] = {scalar(2), scalar(d), mxCreateString("sparse")};
  mxArray *out[3];
  if (!call(f, 3, out, 2, in)) {
    EXPECT(0, "pairweave(2, %d): %s", d, standin_error_text());
  }
  const double *ranks = values(out[0]);
  const double *positions = values(out[1]);
  const double *weights = values(out[2]);
  EXPECT(mxGetNumberOfElements(out[0]) == cells && mxGetNumberOfElements(out[2]) == 2 * basis - 1, "sizes");
  char *seen = (char *)calloc(cells, 1);
  for (size_t k = 0; k < cells; ++k) {
    const size_t p = (size_t)positions[k] - 1;
    EXPECT(p < cells && !seen[p], "position %zu", k);
    seen[p] = 1;
    EXPECT(ranks[k] == (double)(p % basis + p / basis + 1), "rank of cell %zu", k);
  }
  free(seen);
  double binomial = 1;
  for (size_t r = 0; r < 2 * basis - 1; ++r) {
    const double expected = r % 2 == 1 ? 0 : binomial;
    EXPECT(fabs(weights[r] - expected) <= 1e-12 * expected, "weight %zu", r);
    if (r % 2 == 0) binomial = binomial * (double)(d - (int)(r / 2)) / (double)(r / 2 + 1);
  }
  mxArray *sparse[1];
  if (!call(f, 1, sparse, 3, in)) {
    EXPECT(0, "pairweave(2, %d, 'sparse'): %s", d, standin_error_text());
  }
  const mwIndex *ir = mxGetIr(sparse[0]);
  const mwIndex *jc = mxGetJc(sparse[0]);
  EXPECT(mxGetN(sparse[0]) == cells && mxGetM(sparse[0]) == 2 * basis - 1, "sparse size");
  for (size_t k = 0; k < cells; ++k) {
    EXPECT(jc[k] == k && values(sparse[0])[k] == 1, "sparse column %zu", k);
  }
  for (size_t k = 0; k < cells; ++k) {
    const size_t p = (size_t)positions[k] - 1;
    EXPECT(ir[p] + 1 == (mwIndex)ranks[k], "sparse row of cell %zu", p);
  }
  destroy(sparse, 1);
  destroy(out, 3);
  destroy(in, 3);
}

/* kronmask([n n]): column c of kron(M, M), N = n^2, is entry (i, j) with
   i = c mod N and j = c div N, i = n*i1 + i2 and j = n*j1 + j2, and holds
   the combined moment (r(i1, j1), r(i2, j2)), r the 0-based rank of
   x_a x_b (a <= b) among the degree-2 monomials. */
static size_t pair_rank(size_t n, size_t a, size_t b) {
  if (a > b) {
    const size_t t = a;
    a = b;
    b = t;
  }
  return a * n - a * (a - 1) / 2 + (b - a);
}
static void check_kronmask(standin_entry f) {
  const size_t n = 30;
  const size_t moments = n * (n + 1) / 2;
  const size_t size = n * n;
  mxArray *in[1] = {matrix(1, 2)};
  values(in[0])[0] = values(in[0])[1] = (double)n;
  mxArray *out[1];
  if (!call(f, 1, out, 1, in)) {
    EXPECT(0, "kronmask([%zu %zu]): %s", n, n, standin_error_text());
  }
  EXPECT(mxIsSparse(out[0]) && mxGetM(out[0]) == moments * moments && mxGetN(out[0]) == size * size, "size");
  const mwIndex *ir = mxGetIr(out[0]);
  const mwIndex *jc = mxGetJc(out[0]);
  for (size_t c = 0; c < size * size; ++c) {
    const size_t i = c % size;
    const size_t j = c / size;
    const size_t row = pair_rank(n, i / n, j / n) * moments + pair_rank(n, i % n, j % n);
    EXPECT(jc[c] == c && ir[c] == row && values(out[0])[c] == 1, "column %zu", c);
  }
  destroy(out, 1);
  destroy(in, 1);
}

/* orbitmean(6, 7, T) of T(i1, ..., i7) = sum of i_k^2 + 1000 * prod of
   i_k, which does not depend on the order of the indices. */
static double symmetric_value(const int *index, int d) {
  double sum = 0;
  double product = 1;
  for (int k = 0; k < d; ++k) {
    sum += index[k] * index[k];
    product *= index[k];
  }
  return sum + 1000 * product;
}
static void check_orbitmean(standin_entry f) {
  enum { n = 6, d = 7 };
  size_t entries = 1;
  for (int k = 0; k < d; ++k) entries *= n;
  mxArray *in[3] = {scalar(n), scalar(d), matrix(entries, 1)};
  for (size_t o = 0; o < entries; ++o) {
    int index[d];
    size_t rest = o;
    for (int k = 0; k < d; ++k, rest /= n) index[k] = (int)(rest % n) + 1;
    values(in[2])[o] = symmetric_value(index, d);
  }
  mxArray *out[2];
  if (!call(f, 2, out, 3, in)) {
    EXPECT(0, "orbitmean(%d, %d, T): %s", n, d, standin_error_text());
  }
  EXPECT(values(out[0])[0] == 1, "flag of a symmetric tensor");
  const size_t rows = mxGetM(out[1]);
  EXPECT(rows == 792 && mxGetN(out[1]) == d + 1, "means are %zux%zu", rows, mxGetN(out[1]));
  const double *means = values(out[1]);
  int previous[d] = {0};
  for (size_t r = 0; r < rows; ++r) {
    int tuple[d];
    int after = r == 0;
    for (int k = 0; k < d; ++k) {
      tuple[k] = (int)means[r + (size_t)k * rows];
      EXPECT(tuple[k] >= 1 && tuple[k] <= n && (k == 0 || tuple[k] >= tuple[k - 1]), "tuple of row %zu", r);
      if (!after && tuple[k] != previous[k]) {
        EXPECT(tuple[k] > previous[k], "order of row %zu", r);
        after = 1;
      }
    }
    EXPECT(after, "row %zu repeats", r);
    EXPECT(means[r + (size_t)d * rows] == symmetric_value(tuple, d), "mean of row %zu", r);
    memcpy(previous, tuple, sizeof tuple);
  }
  destroy(out, 2);
  values(in[2])[entries - 2] += 1; /* entry (5, 6, ..., 6): its sorted tuple is elsewhere */
  if (!call(f, 1, out, 3, in)) {
    EXPECT(0, "orbitmean, one output: %s", standin_error_text());
  }
  EXPECT(values(out[0])[0] == 0, "flag of a tensor made asymmetric");
  destroy(out, 1);
  destroy(in, 3);
}

struct module_check {
  const char *name;
  void (*check)(standin_entry);
};

int main(int argc, char **argv) {
  static const struct module_check modules[] = {{"exporows", check_exporows},
                                                {"monorank", check_monorank},
                                                {"pairweave", check_pairweave},
                                                {"kronmask", check_kronmask},
                                                {"orbitmean", check_orbitmean}};
  if (argc != 3) {
    fprintf(stderr, "usage: load_cycle <folder of the modules> <module suffix>\n");
    return 2;
  }
  setvbuf(stdout, NULL, _IONBF, 0);
  const int own_threads = process_threads();
  for (size_t m = 0; m < sizeof modules / sizeof modules[0]; ++m) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s.%s", argv[1], modules[m].name, argv[2]);
    const int before = failures;
    double unload_seconds[2] = {0, 0};
    int parked = 0;
    for (int round = 0; round < 2; ++round) {
      module handle = load(path);
      if (handle == NULL) {
#if defined(_WIN32)
        fprintf(stderr, "%s: cannot load %s (error %lu)\n", modules[m].name, path, GetLastError());
#else
        fprintf(stderr, "%s: cannot load %s (%s)\n", modules[m].name, path, dlerror());
#endif
        return 1;
      }
      standin_entry entry = entry_of(handle);
      if (entry == NULL) {
        fprintf(stderr, "%s: no mexFunction\n", modules[m].name);
        return 1;
      }
      for (int threads = round == 0 ? 1 : 4; threads <= 4; threads += 3) {
        set_threads(threads);
        modules[m].check(entry);
      }
      parked = process_threads() - own_threads;
      if (standin_run_exit_handlers() != 1) {
        ++failures;
        fprintf(stderr, "  %s registered no exit handler\n", modules[m].name);
      }
      if (threads_after_joins(own_threads) != own_threads) {
        ++failures;
        fprintf(stderr, "  %s: %d threads left after the exit handler\n", modules[m].name,
                process_threads() - own_threads);
      }
      const double start = seconds();
      if (!unload(handle)) {
        ++failures;
        fprintf(stderr, "  %s: the unload failed\n", modules[m].name);
      }
      unload_seconds[round] = seconds() - start;
      if (unload_seconds[round] > 2.0 || is_loaded(path)) {
        ++failures;
        fprintf(stderr, "  %s: %s after %.3f s\n", modules[m].name,
                is_loaded(path) ? "still loaded" : "unloaded", unload_seconds[round]);
      }
    }
    printf(
        "%-9s %s on 1 and 4 threads (%d parked after the 4-thread calls, none after the exit handler); "
        "unloaded in %.1f ms, reloaded, unloaded in %.1f ms\n",
        modules[m].name, failures == before ? "right" : "WRONG", parked, 1e3 * unload_seconds[0],
        1e3 * unload_seconds[1]);
  }
  /* A host that unloads a module without running its exit handler, its
     threads parked: the unload must not wait for them (on Windows it runs
     under the loader lock, which an ending thread needs). */
  char path[4096];
  snprintf(path, sizeof path, "%s/%s.%s", argv[1], modules[0].name, argv[2]);
  const int before = failures;
  double unload_seconds = 0;
  for (int round = 0; round < 2; ++round) {
    module handle = load(path);
    if (handle == NULL) {
      fprintf(stderr, "%s: cannot load %s again\n", modules[0].name, path);
      return 1;
    }
    set_threads(4);
    modules[0].check(entry_of(handle));
    if (round == 1) standin_run_exit_handlers();
    (void)standin_forget_exit_handlers();
    const double start = seconds();
    if (!unload(handle) || seconds() - start > 2.0) {
      ++failures;
      fprintf(stderr, "  %s: the unload failed or took %.3f s\n", modules[0].name, seconds() - start);
    }
    if (round == 0) unload_seconds = seconds() - start;
  }
  printf("%-9s unloaded without its exit handler, threads parked, in %.1f ms; loaded and %s again\n",
         modules[0].name, 1e3 * unload_seconds, failures == before ? "right" : "WRONG");
  return failures == 0 ? 0 : 1;
}
