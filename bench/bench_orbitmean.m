function cases = bench_orbitmean ()
% orbitmean against reading T once and creating the flag and a table of the
% same shape, with the default thread count and with one thread; and the
% floor's own read against a plain serial loop over the same T.  T is made
% once per case, outside the timed calls.  A module orbitmean_old on the
% path (an earlier build, for comparison) is timed beside them.
  sizes = [10 6; 6 8; 30 4; 10 7; 10 8];
  cases = struct ("label", {}, "run", {}, "floor", {});
  for k = 1:rows (sizes)
    n = sizes(k, 1);  d = sizes(k, 2);
    M = nchoosek (n + d - 1, d);
    T = rand (n^d, 1);
    floor_call = @() floor_all (M, d, T);
    cases(end+1) = struct ("label", sprintf ("orbitmean(%d, %d)", n, d), ...
                           "run", @() run_all (n, d, T, ""), "floor", floor_call);
    cases(end+1) = struct ("label", sprintf ("  1 thread"), ...
                           "run", @() run_all (n, d, T, "1"), "floor", floor_call);
    if (exist ("orbitmean_old") == 3)
      cases(end+1) = struct ("label", sprintf ("  orbitmean_old"), ...
                             "run", @() run_old (n, d, T), "floor", floor_call);
    end
    if (k == rows (sizes))
      cases(end+1) = struct ("label", "floor: plain loop over T", ...
                             "run", @() {bench_floor("serial", T)}, ...
                             "floor", @() {bench_floor([1 1], T)});
    end
  end
end

function out = run_all (n, d, T, threads)
  saved = getenv ("HOMPOLY_NUM_THREADS");
  setenv ("HOMPOLY_NUM_THREADS", threads);
  [flag, means] = orbitmean (n, d, T);
  setenv ("HOMPOLY_NUM_THREADS", saved);
  out = {flag, means};
end

function out = run_old (n, d, T)
  [flag, means] = orbitmean_old (n, d, T);
  out = {flag, means};
end

function out = floor_all (M, d, T)
  [flag, means] = bench_floor ([1 1; M d+1], T);
  out = {flag, means};
end
