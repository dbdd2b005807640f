function cases = bench_exporows ()
% exporows against creating and filling a matrix of the same shape on
% every core, as it writes its rows; the rows at 10^6 random ranks of
% exporows(10, 10) likewise.
  sizes = [10 6; 20 6; 12 9; 6 30; 30 5; 3 2000; 60 4];
  cases = struct ("label", {}, "run", {}, "floor", {});
  for k = 1:rows (sizes)
    n = sizes(k, 1);  d = sizes(k, 2);
    r = nchoosek (n + d - 1, d);
    cases(end+1) = struct ("label", sprintf ("exporows(%d, %d)", n, d), ...
                           "run", @() {exporows(n, d)}, ...
                           "floor", @() {bench_floor([r n], [], 0)});
  end
  n = 10;  d = 10;  m = 1e6;
  state = rand ("state");
  rand ("state", 1);
  r = randi (nchoosek (n + d - 1, d), m, 1);
  rand ("state", state);
  cases(end+1) = struct ("label", "exporows(10, 10, r) 10^6 r", ...
                         "run", @() {exporows(n, d, r)}, ...
                         "floor", @() {bench_floor([m n], [], 0)});
end
