function demo_pairweave()
% The moment matrix of an atomic measure, assembled from pairweave.
n = 3;
d = 2;
atoms = [1 2 -1; 0.5 -1 3; 2 0 1];      % three points in R^3
masses = [0.2; 0.5; 0.3];
[r, p, w] = pairweave(n, d);
B = exporows(n, d);                     % basis monomials, rows of the matrix
P = exporows(n, 2 * d);                 % moments, in rank order
y = zeros(size(P, 1), 1);               % y(k) = integral of monomial k
for a = 1:size(atoms, 1)
  y = y + masses(a) * prod(repmat(atoms(a, :), size(P, 1), 1) .^ P, 2);
end
N = size(B, 1);
X = zeros(N);
X(p) = y(r);                            % the whole moment matrix in one assignment
direct = zeros(N);                      % sum of mass * v v' with v the basis at the atom
for a = 1:size(atoms, 1)
  v = prod(repmat(atoms(a, :), N, 1) .^ B, 2);
  direct = direct + masses(a) * (v * v');
end
difference = max(abs(X(:) - direct(:)));
assert(difference < 1e-12 && rank(X) == 3 && isequal(X, X'));
fprintf('Moment matrix of degree %d in %d variables (%dx%d) from pairweave''s ranks and positions:\n', ...
        d, n, N, N);
fprintf('  matches the sum of the atoms'' rank-one matrices: max difference %.1e\n', difference);
fprintf('  rank %d (three atoms), symmetric\n', rank(X));
mixed = w(monorank(2 * [1 1 0]));
assert(nnz(w) == N && sum(w) == n^d && mixed == 2);
fprintf('  weights: %d non-zero, summing to n^d = %d; x1*x2 appears %d times in (x1+x2+x3)^2\n', ...
        nnz(w), sum(w), mixed);
end
