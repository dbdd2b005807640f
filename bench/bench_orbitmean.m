function cases = bench_orbitmean ()
% orbitmean against reading T once and creating the flag and a table of the
% same shape.  T is made once per case, outside the timed calls.
  sizes = [10 6; 6 8; 30 4; 10 7];
  cases = struct ("label", {}, "run", {}, "floor", {});
  for k = 1:rows (sizes)
    n = sizes(k, 1);  d = sizes(k, 2);
    M = nchoosek (n + d - 1, d);
    T = rand (n^d, 1);
    cases(end+1) = struct ("label", sprintf ("orbitmean(%d, %d)", n, d), ...
                           "run", @() run_all (n, d, T), ...
                           "floor", @() floor_all (M, d, T));
  end
end

function out = run_all (n, d, T)
  [flag, rows] = orbitmean (n, d, T);
  out = {flag, rows};
end

function out = floor_all (M, d, T)
  [flag, rows] = bench_floor ([1 1; M d+1], T);
  out = {flag, rows};
end
