function [ranks, positions, weights] = pairweave (n, d, option, G, g)
% PAIRWEAVE  Moment pairing of the degree-d monomial basis in n variables.
%
%   [ranks, positions, weights] = pairweave(n, d) describes the moment
%   matrix of the basis m_1, ..., m_N of degree-d monomials in n variables
%   (N = nchoosek(n+d-1, d), in the order of exporows(n, d)): the symmetric
%   N-by-N matrix whose cell (a, b) holds the moment of the degree-2d
%   monomial m_a*m_b.
%
%   Outputs
%     ranks      N^2-by-1: for each cell, the rank of m_a*m_b among the
%                M = nchoosek(n+2d-1, 2d) monomials of degree 2d (as
%                monorank gives it)
%     positions  N^2-by-1: the cell's 1-based column-major index a + (b-1)*N;
%                together with ranks, the moment matrix of moment values y
%                (an M-by-1 vector) is  X(positions) = y(ranks)
%     weights    M-by-1: the coefficients of (x1^2 + ... + xn^2)^d in the
%                order of exporows(n, 2*d): at the rank of m_k^2 the
%                multinomial coefficient d!/prod(alpha_k!) of m_k (exact,
%                rounded to double), 0 at every other rank.  So weights'*y
%                is the moment of (x1^2 + ... + xn^2)^d, and weights'*y = 1
%                is the normalisation of a measure on the unit sphere.  The
%                weights sum to n^d.
%
%   S = pairweave(n, d, 'sparse') returns the same pairing as the M-by-N^2
%   sparse incidence matrix sparse(ranks, positions, 1, M, N^2), built
%   directly: column k (the cell at column-major index k) holds one 1, in
%   the row of its moment.  Then reshape(S'*y, N, N) is the moment matrix
%   of the moments y, and S*G(:) is what an N-by-N matrix G contributes to
%   each moment (the adjoint).  The option is matched without regard to
%   case.
%
%   S = pairweave(n, d, 'sparse', G, g) is the localizing incidence of the
%   form g(x) = sum over k of g(k) * x1^G(k,1) * ... * xn^G(k,n), whose
%   exponent rows G(k, :) all have one degree e: the M'-by-N^2 sparse
%   matrix, M' = nchoosek(n+2d+e-1, 2d+e), whose column for cell (a, b)
%   holds g(k) in the row of the rank of m_a*m_b*x^G(k,:) among the
%   monomials of degree 2d+e (the order of exporows(n, 2*d+e)), for every
%   k.  So reshape(S'*y, N, N) is the localizing matrix of g on the
%   moments y of degree 2d+e, the moment matrix of g(x)*m_a*m_b, and
%   S*X(:) what a matrix X contributes to each moment.  Repeated rows of G
%   add up and terms whose coefficients cancel to 0 are left out, so every
%   column holds the same number K of entries, in rising row.  G (numeric
%   or logical, read in its own class) holds whole numbers from 0 to
%   2^31 - 1, one row per term, n columns; g (real numeric) one finite
%   coefficient per row of G.  The rows share the threads as the moment
%   matrix's do.  A form that is not homogeneous is made so with an extra
%   variable (see monorank).
%
%   Cells come pair by pair: (1,1), (1,2), (2,1), (1,3), (3,1), ..., (1,N),
%   (N,1), (2,2), (2,3), (3,2), ..., (N,N), so positions is a permutation
%   of 1:N^2.  The monomial order, for n = 3 and d = 2:
%     [2 0 0] [1 1 0] [1 0 1] [0 2 0] [0 1 1] [0 0 2]
%
%   Inputs n and d are real scalars, truncated toward zero; n >= 1, d >= 0.
%   The first element of a larger array is used.
%
%   The rows of a matrix of 2^16 cells or more are shared among threads, as
%   many as the machine has cores, or as the environment variable
%   HOMPOLY_NUM_THREADS says (1: none); the outputs are the same for every
%   thread count.
%
%   Errors (identifiers)
%     hompoly:pairweave:nargin     not two, three or five inputs
%     hompoly:pairweave:nargout    more than three outputs requested (more
%                                  than one with 'sparse')
%     hompoly:pairweave:badOption  a third input other than 'sparse'
%     hompoly:pairweave:badType    an input that is not a real, full,
%                                  numeric or logical array, or is empty
%     hompoly:pairweave:badValue   NaN, Inf, or outside the 32-bit range
%     hompoly:pairweave:count      n < 1 with d >= 1 ("pairweave needs
%                                  n >= 1 for d = <d>, got n = <n>")
%     hompoly:pairweave:badCount   n < 1 with d = 0
%     hompoly:pairweave:badDegree  d < 0, or a row of G whose degree is not
%                                  the first row's ("row 3 has degree 1,
%                                  not 2")
%     hompoly:pairweave:badExponent  an element of G that is not a whole
%                                  number from 0 to 2^31 - 1 (naming its row
%                                  and column)
%     hompoly:pairweave:badSize    G without n columns or without rows, or
%                                  g without one element per row of G
%     hompoly:pairweave:badValue   with G: a coefficient that is not finite
%     hompoly:pairweave:overflow   N^2 of 2^31 or more, or M' or N^2*K
%                                  beyond 2^63 - 1
%     hompoly:pairweave:tooLarge   more than this machine's memory can hold
%     hompoly:pairweave:interrupted  stopped by Ctrl-C
%
%   Examples
%     >> [r, p, w] = pairweave(2, 2);
%     >> [r p]'
%     ans =
%
%        1   2   2   3   3   3   4   4   5
%        1   4   2   7   3   5   8   6   9
%
%     >> w'
%     ans =
%
%        1   0   2   0   1
%
%     >> % Moment matrix of the measure with atoms (1, 2) and (3, -1):
%     >> A = [1 2; 3 -1];  E = exporows(2, 4);
%     >> y = sum(A(:, 1)' .^ E(:, 1) .* A(:, 2)' .^ E(:, 2), 2);
%     >> X = zeros(3);  X(p) = y(r)
%     X =
%
%        82  -25   13
%       -25   13    5
%        13    5   17
%
%     >> % The same matrix from the sparse form, and the sphere normalisation
%     >> S = pairweave(2, 2, 'sparse');
%     >> reshape(S' * y, 3, 3)
%     ans =
%
%        82  -25   13
%       -25   13    5
%        13    5   17
%
%     >> full(S)
%     ans =
%
%        1   0   0   0   0   0   0   0   0
%        0   1   0   1   0   0   0   0   0
%        0   0   1   0   1   0   1   0   0
%        0   0   0   0   0   1   0   1   0
%        0   0   0   0   0   0   0   0   1
%
%     >> % The localizing matrix of x1^2 - x2^2 at the atoms above, from the
%     >> % moments of degree 4 (e = 2, so 2d + e = 4 with d = 1)
%     >> S = pairweave(2, 1, 'sparse', [2 0; 0 2], [1 -1]);  full(S)
%     ans =
%
%        1   0   0   0
%        0   1   1   0
%       -1   0   0   1
%        0  -1  -1   0
%        0   0   0  -1
%
%     >> reshape(S' * y, 2, 2)
%     ans =
%
%        69  -30
%       -30   -4
%
%     >> % (x1^2 + x2^2)^2 on the atom (0.6, 0.8) of the unit circle
%     >> E = exporows(2, 4);  w' * (0.6 .^ E(:, 1) .* 0.8 .^ E(:, 2))
%     ans = 1
%
%
%   See also EXPOROWS, MONORANK, KRONMASK.
error ('hompoly:pairweave:notBuilt', 'pairweave: the compiled module is not on the path; run hompoly_build');
end

%!test
%! % The thread count changes nothing, dense or sparse.
%! saved = getenv ("HOMPOLY_NUM_THREADS");
%! setenv ("HOMPOLY_NUM_THREADS", "1");
%! [r1, p1, w1] = pairweave (4, 10);
%! S1 = pairweave (4, 10, "sparse");
%! for threads = {"2", ""}
%!   setenv ("HOMPOLY_NUM_THREADS", threads{1});
%!   [r, p, w] = pairweave (4, 10);
%!   S = pairweave (4, 10, "sparse");
%!   setenv ("HOMPOLY_NUM_THREADS", saved);
%!   assert (isequal (r, r1) && isequal (p, p1) && isequal (w, w1) && isequal (S, S1));
%! end
%! assert (isequal (S1, sparse (r1, p1, 1, numel (w1), numel (r1))));
%!test
%! [r, p, w] = pairweave (2, 2);
%! assert (r', [1 2 2 3 3 3 4 4 5]);
%! assert (p', [1 4 2 7 3 5 8 6 9]);
%! assert (w', [1 0 2 0 1]);
%!test
%! [r, p, w] = pairweave (2, 1);
%! assert ([r p]', [1 2 2 3; 1 3 2 4]);
%! assert (w', [1 0 1]);
%!test
%! [r, p, w] = pairweave (3, 0);
%! assert ({r, p, w}, {1, 1, 1});
%!test
%! for d = 0:12
%!   [r, p, w] = pairweave (1, d);
%!   assert ({r, p, w}, {1, 1, 1});
%! end
%!test
%! [r1, p1, w1] = pairweave (2.9, 1.5);
%! [r2, p2, w2] = pairweave (2, 1);
%! assert ({r1, p1, w1}, {r2, p2, w2});
%! [r3, p3, w3] = pairweave ([2 7], [1 9]);
%! assert ({r3, p3, w3}, {r2, p2, w2});
%!test
%! % One output, two outputs: only what was asked for.
%! r = pairweave (2, 2);
%! assert (r', [1 2 2 3 3 3 4 4 5]);
%! [r, p] = pairweave (2, 2);
%! assert (p', [1 4 2 7 3 5 8 6 9]);
%!test
%! % Against brute force: ranks from the sorted degree-2d list (exporows,
%! % checked by its own tests against enumeration), weights by counting
%! % index tuples.
%! for n = 1:6
%!   for d = 0:4
%!     B = exporows (n, d);  N = rows (B);
%!     P = exporows (n, 2 * d);
%!     [r, p, w] = pairweave (n, d);
%!     assert (size (r), [N^2 1]);
%!     assert (sort (p), (1:N^2)');
%!     [a, b] = ind2sub ([N N], p);
%!     [~, expected] = ismember (B(a, :) + B(b, :), P, "rows");
%!     assert (r, expected);
%!     tuples = dec2base (0:n^d-1, max (n, 2), d) - '0';
%!     tuples = tuples(all (tuples < n, 2), :);
%!     alpha = zeros (rows (tuples), n);
%!     for v = 1:n
%!       alpha(:, v) = sum (tuples == v - 1, 2);
%!     end
%!     if (d == 0)
%!       alpha = zeros (1, n);
%!     end
%!     [~, k] = ismember (2 * alpha, P, "rows");
%!     expected_w = accumarray (k, 1, [rows(P) 1]);
%!     assert (w, expected_w);
%!     assert (sum (w), n^d);
%!   end
%! end
%!test
%! % Weights of degree 13 and more are exact multinomials.
%! [~, ~, w] = pairweave (2, 13);
%! for k = 0:13
%!   assert (w(2 * k + 1), nchoosek (13, k));
%! end
%!error id=hompoly:pairweave:count pairweave (0, 2)
%!error <pairweave: pairweave needs n .= 1 for d = 2, got n = 0$> pairweave (0, 2)
%!error id=hompoly:pairweave:badCount pairweave (0, 0)
%!error id=hompoly:pairweave:badDegree pairweave (3, -1)
%!error id=hompoly:pairweave:badValue pairweave (NaN, 2)
%!error id=hompoly:pairweave:overflow pairweave (60, 6)
%!error id=hompoly:pairweave:nargin pairweave (2)
%!error id=hompoly:pairweave:nargout [a, b, c, d] = pairweave (2, 2)
%!error id=hompoly:pairweave:badType pairweave ({2}, 2)
%!assert (pairweave (1, 1), 1)
%!test
%! % Against the matrix assembled from the columns, and the moment matrix
%! % it gives against the one built from ranks and positions.
%! for n = 1:5
%!   for d = 0:4
%!     [r, p, w] = pairweave (n, d);
%!     N = round (sqrt (numel (r)));  M = numel (w);
%!     S = pairweave (n, d, "sparse");
%!     assert (issparse (S));
%!     assert (size (S), [M N^2]);
%!     assert (isequal (S, sparse (r, p, 1, M, N^2)));
%!     assert (nnz (S), N^2);
%!     y = (1:M)' .^ 2;
%!     X = zeros (N);  X(p) = y(r);
%!     assert (full (reshape (S' * y, N, N)), X);
%!     G = magic (N);
%!     assert (full (S * G(:)), accumarray (r, G(p), [M 1]));
%!   end
%! end
%!test
%! assert (isequal (pairweave (3, 2, "SPARSE"), pairweave (3, 2, "sparse")));
%! assert (isequal (pairweave (1, 7, "sparse"), sparse (1)));
%!error id=hompoly:pairweave:badOption pairweave (2, 2, "full")
%!error id=hompoly:pairweave:nargout [a, b] = pairweave (2, 2, "sparse")
%!error id=hompoly:pairweave:overflow pairweave (60, 6, "sparse")
%!test
%! % The localizing form against the localizing matrix summed term by term,
%! % every rank looked up in the sorted list of degree 2d + e, for random
%! % forms (a repeated row and a pair that cancels among them) and whole
%! % moments, so that every sum is exact.
%! rand ("seed", 3);
%! for c = [1 0 0; 1 3 2; 2 0 3; 2 1 0; 2 2 1; 3 1 2; 3 2 2; 4 2 1; 5 1 3; 3 3 2]'
%!   n = c(1);  d = c(2);  e = c(3);
%!   E = exporows (n, e);  B = exporows (n, d);  P = exporows (n, 2 * d + e);
%!   N = rows (B);
%!   G = E(randi (rows (E), 4, 1), :);  g = randi ([-3 3], 4, 1);
%!   G = [G; G(1, :); E(end, :); E(end, :)];  g = [g; 2; 1.5; -1.5];
%!   S = pairweave (n, d, "sparse", G, g);
%!   assert (size (S), [rows(P) N^2]);
%!   y = randi ([-9 9], rows (P), 1);
%!   L = zeros (N);
%!   for k = 1:rows (G)
%!     [a, b] = ndgrid (1:N);
%!     [~, at] = ismember (B(a(:), :) + B(b(:), :) + G(k, :), P, "rows");
%!     L(:) += g(k) * y(at);
%!   end
%!   assert (full (reshape (S' * y, N, N)), L);
%!   terms = nnz (accumarray (monorank (G, "rows"), g));
%!   assert (nnz (S), N^2 * terms);
%! end
%!test
%! % G in any class, g in single; the option in any case; the same matrix
%! % on every thread count.
%! G = [2 0 0; 0 1 1; 0 0 2];  g = [1 -2 0.5];
%! S = pairweave (3, 2, "sparse", G, g);
%! assert (isequal (pairweave (3, 2, "SPARSE", int8 (G), single (g')), S));
%! assert (isequal (pairweave (2, 3, "sparse", logical ([1 0; 0 1]), [1 1]), ...
%!                  pairweave (2, 3, "sparse", [1 0; 0 1], [1 1])));
%! saved = getenv ("HOMPOLY_NUM_THREADS");
%! setenv ("HOMPOLY_NUM_THREADS", "1");
%! S1 = pairweave (12, 3, "sparse", [2 zeros(1, 11); 0 2 zeros(1, 10)], [1 -1]);
%! setenv ("HOMPOLY_NUM_THREADS", saved);
%! assert (isequal (pairweave (12, 3, "sparse", [2 zeros(1, 11); 0 2 zeros(1, 10)], [1 -1]), S1));
%!test
%! % A constant form scales the moment incidence; one that cancels is empty.
%! assert (isequal (pairweave (3, 2, "sparse", [0 0 0], -2), -2 * pairweave (3, 2, "sparse")));
%! S = pairweave (2, 2, "sparse", [1 0; 1 0], [1 -1]);
%! assert (size (S), [6 9]);
%! assert (nnz (S), 0);
%!error <row 3 has degree 1, not 2> pairweave (2, 1, "sparse", [2 0; 1 1; 1 0], [1 1 1])
%!error id=hompoly:pairweave:badDegree pairweave (2, 1, "sparse", [2 0; 1 1; 1 0], [1 1 1])
%!error id=hompoly:pairweave:badExponent pairweave (2, 1, "sparse", [2 0; 1.5 0.5], [1 1])
%!error id=hompoly:pairweave:badExponent pairweave (2, 1, "sparse", [-1 3], 1)
%!error id=hompoly:pairweave:badSize pairweave (2, 1, "sparse", [2 0 0], 1)
%!error id=hompoly:pairweave:badSize pairweave (2, 1, "sparse", [2 0; 0 2], 1)
%!error id=hompoly:pairweave:badSize pairweave (2, 1, "sparse", zeros (0, 2), [])
%!error id=hompoly:pairweave:badSize pairweave (2, 1, "sparse", [2 0; 0 2], [1 1; 1 1])
%!error id=hompoly:pairweave:badValue pairweave (2, 1, "sparse", [2 0; 0 2], [1 NaN])
%!error id=hompoly:pairweave:badType pairweave (2, 1, "sparse", [2 0; 0 2], [1 1i])
%!error id=hompoly:pairweave:badType pairweave (2, 1, "sparse", {2}, 1)
%!error id=hompoly:pairweave:nargin pairweave (2, 1, "sparse", [2 0])
%!error id=hompoly:pairweave:nargout [a, b] = pairweave (2, 1, "sparse", [2 0], 1)
%!error id=hompoly:pairweave:badOption pairweave (2, 1, "full", [2 0], 1)
%!error id=hompoly:pairweave:count pairweave (0, 2, "sparse", [2 0], 1)
%!error id=hompoly:pairweave:overflow pairweave (2, 46340, "sparse", [2 0], 1)
%!error id=hompoly:pairweave:tooLarge pairweave (30, 4, "sparse", 2 * eye (30), ones (30, 1))
