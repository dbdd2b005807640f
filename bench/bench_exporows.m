function cases = bench_exporows ()
% exporows against creating and filling a matrix of the same shape.
  sizes = [10 6; 20 4; 8 8; 3 2000; 12 7];
  cases = struct ("label", {}, "run", {}, "floor", {});
  for k = 1:rows (sizes)
    n = sizes(k, 1);  d = sizes(k, 2);
    r = nchoosek (n + d - 1, d);
    cases(end+1) = struct ("label", sprintf ("exporows(%d, %d)", n, d), ...
                           "run", @() {exporows(n, d)}, ...
                           "floor", @() {bench_floor([r n])});
  end
end
