function r = monorank (alpha, option, d)
% MONORANK  Rank of an exponent vector in degree-lexicographic order.
%
%   r = monorank(alpha) returns the 1-based position of the exponent vector
%   alpha among all vectors of its length and total degree, in the order in
%   which exporows lists them: r = i exactly when
%   exporows(numel(alpha), sum(alpha))(i, :) equals alpha.
%
%   r = monorank(A, 'rows') returns the rank of every row of the matrix A,
%   each in its own degree: r(i) is the position of A(i, :) in
%   exporows(size(A, 2), sum(A(i, :))), the same as monorank(A(i, :)).
%   This form is strict, so that a typing slip never becomes a rank: every
%   element must be a whole number from 0 to 2^31 - 1.  The option is
%   matched without regard to case.  The rows of a matrix of 2^16 elements
%   or more are shared among threads, as many as the machine has cores, or
%   as the environment variable HOMPOLY_NUM_THREADS says (1: none); the
%   ranks, and the error raised for the first faulty row, are the same for
%   every thread count.  Ctrl-C stops a long call
%   (hompoly:monorank:interrupted).
%
%   r = monorank(A, 'rows', d) ranks rows that must all have degree d:
%   hompoly:monorank:badDegree names the first row of another degree.  Use
%   it wherever the ranks index one vector of degree-d moments, so that a
%   term of another degree is refused rather than given the rank of an
%   unrelated moment ([4 0] and [2 0] both have rank 1 in their own degree).
%
%   Inputs
%     alpha  a row or column of exponents (real numeric or logical; other
%            numeric classes are converted).  Values are truncated toward
%            zero; the degree is their sum, so a negative value lowers it
%            and counts as a zero position.  An empty input has rank 1.
%     A      an m-by-n matrix of exponents, real numeric or logical, read
%            in its own class
%   Output
%     r      the rank, a real double scalar; exact up to 2^53.  With
%            'rows', an m-by-1 double column (0-by-1 for m = 0; all ones
%            for n = 0)
%
%   Mapping a polynomial onto a moment vector: a form of degree 2d with
%   exponent rows E and coefficients c has the coefficient vector, in the
%   order of the moments y of pairweave(n, d),
%     accumarray(monorank(E, 'rows', 2*d), c, [M 1])   M = nchoosek(n+2d-1, 2d)
%   so that its value on the moments is that vector times y; repeated rows
%   add up.
%
%   A polynomial that is not homogeneous, of degree at most 2d in x1..xn,
%   is made homogeneous with a variable x0 put first, set to 1 afterwards:
%   its exponent rows become [2*d - sum(E, 2), E] in n + 1 variables.  With
%   x0 first, the degree-lexicographic order of exporows(n+1, k) is the
%   graded order of all monomials of degree at most k in x1..xn, the
%   constant first: the basis of a relaxation of order d is exporows(n+1, d)
%   without its first column, and the moments of degree up to 2d are
%   indexed by exporows(n+1, 2*d).  The coefficient vector is then
%     accumarray(monorank([2*d - sum(E, 2), E], 'rows', 2*d), c, [M 1])
%   with M = nchoosek(n+2d, 2d); a term of degree above 2d has a negative
%   first exponent and is refused (badExponent).
%
%   The monomial order, for n = 3 and d = 2:
%     [2 0 0] 1   [1 1 0] 2   [1 0 1] 3   [0 2 0] 4   [0 1 1] 5   [0 0 2] 6
%
%   Errors (identifiers)
%     hompoly:monorank:nargin     not one to three inputs
%     hompoly:monorank:nargout    more than one output requested
%     hompoly:monorank:badOption  a second input other than 'rows' (every
%                                 character compared, an embedded NUL too)
%     hompoly:monorank:badExponent  with 'rows': an element that is not a
%                                 whole number from 0 to 2^31 - 1 (the
%                                 message names its row and column)
%     hompoly:monorank:badDegree  with 'rows', d: a row whose degree is not
%                                 d ("row 2 has degree 2, not 4"), or d < 0
%     hompoly:monorank:notVector  more than one row and more than one column
%                                 ("input must be a single monomial exponent vector")
%     hompoly:monorank:badType    complex, sparse, char, cell or struct input
%     hompoly:monorank:badValue   NaN, Inf, or a value outside the 32-bit range
%     hompoly:monorank:overflow   a rank above 2^53 (with 'rows', naming the row)
%     hompoly:monorank:interrupted  stopped by Ctrl-C
%
%   Examples
%     >> monorank([0 3 1 2])
%     ans = 65
%     >> monorank([0; 1; 1])
%     ans = 5
%     >> monorank([0 3 1 2; 2 0 0 0; 0 1 1 0], 'rows')
%     ans =
%
%        65
%         1
%         6
%
%     >> % x1^4 + 2*x1^2*x2^2 + x2^4 - 3*x1*x2^3 as a moment vector of degree 4
%     >> E = [4 0; 2 2; 0 4; 1 3];  c = [1; 2; 1; -3];
%     >> accumarray(monorank(E, 'rows'), c, [5 1])'
%     ans =
%
%        1   0   2  -3   1
%
%     >> % 1 - 2*x1 + x1^2*x2 (degree 3 <= 2d = 4) on the moments of exporows(3, 4)
%     >> E = [0 0; 1 0; 2 1];  c = [1; -2; 1];
%     >> find (accumarray (monorank ([4 - sum(E, 2), E], 'rows', 4), c, [15 1]))'
%     ans =
%
%        1   2   8
%
%
%
%   See also EXPOROWS, PAIRWEAVE.
error ('hompoly:monorank:notBuilt', 'monorank: the compiled module is not on the path; run hompoly_build');
end

%!assert (monorank ([0 0 2]), 6)
%!assert (monorank ([0; 1; 1]), 5)
%!assert (monorank ([2 0 0]), 1)
%!assert (monorank ([0 3 1 2]), 65)
%!assert (monorank (zeros (1, 7)), 1)
%!assert (monorank (42), 1)
%!assert (monorank ([]), 1)
%!assert (monorank (zeros (1, 0)), 1)
%!assert (monorank (zeros (0, 3)), 1)
%!assert (monorank ([2.7 0.2]), 1)
%!assert (monorank ([-1 2]), 2)
%!assert (monorank (int8 ([0 3 1 2])), 65)
%!assert (monorank (single ([0 0 2])), 6)
%!assert (monorank (logical ([0 1])), 2)
%!assert (monorank ([0 0 0 0 0 1]), 6)
%!assert (class (monorank ([1 2])), "double")
%!test
%! for n = 1:6
%!   for d = 0:6
%!     E = exporows (n, d);
%!     for i = 1:rows (E)
%!       assert (monorank (E(i, :)), i);
%!     end
%!   end
%! end
%!test
%! % Exact beyond 32 bits: the last vector of degree 40 in 20 variables.
%! assert (monorank ([zeros(1, 19) 40]), 1397281501935165);
%!assert (monorank ([0 1e9]), 1e9 + 1)
%!error id=hompoly:monorank:notVector monorank (ones (2, 2))
%!error <input must be a single monomial exponent vector> monorank (ones (2, 3))
%!error id=hompoly:monorank:nargin monorank ()
%!error id=hompoly:monorank:nargout [a, b] = monorank ([1 2])
%!error id=hompoly:monorank:badValue monorank ([1 NaN])
%!error id=hompoly:monorank:badType monorank ([1 2] + 1i)
%!error id=hompoly:monorank:overflow monorank ([zeros(1, 39) 100])
%!assert (monorank ([1 1]), 2)
%!test
%! % Ranks of many rows against a loop of single calls and against a lookup
%! % in the sorted lists, rows of mixed degrees in every class.
%! for n = 1:5
%!   A = [];
%!   for d = 0:5
%!     A = [A; exporows(n, d)];
%!   end
%!   A = A(mod ((1:rows (A)) * 7, rows (A)) + 1, :);
%!   expected = zeros (rows (A), 1);
%!   for i = 1:rows (A)
%!     [~, expected(i)] = ismember (A(i, :), exporows (n, sum (A(i, :))), "rows");
%!   end
%!   r = monorank (A, "rows");
%!   assert (r, expected);
%!   looped = arrayfun (@(i) monorank (A(i, :)), (1:rows (A))');
%!   assert (r, looped);
%!   for cls = {"single", "int8", "uint16", "int32", "uint64"}
%!     assert (monorank (cast (A, cls{1}), "rows"), expected);
%!   end
%! end
%!test
%! assert (monorank (logical ([0 1; 1 1]), "rows"), [2; 2]);
%! assert (size (monorank (zeros (0, 3), "rows")), [0 1]);
%! assert (monorank (zeros (3, 0), "rows"), ones (3, 1));
%! assert (monorank ([0 3 1 2], "ROWS"), 65);
%! assert (monorank ([zeros(1, 19) 40; 1e9 zeros(1, 18) 1], "Rows"), [1397281501935165; 20]);
%! assert (class (monorank (int8 ([1 2]), "rows")), "double");
%!test
%! % The moment vector of a polynomial: repeated terms add up.
%! E = [4 0; 2 2; 0 4; 2 2];
%! assert (accumarray (monorank (E, "rows"), [1; 2; 1; 5], [5 1]), [1; 0; 7; 0; 1]);
%!test
%! % The thread count changes nothing: the same ranks, and the same first
%! % faulty row named though a later block holds a fault too, for 1, 2 and
%! % the default number of threads.
%! E = exporows (4, 6);
%! A = E(mod ((1:3e5)' * 37, rows (E)) + 1, :);
%! B = A;  B(250001, 3) = -1;  B(123457, 2) = 0.5;
%! saved = getenv ("HOMPOLY_NUM_THREADS");
%! for threads = {"1", "2", ""}
%!   setenv ("HOMPOLY_NUM_THREADS", threads{1});
%!   r = monorank (A, "rows");
%!   message = "";
%!   try
%!     monorank (B, "rows");
%!   catch err
%!     message = err.message;
%!   end
%!   setenv ("HOMPOLY_NUM_THREADS", saved);
%!   assert (r, mod ((1:3e5)' * 37, rows (E)) + 1);
%!   assert (strfind (message, "row 123457, column 2 "));
%! end
%!error <row 2, column 3> monorank ([1 2 3; 1 2 -1; 0.5 0 0], "rows")
%!error id=hompoly:monorank:badExponent monorank (int8 ([1 -1]), "rows")
%!error id=hompoly:monorank:badOption monorank ([1 2], ["rows" char(0) "junk"])
%!error id=hompoly:monorank:badOption monorank ([1 2], ["rows" char(0)])
%!error id=hompoly:monorank:badOption monorank ([1 2], "row")
%!error id=hompoly:monorank:badOption monorank ([1 2], "rowsx")
%!error id=hompoly:monorank:badOption monorank ([1 2], "")
%!assert (monorank ([1 2], "ROWS"), 3)
%!error <rank of row 2 > monorank ([zeros(2, 39) [1; 100]], "rows")
%!error id=hompoly:monorank:badOption monorank ([1 2], "cols")
%!test
%! % Rows of one degree: the same ranks as each in its own degree.
%! A = [4 0; 1 3; 3 1; 0 4];
%! assert (monorank (A, "rows", 4), monorank (A, "rows"));
%! assert (monorank (int8 (A), "ROWS", 4.7), [1; 4; 2; 5]);
%! assert (monorank (zeros (0, 2), "rows", 3), zeros (0, 1));
%! assert (monorank (zeros (2, 0), "rows", 0), [1; 1]);
%!test
%! % The homogenising variable: the rows of exporows(n+1, k) without the
%! % first column are every monomial of degree at most k, graded, constant first.
%! for n = 1:3
%!   for k = 0:4
%!     B = exporows (n + 1, k)(:, 2:end);
%!     graded = zeros (0, n);
%!     for j = 0:k
%!       graded = [graded; exporows(n, j)];
%!     end
%!     assert (B, graded);
%!     assert (monorank ([k - sum(B, 2), B], "rows", k), (1:rows (B))');
%!   end
%! end
%!error <row 2 has degree 2, not 4> monorank ([4 0; 2 0; 3 1], "rows", 4)
%!error id=hompoly:monorank:badDegree monorank ([4 0; 2 0; 3 1], "rows", 4)
%!error id=hompoly:monorank:badDegree monorank ([1 1], "rows", -1)
%!error id=hompoly:monorank:badDegree monorank (zeros (1, 0), "rows", 2)
%!error id=hompoly:monorank:badExponent monorank ([4 0; -1 5], "rows", 4)
%!error id=hompoly:monorank:badValue monorank ([4 0], "rows", NaN)
%!error id=hompoly:monorank:nargin monorank ([4 0], "rows", 4, 1)
