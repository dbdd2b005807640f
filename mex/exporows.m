function E = exporows (n, d, r)
% EXPOROWS  All exponent vectors of n variables and total degree d.
%
%   E = exporows(n, d) returns an nchoosek(n+d-1, d)-by-n real matrix whose
%   rows are the exponent vectors (e_1, ..., e_n), e_i >= 0, sum(e) = d, in
%   degree-lexicographic order: a row comes before another when it has the
%   larger exponent at the first position where the two differ.  Row i is
%   the vector whose rank is i, so monorank(E(i, :)) == i.
%
%   E = exporows(n, d, r) returns only the rows at the ranks r, without
%   listing the others: a numel(r)-by-n matrix whose row k is the vector of
%   rank r(k), the same as the rows r(:) of exporows(n, d).  It takes n >= 1
%   and d >= 0, and every rank must be a whole number from 1 to
%   nchoosek(n+d-1, d).  The rows are exact for every rank below 2^53 (for ranks
%   of an integer class, below 2^63).  This is the way back from a moment
%   index to its exponent vector.  An output of 2^16 elements or more is
%   shared among threads, as many as the machine has cores, or as the
%   environment variable HOMPOLY_NUM_THREADS says (1: none); the rows, and
%   the error raised for the first bad rank, are the same for every thread
%   count.  Ctrl-C stops a long call (hompoly:exporows:interrupted).
%
%   Inputs
%     n   number of variables, a real scalar (truncated toward zero)
%     d   total degree, a real scalar (truncated toward zero)
%     r   ranks, an array of any shape, read as r(:), real numeric or
%         logical, read in its own class
%   Output
%     E   real double matrix, one exponent vector per row
%
%   The monomial order, for n = 3 and d = 2:
%     row 1  [2 0 0]   x1^2         row 4  [0 2 0]   x2^2
%     row 2  [1 1 0]   x1*x2        row 5  [0 1 1]   x2*x3
%     row 3  [1 0 1]   x1*x3        row 6  [0 0 2]   x3^2
%
%   Special cases: exporows(n, 0) is one row of n zeros; exporows(n, 1) is
%   eye(n); exporows(1, d) is d; exporows(0, 0) is 1-by-0 and
%   exporows(0, d) for any other d >= 0 is 0-by-0.  A negative d has no
%   monomials and is refused (badDegree), with r or without.  Every d up
%   to 2^31 - 1 is served: exporows(3, 2^31 - 1, [1 2]) is two rows.
%
%   Errors (identifiers)
%     hompoly:exporows:nargin    not two or three inputs
%     hompoly:exporows:nargout   more than one output requested
%     hompoly:exporows:badType   an input that is not a real, full, numeric
%                                or logical array, or is empty
%     hompoly:exporows:badValue  NaN, Inf, or outside the 32-bit range
%     hompoly:exporows:badCount  n < 0 (with r: n < 1)
%     hompoly:exporows:badDegree d < 0
%     hompoly:exporows:badRank   with r: a rank that is not a whole number
%                                from 1 to nchoosek(n+d-1, d) (the message
%                                names its index)
%     hompoly:exporows:overflow  more than 2^63 - 1 rows
%     hompoly:exporows:tooLarge  more than this machine's memory can hold
%     hompoly:exporows:interrupted  stopped by Ctrl-C
%
%   Examples
%     >> exporows(2, 3)
%     ans =
%
%        3   0
%        2   1
%        1   2
%        0   3
%
%     >> E = exporows(4, 6);  E(65, :)
%     ans =
%
%        0   3   1   2
%
%     >> exporows(4, 6, [65 1 84])
%     ans =
%
%        0   3   1   2
%        6   0   0   0
%        0   0   0   6
%
%     >> % The moment of rank 3000 of degree 12 in 10 variables
%     >> exporows(10, 12, 3000)
%     ans =
%
%        6   1   0   1   0   1   0   0   2   1
%
%
%   See also MONORANK, PAIRWEAVE.
error ('hompoly:exporows:notBuilt', 'exporows: the compiled module is not on the path; run hompoly_build');
end

%!assert (exporows (3, 2), [2 0 0; 1 1 0; 1 0 1; 0 2 0; 0 1 1; 0 0 2])
%!assert (exporows (2, 3), [3 0; 2 1; 1 2; 0 3])
%!assert (exporows (2.9, 3.7), exporows (2, 3))
%!assert (exporows (5, 0), zeros (1, 5))
%!assert (exporows (4, 1), eye (4))
%!assert (exporows (1, 7), 7)
%!assert (size (exporows (0, 0)), [1 0])
%!assert (size (exporows (0, 1)), [0 0])
%!assert (size (exporows (0, 5)), [0 0])
%!assert (exporows (int8 (3), true), eye (3))
%!assert (class (exporows (3, 2)), "double")
%!test
%! E = exporows (4, 6);
%! assert (size (E), [84 4]);
%! assert (E(65, :), [0 3 1 2]);
%! assert (E(1, :), [6 0 0 0]);
%! assert (E(end, :), [0 0 0 6]);
%!test
%! % Every row of degree d, each once, strictly decreasing lexicographically:
%! % against all vectors of the range, filtered and sorted.
%! for n = 1:5
%!   for d = 0:5
%!     E = exporows (n, d);
%!     base = max (d + 1, 2);
%!     grid = dec2base (0:base^n-1, base, n) - '0';
%!     grid(grid > 9) -= 7;
%!     all_vectors = grid(sum (grid, 2) == d, :);
%!     expected = flipud (sortrows (all_vectors));
%!     assert (E, expected, 0);
%!   end
%! end
%!error id=hompoly:exporows:nargin exporows (3)
%!error id=hompoly:exporows:nargout [a, b] = exporows (2, 2)
%!error id=hompoly:exporows:badValue exporows (NaN, 2)
%!error id=hompoly:exporows:badType exporows ([], 2)
%!error id=hompoly:exporows:badCount exporows (-1, 2)
%!error id=hompoly:exporows:overflow exporows (200, 200)
%!error id=hompoly:exporows:tooLarge exporows (60, 12)
%!assert (exporows (2, 1), eye (2))
%!test
%! % Every rank of every list up to n = 6, d = 6, in shuffled order and in
%! % several classes, against the rows of the list itself.
%! for n = 1:6
%!   for d = 0:6
%!     E = exporows (n, d);
%!     r = mod ((1:rows (E)) * 5, rows (E)) + 1;
%!     assert (exporows (n, d, r), E(r, :));
%!     assert (exporows (n, d, int32 (r')), E(r, :));
%!   end
%! end
%!test
%! E = exporows (4, 3);
%! assert (exporows (4, 3, [2 5; 20 1]), E([2 20 5 1], :));
%! assert (exporows (4, 3, single (7)), E(7, :));
%! assert (exporows (4, 3, true), E(1, :));
%! assert (size (exporows (4, 3, [])), [0 4]);
%! assert (size (exporows (4, 3, zeros (0, 3))), [0 4]);
%! assert (exporows (1, 9, 1), 9);
%! assert (exporows (5, 0, [1 1]), zeros (2, 5));
%!test
%! % Beyond 32 bits, and beyond every table: against monorank.
%! assert (exporows (20, 40, 1397281501935165), [zeros(1, 19) 40]);
%! assert (exporows (2, 1e9, 1e9 + 1), [0 1e9]);
%! r = [1; 2^40 + 12345; 2^52];
%! E = exporows (12, 300, r);
%! assert (sum (E, 2), 300 * ones (3, 1));
%! assert (monorank (E, "rows"), r);
%!error <index 2 > exporows (3, 2, [1 7])
%!error id=hompoly:exporows:badRank exporows (3, 2, 0)
%!error id=hompoly:exporows:badRank exporows (3, 2, int8 (-1))
%!error id=hompoly:exporows:badCount exporows (0, 2, 1)
%!error id=hompoly:exporows:badDegree exporows (3, -1, 1)
%!error id=hompoly:exporows:badDegree exporows (3, -2)
%!error id=hompoly:exporows:badDegree exporows (1, -1)
%!error id=hompoly:exporows:badDegree exporows (0, -1)
%!error id=hompoly:exporows:badDegree exporows (2, -2^31)
%!
%!test
%! % The largest degree: in every form, an answer or a refusal at once.
%! d = 2^31 - 1;
%! assert (exporows (1, d), d);
%! assert (exporows (3, d, [1 2 3]), [d 0 0; d-1 1 0; d-1 0 1]);
%! assert (exporows (2, d, [1 2^31]), [d 0; 0 d]);
%! assert (exporows (3, d, 2^61 + 2^30), [0 0 d]);
%! assert (exporows (64, d, [1 2]), [d zeros(1, 63); d-1 1 zeros(1, 62)]);
%! assert (monorank ([0 d]), 2^31);
%! assert (monorank ([d 0; 0 d; d d], "rows"), [1; 2^31; 2^31]);
%! [r, p, w] = pairweave (1, d);
%! assert ([r, p, w], [1 1 1]);
%!error id=hompoly:exporows:tooLarge exporows (2, 2^31 - 1)
%!error id=hompoly:exporows:overflow exporows (4, 2^31 - 1)
%!error id=hompoly:pairweave:overflow pairweave (2, 2^31 - 1)
%!error <row 1 exceeds 2\^53> monorank ([0 0 2^31-1], "rows")
