#!/bin/sh
# Runs a command inside a new memory cgroup limited to LIMIT bytes (v2 where
# the memory controller can be had there, else v1), under a hard time limit,
# and removes the cgroup after it.  Exits with the command's status, 137
# when the kernel killed it, and 77 (skip) when no cgroup can be made here
# or the system has too little memory available for the limit to bind.
#   tests/in_cgroup.sh LIMIT SECONDS command [arguments...]
limit=$1
seconds=$2
shift 2

available_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null)
if [ -z "$available_kb" ] || [ "$available_kb" -lt $((limit / 1024 + 1048576)) ]; then
  echo "skipped: MemAvailable (${available_kb:-unknown} kB) is not 1 GB above the limit"
  exit 77
fi

name=hompoly-test-$$
dir=

# cgroup v2: a child of this process's cgroup when that can delegate the
# memory controller, else of the hierarchy's root, which may hold processes.
v2_mount=$(awk '$0 ~ / - cgroup2 / { print $5; exit }' /proc/self/mountinfo)
v2_path=$(sed -n 's/^0:://p' /proc/self/cgroup)
if [ -n "$v2_mount" ] && grep -qw memory "$v2_mount/cgroup.controllers" 2>/dev/null; then
  for parent in "$v2_mount${v2_path%/}" "$v2_mount"; do
    grep -qw memory "$parent/cgroup.subtree_control" 2>/dev/null ||
      echo +memory >"$parent/cgroup.subtree_control" 2>/dev/null || continue
    if mkdir "$parent/$name" 2>/dev/null; then
      if echo "$limit" >"$parent/$name/memory.max" 2>/dev/null; then
        [ -e "$parent/$name/memory.swap.max" ] && echo 0 >"$parent/$name/memory.swap.max" 2>/dev/null
        dir=$parent/$name
        break
      fi
      rmdir "$parent/$name"
    fi
  done
fi

# cgroup v1: a child of this process's memory cgroup.
if [ -z "$dir" ]; then
  v1_mount=$(awk '$0 ~ / - cgroup / && $NF ~ /(^|,)memory(,|$)/ { print $5; exit }' /proc/self/mountinfo)
  v1_path=$(awk -F: '$2 ~ /(^|,)memory(,|$)/ { print $3; exit }' /proc/self/cgroup)
  if [ -n "$v1_mount" ] && mkdir "$v1_mount${v1_path%/}/$name" 2>/dev/null; then
    dir=$v1_mount${v1_path%/}/$name
    if ! echo "$limit" >"$dir/memory.limit_in_bytes" 2>/dev/null; then
      rmdir "$dir"
      dir=
    elif [ -e "$dir/memory.memsw.limit_in_bytes" ]; then
      echo "$limit" >"$dir/memory.memsw.limit_in_bytes" 2>/dev/null
    fi
  fi
fi

if [ -z "$dir" ]; then
  echo "skipped: no memory cgroup can be made here (needs a writable cgroup v2 or v1 memory hierarchy)"
  exit 77
fi
echo "in cgroup $dir, limit $limit bytes"

timeout -s KILL "$seconds" sh -c 'echo $$ >"$1/cgroup.procs" && shift && exec "$@"' sh "$dir" "$@"
status=$?
if [ "$status" -eq 137 ]; then
  echo "KILLED (by the kernel's OOM killer or the time limit of $seconds s)"
fi
# The cgroup can go once its last process has left.
for try in 1 2 3 4 5 6 7 8 9 10; do
  rmdir "$dir" 2>/dev/null && break
  sleep 0.2
done
exit "$status"
