function cases = bench_kronmask ()
% kronmask against creating and filling a sparse matrix of the same shape
% with one 1.0 per column; and that floor against two plain fills of the
% same bytes (every entry in row 1), the time of the plain fills over the
% floor's.
  factors = {1000, [30 30], [6 6 6 6], [8 8 8 8]};
  cases = struct ("label", {}, "run", {}, "floor", {});
  for k = 1:numel (factors)
    X = factors{k};
    P = prod (X .* (X + 1) / 2);
    E = prod (X .^ 2);
    cases(end+1) = struct ("label", sprintf ("kronmask(%s)", mat2str (X)), ...
                           "run", @() {kronmask(X)}, ...
                           "floor", @() {bench_floor("sparse", P, E)});
    if (k == numel (factors))
      cases(end+1) = struct ("label", "floor: plain fills, sparse", ...
                             "run", @() {bench_floor("constant", P, E)}, ...
                             "floor", @() {bench_floor("sparse", P, E)});
    end
  end
end
