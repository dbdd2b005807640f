function demo_kronmask()
% The moment matrix of a product measure from kronmask, against kron of
% the factors' moment matrices.
% Three measures, on R^2, R^3 and R^2, each a few weighted atoms (rows).
atoms = {[1 2; 3 -1], [1 0 2; -1 1 1; 2 2 0], [0.5 1; -2 1]};
weights = {[1 2], [1 1 0.5], [3 1]};
X = cellfun(@(A) size(A, 2), atoms);
y = 1;
K = 1;
first = zeros(1, numel(X));
for i = 1:numel(X)
  E = exporows(X(i), 2);                % the factor's degree-2 monomials, in rank order
  yi = zeros(size(E, 1), 1);
  for t = 1:size(atoms{i}, 1)
    yi = yi + weights{i}(t) * prod(repmat(atoms{i}(t, :), size(E, 1), 1) .^ E, 2);
  end
  A = atoms{i};
  Mi = A' * diag(weights{i}) * A;       % the factor's degree-1 moment matrix
  first(i) = yi(1);
  y = kron(y, yi);                      % combined moments, factor 1 most significant
  K = kron(K, Mi);
end
S = kronmask(X);
N = prod(X);
M = reshape(S' * y, N, N);
assert(isequal(size(S), [numel(y), N^2]) && nnz(S) == N^2);
fprintf('kronmask(%s): %d combined moments x %d entries, %d non-zeros (one per column)\n', ...
        mat2str(X), size(S, 1), size(S, 2), nnz(S));
difference = max(abs(M(:) - K(:)));
assert(isequal(M, M') && difference < 1e-12);
fprintf('combined moment matrix from S'' * y: %d x %d, symmetric, equal to kron(M_1, M_2, M_3)', N, N);
fprintf(' of the factors (largest difference %g)\n', difference);
assert(M(1, 1) == prod(first));
fprintf('entry (1, 1) = %g = %s, the x1^2 moments of the factors\n', M(1, 1), ...
        strjoin(arrayfun(@num2str, first, 'UniformOutput', false), ' * '));
end
