function cases = bench_exporows ()
% exporows against creating and filling a matrix of the same shape.
  sizes = [10 6; 20 6; 12 9; 6 30; 30 5; 3 2000; 60 4];
  cases = struct ("label", {}, "run", {}, "floor", {});
  for k = 1:rows (sizes)
    n = sizes(k, 1);  d = sizes(k, 2);
    r = nchoosek (n + d - 1, d);
    cases(end+1) = struct ("label", sprintf ("exporows(%d, %d)", n, d), ...
                           "run", @() {exporows(n, d)}, ...
                           "floor", @() {bench_floor([r n])});
  end
end
