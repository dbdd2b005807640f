function cases = bench_orbitmean ()
% orbitmean against reading T once and creating the flag and a table of the
% same shape.  On every thread (HOMPOLY_NUM_THREADS, default all cores) it
% is held to the read split over as many threads (the all-core floor) and
% to the read on one thread; on one thread, to the read on one thread.  The
% shapes run from few large orbits (n = 2 to 5, high d) to many small ones.
% T is made once per case, outside the timed calls; the floor's own read
% is checked against a plain serial loop over the same T.  A module
% orbitmean_old on the path (an earlier build, for comparison) is timed
% beside them.
  sizes = [2 20; 2 24; 3 12; 3 15; 4 10; 4 12; 5 8; 5 10; 10 6; 6 8; 30 4; 10 7; 10 8];
  cases = struct ("label", {}, "run", {}, "floor", {});
  for k = 1:rows (sizes)
    n = sizes(k, 1);  d = sizes(k, 2);
    M = nchoosek (n + d - 1, d);
    T = rand (n^d, 1);
    cases(end+1) = struct ("label", sprintf ("orbitmean(%d, %d)", n, d), ...
                           "run", @() run_all (n, d, T, ""), "floor", @() floor_all (M, d, T, 0));
    cases(end+1) = struct ("label", "  x 1-thread read", ...
                           "run", @() run_all (n, d, T, ""), "floor", @() floor_all (M, d, T, 1));
    cases(end+1) = struct ("label", "  1 thread", ...
                           "run", @() run_all (n, d, T, "1"), "floor", @() floor_all (M, d, T, 1));
    if (exist ("orbitmean_old") == 3)
      cases(end+1) = struct ("label", sprintf ("  orbitmean_old"), ...
                             "run", @() run_old (n, d, T), "floor", @() floor_all (M, d, T, 0));
    end
    if (k == rows (sizes))
      cases(end+1) = struct ("label", "floor: plain loop over T", ...
                             "run", @() {bench_floor("serial", T)}, ...
                             "floor", @() {bench_floor([1 1], T)});
    end
  end
  % The symmetrised tensor S: against reading T and creating and filling
  % the flag, the table and S (the floor fills on one thread), and the
  % average over every permutation of the indices by perms and permute
  % against the call (its ratio: how many times slower it is).
  for nd = [30 4; 10 6]'
    n = nd(1);  d = nd(2);
    M = nchoosek (n + d - 1, d);
    T = reshape (rand (n^d, 1), n * ones (1, d));
    check = run_spread (n, d, T, "");
    assert (max (abs (check{3}(:) - permuted_mean (T)(:))) < 1e-12);
    cases(end+1) = struct ("label", sprintf ("S: orbitmean(%d, %d)", n, d), ...
                           "run", @() run_spread (n, d, T, ""), "floor", @() floor_spread (M, d, T, 0));
    cases(end+1) = struct ("label", "  1 thread", ...
                           "run", @() run_spread (n, d, T, "1"), "floor", @() floor_spread (M, d, T, 1));
    cases(end+1) = struct ("label", "  perms+permute / S", ...
                           "run", @() {permuted_mean(T)}, "floor", @() run_spread (n, d, T, ""));
  end
  % A symmetric logical tensor of 2^31 entries, read whole.
  T = false (2^31, 1);
  cases(end+1) = struct ("label", "orbitmean(2, 31, false)", ...
                         "run", @() run_all (2, 31, T, ""), "floor", @() floor_all (32, 31, T, 0));
  cases(end+1) = struct ("label", "  flag alone", ...
                         "run", @() {orbitmean(2, 31, T)}, "floor", @() {bench_floor([1 1], T, 0)});
end

function out = run_all (n, d, T, threads)
  saved = getenv ("HOMPOLY_NUM_THREADS");
  setenv ("HOMPOLY_NUM_THREADS", threads);
  [flag, means] = orbitmean (n, d, T);
  setenv ("HOMPOLY_NUM_THREADS", saved);
  out = {flag, means};
end

function out = run_spread (n, d, T, threads)
  saved = getenv ("HOMPOLY_NUM_THREADS");
  setenv ("HOMPOLY_NUM_THREADS", threads);
  [flag, means, S] = orbitmean (n, d, T);
  setenv ("HOMPOLY_NUM_THREADS", saved);
  out = {flag, means, S};
end

% The average of T over every permutation of its d indices, as a user
% writes it without this toolbox.
function S = permuted_mean (T)
  d = ndims (T);
  P = perms (1:d);
  S = zeros (size (T));
  for k = 1:rows (P)
    S = S + permute (T, P(k, :));
  end
  S = S / rows (P);
end

function out = floor_spread (M, d, T, threads)
  [flag, means, S] = bench_floor ([1 1; M d+1; numel(T) 1], T, threads);
  out = {flag, means, S};
end

function out = run_old (n, d, T)
  [flag, means] = orbitmean_old (n, d, T);
  out = {flag, means};
end

% The floor on `threads` threads (0: as many as the call uses).
function out = floor_all (M, d, T, threads)
  [flag, means] = bench_floor ([1 1; M d+1], T, threads);
  out = {flag, means};
end
