function hompoly_test()
% HOMPOLY_TEST  Checks an installation of hompoly in MATLAB or Octave.
%
%   hompoly_test runs the examples of every function's help, compares each
%   function with a brute force over small sizes (every vector enumerated
%   and sorted, every index tuple counted, every permutation averaged), and
%   checks that a wrong input of each kind is refused with its identifier.
%   It prints one line per function and stops with an error at the first
%   check that fails.
%
%   Example
%     hompoly_test
%
%   See also EXPOROWS, MONORANK, PAIRWEAVE, KRONMASK, ORBITMEAN.

check_exporows();
check_monorank();
check_pairweave();
check_kronmask();
check_orbitmean();
check_refusals();
fprintf('hompoly_test: every check passed\n');
end

function check_exporows()
assert(isequal(exporows(2, 3), [3 0; 2 1; 1 2; 0 3]));
E = exporows(4, 6);
assert(isequal(E(65, :), [0 3 1 2]));
assert(isequal(exporows(3, 2), [2 0 0; 1 1 0; 1 0 1; 0 2 0; 0 1 1; 0 0 2]));
for n = 1:4
  for d = 0:4
    assert(isequal(exporows(n, d), brute_exponents(n, d)), sprintf('exporows(%d, %d)', n, d));
  end
end
fprintf('exporows: examples and all n <= 4, d <= 4 against enumerate-and-sort\n');
end

function check_monorank()
assert(monorank([0 3 1 2]) == 65);
assert(monorank([0; 1; 1]) == 5);
for n = 1:4
  for d = 0:4
    B = brute_exponents(n, d);
    ranks = zeros(size(B, 1), 1);
    for i = 1:size(B, 1)
      ranks(i) = monorank(B(i, :));
    end
    assert(isequal(ranks, (1:size(B, 1))'), sprintf('monorank, n = %d, d = %d', n, d));
  end
end
fprintf('monorank: examples and every vector of n <= 4, d <= 4 at its sorted position\n');
end

function check_pairweave()
[r, p, w] = pairweave(2, 2);
assert(isequal([r p]', [1 2 2 3 3 3 4 4 5; 1 4 2 7 3 5 8 6 9]));
assert(isequal(w', [1 0 2 0 1]));
A = [1 2; 3 -1];
E = exporows(2, 4);
y = sum(A(:, 1)' .^ E(:, 1) .* A(:, 2)' .^ E(:, 2), 2);
X = zeros(3);
X(p) = y(r);
assert(isequal(X, [82 -25 13; -25 13 5; 13 5 17]));
for n = 1:3
  for d = 1:3
    B = brute_exponents(n, d);
    P = brute_exponents(n, 2 * d);
    N = size(B, 1);
    expected = zeros(N);
    for i = 1:N
      for j = 1:N
        [~, expected(i, j)] = ismember(B(i, :) + B(j, :), P, 'rows');
      end
    end
    % The weight of a degree-2d monomial 2*alpha: how many of the n^d index
    % tuples have the exponents alpha.
    counts = zeros(size(P, 1), 1);
    for t = 0:n^d - 1
      alpha = zeros(1, n);
      rest = t;
      for k = 1:d
        v = mod(rest, n) + 1;
        alpha(v) = alpha(v) + 1;
        rest = floor(rest / n);
      end
      [~, at] = ismember(2 * alpha, P, 'rows');
      counts(at) = counts(at) + 1;
    end
    [r, p, w] = pairweave(n, d);
    R = zeros(N);
    R(p) = r;
    assert(isequal(sort(p), (1:N^2)'), sprintf('pairweave(%d, %d) positions', n, d));
    assert(isequal(R, expected), sprintf('pairweave(%d, %d) ranks', n, d));
    assert(isequal(w, counts), sprintf('pairweave(%d, %d) weights', n, d));
  end
end
fprintf('pairweave: examples and n <= 3, d <= 3 against every cell ranked and every index tuple counted\n');
end

function check_kronmask()
S = kronmask(2);
assert(isequal(full(S), [1 0 0 0; 0 1 1 0; 0 0 0 1]));
[i, ~] = find(kronmask([2 2]));
assert(isequal((i - 1)', [0 1 3 4 1 2 4 5 3 4 6 7 4 5 7 8]));
y1 = [1; 2; 5];
y2 = [3; -1; 4];
M = reshape(kronmask([2 2])' * kron(y1, y2), 4, 4);
assert(isequal(M, [3 -1 6 -2; -1 4 -2 8; 6 -2 15 -5; -2 8 -5 20]));
assert(isequal(M, kron([1 2; 2 5], [3 -1; -1 4])));
% Prime-valued moments, so that no two sums of products coincide by chance.
primes_list = primes(200);
for X = {1, 3, [2 3], [3 1 2], [2 2 2]}
  counts = X{1};
  y = 1;
  K = 1;
  used = 0;
  for f = 1:numel(counts)
    P = brute_exponents(counts(f), 2);
    yf = primes_list(used + (1:size(P, 1)))';
    used = used + size(P, 1);
    B = eye(counts(f));
    Mf = zeros(counts(f));
    for a = 1:counts(f)
      for b = 1:counts(f)
        [~, at] = ismember(B(a, :) + B(b, :), P, 'rows');
        Mf(a, b) = yf(at);
      end
    end
    y = kron(y, yf);
    K = kron(K, Mf);
  end
  S = kronmask(counts);
  N = prod(counts);
  assert(issparse(S) && isequal(size(S), [numel(y), N^2]), sprintf('kronmask(%s) size', mat2str(counts)));
  assert(isequal(full(sum(S, 1)), ones(1, N^2)) && isequal(nonzeros(S), ones(N^2, 1)));
  assert(isequal(reshape(S' * y, N, N), K), sprintf('kronmask(%s)', mat2str(counts)));
end
fprintf('kronmask: examples and five products against kron of the factors'' moment matrices\n');
end

function check_orbitmean()
[flag, means] = orbitmean(2, 2, [1 2 2 5]);
assert(flag == 1 && isequal(means, [1 1 1; 1 2 2; 2 2 5]));
[flag, means] = orbitmean(2, 3, 0:7);
assert(flag == 0 && isequal(means(:, 1:3), [1 1 1; 1 1 2; 1 2 2; 2 2 2]));
assert(max(abs(means(:, 4) - [0; 7 / 3; 14 / 3; 7])) < 1e-12);
assert(orbitmean(2, 2, [0 1e-10 0 0]) == 1);
assert(orbitmean(2, 2, [0 2e-10 0 0]) == 0);
for n = 1:3
  for d = 1:4
    T = reshape(mod((1:n^d) * 7919, 101), [n * ones(1, d), 1]);
    [flag, means] = orbitmean(n, d, T);
    tuples = brute_tuples(n, d);
    assert(isequal(means(:, 1:d), tuples), sprintf('orbitmean(%d, %d) tuples', n, d));
    symmetric = true;
    for k = 1:size(tuples, 1)
      orderings = unique(perms(tuples(k, :)), 'rows');
      values = zeros(size(orderings, 1), 1);
      for m = 1:size(orderings, 1)
        values(m) = T(1 + (orderings(m, :) - 1) * n .^ (0:d - 1)');
      end
      symmetric = symmetric && all(abs(values - values(1)) <= 1e-10);
      assert(abs(means(k, d + 1) - mean(values)) < 1e-12, sprintf('orbitmean(%d, %d) mean %d', n, d, k));
    end
    assert(flag == symmetric, sprintf('orbitmean(%d, %d) flag', n, d));
  end
end
fprintf('orbitmean: examples and n <= 3, d <= 4 against the average over every ordering\n');
end

% One refusal of each kind, caught by its identifier.
function check_refusals()
expect_error('hompoly:exporows:nargin', @() exporows(3));
expect_error('hompoly:monorank:nargout', @() two_outputs(@monorank, [1 2]));
expect_error('hompoly:exporows:badType', @() exporows('a', 2));
expect_error('hompoly:monorank:badValue', @() monorank([1 NaN]));
expect_error('hompoly:exporows:badCount', @() exporows(-1, 2));
expect_error('hompoly:pairweave:badDegree', @() pairweave(2, -1));
expect_error('hompoly:pairweave:count', @() pairweave(0, 2));
expect_error('hompoly:monorank:notVector', @() monorank([1 2; 3 4]));
expect_error('hompoly:exporows:overflow', @() exporows(100, 100));
% 2.3e18 rows of 3: 55 EB, more than any machine has (exporows(2, 2^31 - 1)
% needs 34 GB, which a large machine gives).
expect_error('hompoly:exporows:tooLarge', @() exporows(3, 2^31 - 1));
expect_error('hompoly:kronmask:count', @() kronmask([2 0]));
expect_error('hompoly:orbitmean:tensorTooShort', @() orbitmean(2, 2, [1 2 3]));
fprintf('refusals: one of each kind, each with its identifier\n');
end

function two_outputs(f, x)
[a, b] = f(x); %#ok<ASGLU>
end

function expect_error(identifier, f)
try
  f();
catch err
  assert(strcmp(err.identifier, identifier), sprintf('expected %s, got %s: %s', identifier, ...
         err.identifier, err.message));
  return;
end
error('hompoly:test:noError', 'expected the error %s, got none', identifier);
end

% Every exponent vector of n variables and degree d, enumerated among all
% vectors with entries 0..d and sorted: larger first exponents first.
function E = brute_exponents(n, d)
count = (d + 1)^n;
all_vectors = zeros(count, n);
for v = 1:n
  all_vectors(:, v) = mod(floor((0:count - 1)' / (d + 1)^(v - 1)), d + 1);
end
E = all_vectors(sum(all_vectors, 2) == d, :);
E = sortrows(E, -(1:n));
end

% Every sorted index tuple of length d over 1..n, in ascending order.
function T = brute_tuples(n, d)
count = n^d;
all_tuples = zeros(count, d);
for k = 1:d
  all_tuples(:, k) = mod(floor((0:count - 1)' / n^(d - k)), n) + 1;
end
T = all_tuples(all(diff(all_tuples, 1, 2) >= 0, 2), :);
end
