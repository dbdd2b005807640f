function cases = bench_pairweave ()
% pairweave against creating and filling three columns of the same sizes;
% its sparse form against a sparse matrix with one 1.0 per column of the
% same shape, each filled on every core as pairweave fills its outputs, and against assembling it from ranks and positions (the
% time of sparse(ranks, positions, 1, M, N^2) over pairweave's).  The
% localizing form against a sparse matrix of the same shape and entries
% filled on every core, and against building it from pairweave, exporows,
% monorank and sparse (that time over pairweave's).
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
                           "floor", @() {bench_floor("sparse", M, N^2, 1)});
    cases(end+1) = struct ("label", "  sparse(r, p, ...) / pairweave", ...
                           "run", @() {sparse(r, p, 1, M, N^2)}, ...
                           "floor", @() {pairweave(n, d, "sparse")});
  end
  % [n d K]: the ball x0^2 - x1^2 - ... - x_(n-1)^2 of degree e = 2 in
  % n variables (K = n terms), and x1 alone (K = 1).
  for c = [11 3 11; 21 2 21; 16 3 16; 10 4 1]'
    n = c(1);  d = c(2);  K = c(3);
    if (K == 1)
      G = [1 zeros(1, n - 1)];  g = 1;
    else
      G = 2 * eye (n);  g = [1; -ones(n - 1, 1)];
    end
    e = sum (G(1, :));
    N = nchoosek (n + d - 1, d);
    M = nchoosek (n + 2 * d + e - 1, 2 * d + e);
    cases(end+1) = struct ("label", sprintf ("pairweave(%d, %d, 'sparse', G) K=%d", n, d, K), ...
                           "run", @() {pairweave(n, d, "sparse", G, g)}, ...
                           "floor", @() {bench_floor("sparse", M, N^2, K)});
    if (N^2 * K < 2e6)
      cases(end+1) = struct ("label", "  seven lines / pairweave", ...
                             "run", @() {seven_lines(n, d, G, g)}, ...
                             "floor", @() {pairweave(n, d, "sparse", G, g)});
    end
  end
end

% The localizing incidence without its own call.
function S = seven_lines (n, d, G, g)
  [r, p] = pairweave (n, d);
  E = exporows (n, 2 * d);
  C = numel (r);  K = rows (G);  e = sum (G(1, :));
  A = repmat (E(r, :), K, 1) + repelem (G, C, 1);
  S = sparse (monorank (A, "rows"), repmat (p, K, 1), repelem (g(:), C), ...
              nchoosek (n + 2 * d + e - 1, 2 * d + e), C);
end

function out = run_all (n, d)
  [r, p, w] = pairweave (n, d);
  out = {r, p, w};
end

function out = floor_all (N, M)
  [r, p, w] = bench_floor ([N^2 1; N^2 1; M 1], [], 0);
  out = {r, p, w};
end
