function demo_2_pairweave ()
% The moment matrix of an atomic measure, assembled from pairweave.
  n = 3;  d = 2;
  atoms = [1 2 -1; 0.5 -1 3; 2 0 1];      % three points in R^3
  masses = [0.2; 0.5; 0.3];
  [r, p, w] = pairweave (n, d);
  B = exporows (n, d);                    % basis monomials, rows of the matrix
  P = exporows (n, 2 * d);                % moments, in rank order
  y = zeros (rows (P), 1);                % y(k) = integral of monomial k
  for a = 1:rows (atoms)
    y += masses(a) * prod (atoms(a, :) .^ P, 2);
  end
  N = rows (B);
  X = zeros (N);
  X(p) = y(r);                            % the whole moment matrix in one assignment
  direct = zeros (N);                     % sum of mass * v v' with v the basis at the atom
  for a = 1:rows (atoms)
    v = prod (atoms(a, :) .^ B, 2);
    direct += masses(a) * (v * v');
  end
  printf ("Moment matrix of degree %d in %d variables (%dx%d) from pairweave's ranks and positions:\n", d, n, N, N);
  printf ("  matches the sum of the atoms' rank-one matrices: max difference %.1e\n", max (abs (X(:) - direct(:))));
  printf ("  rank %d (three atoms), symmetric: %s\n", rank (X), mat2str (isequal (X, X')));
  printf ("  weights: %d non-zero, summing to n^d = %d; e.g. x1*x2 appears %d times in (x1+x2+x3)^2\n", ...
          nnz (w), sum (w), w(monorank (2 * [1 1 0])));
end
