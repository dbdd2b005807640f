function demo_4_kronmask ()
% The moment matrix of a product measure from kronmask, against kron of
% the factors' moment matrices.
  % Three measures, on R^2, R^3 and R^2, each a few weighted atoms (rows).
  atoms = {[1 2; 3 -1], [1 0 2; -1 1 1; 2 2 0], [0.5 1; -2 1]};
  weights = {[1 2], [1 1 0.5], [3 1]};
  X = cellfun (@columns, atoms);
  y = 1;
  K = 1;
  first = zeros (1, numel (X));
  for i = 1:numel (X)
    E = exporows (X(i), 2);  % the factor's degree-2 monomials, in rank order
    yi = zeros (rows (E), 1);
    for t = 1:rows (atoms{i})
      yi += weights{i}(t) * prod (atoms{i}(t, :) .^ E, 2);
    end
    A = atoms{i};
    Mi = A' * diag (weights{i}) * A;  % the factor's degree-1 moment matrix
    first(i) = yi(1);
    y = kron (y, yi);                 % combined moments, factor 1 most significant
    K = kron (K, Mi);
  end
  S = kronmask (X);
  N = prod (X);
  M = reshape (S' * y, N, N);
  printf ("kronmask(%s): %d combined moments x %d entries, %d non-zeros (one per column)\n", ...
          mat2str (X), rows (S), columns (S), nnz (S));
  printf ("combined moment matrix from S' * y: %d x %d, symmetric: %s\n", N, N, mat2str (isequal (M, M')));
  printf ("equals kron(M_1, M_2, M_3) of the factors: %s (largest difference %g)\n", ...
          mat2str (isequal (M, K)), max (abs (M(:) - K(:))));
  printf ("entry (1, 1) = %g = %s, the x1^2 moments of the factors\n", M(1, 1), ...
          strjoin (arrayfun (@num2str, first, "UniformOutput", false), " * "));
end
