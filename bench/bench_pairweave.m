function cases = bench_pairweave ()
% pairweave against creating and filling three columns of the same sizes;
% its sparse form against a sparse matrix with one 1.0 per column of the
% same shape, and against assembling it from ranks and positions (the
% time of sparse(ranks, positions, 1, M, N^2) over pairweave's).
  sizes = [10 5; 20 3; 8 5; 3 40; 15 4; 6 6];
  sparse_sizes = [10 5; 20 3; 15 4];
  cases = struct ("label", {}, "run", {}, "floor", {});
  for k = 1:rows (sizes)
    n = sizes(k, 1);  d = sizes(k, 2);
    N = nchoosek (n + d - 1, d);
    M = nchoosek (n + 2 * d - 1, 2 * d);
    cases(end+1) = struct ("label", sprintf ("pairweave(%d, %d)", n, d), ...
                           "run", @() run_all (n, d), ...
                           "floor", @() floor_all (N, M));
  end
  for k = 1:rows (sparse_sizes)
    n = sparse_sizes(k, 1);  d = sparse_sizes(k, 2);
    N = nchoosek (n + d - 1, d);
    M = nchoosek (n + 2 * d - 1, 2 * d);
    [r, p] = pairweave (n, d);
    cases(end+1) = struct ("label", sprintf ("pairweave(%d, %d, 'sparse')", n, d), ...
                           "run", @() {pairweave(n, d, "sparse")}, ...
                           "floor", @() {bench_floor("sparse", M, N^2)});
    cases(end+1) = struct ("label", "  sparse(r, p, ...) / pairweave", ...
                           "run", @() {sparse(r, p, 1, M, N^2)}, ...
                           "floor", @() {pairweave(n, d, "sparse")});
  end
end

function out = run_all (n, d)
  [r, p, w] = pairweave (n, d);
  out = {r, p, w};
end

function out = floor_all (N, M)
  [r, p, w] = bench_floor ([N^2 1; N^2 1; M 1]);
  out = {r, p, w};
end
