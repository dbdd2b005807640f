function S = kronmask (X)
% KRONMASK  Moment incidence of a Kronecker product of degree-1 moment matrices.
%
%   S = kronmask(X) takes variable counts X = [n_1 ... n_k].  Factor i is
%   the degree-1 basis x_1, ..., x_{n_i} of its own variables; its moment
%   matrix M_i is n_i-by-n_i, with the moment of x_a*x_b at (a, b), and its
%   moments are the m_i = n_i*(n_i+1)/2 monomials of degree 2.  A combined
%   moment picks one moment (r_1, ..., r_k) of every factor.  S is the
%   sparse 0/1 matrix with one row per combined moment and one column per
%   entry of kron(M_1, ..., M_k) (M_1 outermost), the entries counted
%   column-major: S(r, c) = 1 exactly when entry c holds combined moment r.
%   For moment values y (one per combined moment),
%
%     reshape(S' * y, N, N)  is the combined moment matrix, N = prod(X).
%
%   Input
%     X   a real vector of counts, each truncated toward zero, each >= 1;
%         for a matrix the first max(rows, columns) elements, column-major
%   Output
%     S   real sparse double, prod(m_i)-by-prod(X.^2), exactly one 1 per
%         column
%
%   Rows: combined moment (r_1, ..., r_k) is row
%   1 + sum_i (r_i - 1) * m_{i+1} * ... * m_k (r_1 most significant), the
%   order of kron(y_1, ..., y_k) for factor moment vectors y_i.  r_i is the
%   rank of x_a*x_b among the degree-2 monomials of factor i, in the order
%   of exporows(n_i, 2); for n_i = 3:
%     [2 0 0] [1 1 0] [1 0 1] [0 2 0] [0 1 1] [0 0 2]
%     x1^2    x1*x2   x1*x3   x2^2    x2*x3   x3^2
%   A count of 1 changes nothing: kronmask([1 2]) equals kronmask(2).
%
%   Errors (identifiers)
%     hompoly:kronmask:nargin    not exactly one input
%     hompoly:kronmask:nargout   more than one output requested
%     hompoly:kronmask:badType   X not a real, full, numeric or logical
%                                array, or X empty (no elements, or a row
%                                or column count of 0)
%     hompoly:kronmask:badValue  a count NaN, Inf or outside the 32-bit range
%     hompoly:kronmask:count     a count below 1 ("every variable count
%                                must be at least 1, got <count>", the
%                                first such count)
%     hompoly:kronmask:overflow  a factor with 2^31 entries or more, or a
%                                size beyond 2^63 - 1
%     hompoly:kronmask:tooLarge  more than this machine's memory, or a
%                                sparse matrix of 2^63 cells or more
%     hompoly:kronmask:interrupted  stopped by Ctrl-C
%
%   Examples
%     >> S = kronmask(2);
%     >> full(S)
%     ans =
%
%        1   0   0   0
%        0   1   1   0
%        0   0   0   1
%
%     >> [i, j] = find(kronmask([2 2]));  (i - 1)'
%     ans =
%
%        0   1   3   4   1   2   4   5   3   4   6   7   4   5   7   8
%
%     >> % Moments of (x1, x2) and of (z1, z2), each in degree-2 order:
%     >> y1 = [1; 2; 5];  y2 = [3; -1; 4];
%     >> M = reshape(kronmask([2 2])' * kron(y1, y2), 4, 4)
%     M =
%
%         3   -1    6   -2
%        -1    4   -2    8
%         6   -2   15   -5
%        -2    8   -5   20
%
%     >> isequal(M, kron([1 2; 2 5], [3 -1; -1 4]))
%     ans = 1
%
%
%   See also PAIRWEAVE, EXPOROWS, KRON.
error ('hompoly:kronmask:notBuilt', 'kronmask: the compiled module is not on the path; run hompoly_build');
end

%!function check_ir_jc (S, ir)
%! [i, j] = find (S);
%! assert ((i - 1)', ir);
%! assert (j', 1:columns (S));
%! assert (nonzeros (S)', ones (1, columns (S)));
%!endfunction

%!test
%! S = kronmask (2);
%! assert (issparse (S) && isreal (S) && isa (S, "double"));
%! assert (size (S), [3 4]);
%! check_ir_jc (S, [0 1 1 2]);
%! assert (full (S), [1 0 0 0; 0 1 1 0; 0 0 0 1]);
%!test
%! ir = [0 1 3 4 1 2 4 5 3 4 6 7 4 5 7 8];
%! for X = {[2 2], [2; 2]}
%!   S = kronmask (X{1});
%!   assert (size (S), [9 16]);
%!   assert (nnz (S), 16);
%!   check_ir_jc (S, ir);
%! end
%!test
%! assert (size (kronmask ([2 3])), [18 36]);
%! assert (size (kronmask ([3 2])), [18 36]);
%! assert (size (kronmask ([2 2 2])), [27 64]);
%! for X = {[2 3], [3 2], [2 2 2]}
%!   S = kronmask (X{1});
%!   assert (full (sum (S, 1)), ones (1, columns (S)));
%!   assert (nnz (S), columns (S));
%! end
%! S = kronmask ([2 3]);
%! assert (find (S(2, :)), [2 7]);
%! assert (find (S(3, :)), [3 13]);
%!test
%! assert (isequal (kronmask (2.9), kronmask (2)));
%! assert (isequal (kronmask ([1 1 1]), kronmask (1)));
%! S = kronmask (1);
%! assert (size (S), [1 1]);
%! check_ir_jc (S, 0);
%! assert (isequal (kronmask ([1 2]), kronmask (2)));
%! assert (isequal (kronmask ([2 1]), kronmask (2)));
%! assert (isequal (kronmask ([2 3 1 1]), kronmask ([2 3])));
%!test
%! % A matrix gives its first max(rows, columns) elements, column-major.
%! assert (isequal (kronmask ([2 1 4; 3 5 6]), kronmask ([2 3 1])));
%! assert (isequal (kronmask ([3; 2]), kronmask ([3 2])));
%! assert (isequal (kronmask (int8 ([2 3])), kronmask ([2 3])));
%! assert (isequal (kronmask (single (2.5)), kronmask (2)));
%! assert (isequal (kronmask (true), kronmask (1)));
%!function M = moment_matrix (n, y)
%! % M(a, b) = y(rank of x_a*x_b), the degree-2 monomials listed as index
%! % pairs i <= j in lexicographic order.
%! [a, b] = ndgrid (1:n);
%! pairs = sort ([a(:) b(:)], 2);
%! [~, rank] = ismember (pairs, unique (pairs, "rows"), "rows");
%! M = reshape (y(rank), n, n);
%!endfunction

%!test
%! % Against kron of the factors' moment matrices, built from random moment
%! % values of each factor.  The values are distinct primes, so every
%! % product of one per factor names its combined moment uniquely.
%! counts = {};
%! for a = 1:4
%!   counts{end+1} = a;
%!   for b = 1:4
%!     counts{end+1} = [a b];
%!     for c = 1:4
%!       counts{end+1} = [a b c];
%!     end
%!   end
%! end
%! for t = 1:numel (counts)
%!   X = counts{t};
%!   p = primes (200)(randperm (46));
%!   y = 1;
%!   K = 1;
%!   for i = 1:numel (X)
%!     m = X(i) * (X(i) + 1) / 2;
%!     yi = p(1:m)';  p(1:m) = [];
%!     y = kron (y, yi);
%!     K = kron (K, moment_matrix (X(i), yi));
%!   end
%!   S = kronmask (X);
%!   assert (size (S), [numel(y) numel(K)]);
%!   assert (full (S)' * y, K(:));
%! end
%!error id=hompoly:kronmask:count kronmask (0)
%!error <every variable count must be at least 1, got -2$> kronmask ([3 -2 0])
%!error <every variable count must be at least 1, got 0$> kronmask ([2 0])
%!error id=hompoly:kronmask:badValue kronmask (NaN)
%!error id=hompoly:kronmask:badType kronmask ([])
%!error id=hompoly:kronmask:nargin kronmask ()
%!error id=hompoly:kronmask:nargout [a, b] = kronmask (2)
%!error id=hompoly:kronmask:overflow kronmask (46341)
%!error id=hompoly:kronmask:tooLarge kronmask (40000)
