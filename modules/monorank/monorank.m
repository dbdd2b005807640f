function r = monorank (alpha)
% MONORANK  Rank of an exponent vector in degree-lexicographic order.
%
%   r = monorank(alpha) returns the 1-based position of the exponent vector
%   alpha among all vectors of its length and total degree, in the order in
%   which exporows lists them: r = i exactly when
%   exporows(numel(alpha), sum(alpha))(i, :) equals alpha.
%
%   Input
%     alpha  a row or column of exponents (real numeric or logical; other
%            numeric classes are converted).  Values are truncated toward
%            zero; the degree is their sum, so a negative value lowers it
%            and counts as a zero position.  An empty input has rank 1.
%   Output
%     r      the rank, a real double scalar; exact up to 2^53
%
%   The monomial order, for n = 3 and d = 2:
%     [2 0 0] 1   [1 1 0] 2   [1 0 1] 3   [0 2 0] 4   [0 1 1] 5   [0 0 2] 6
%
%   Errors (identifiers)
%     hompoly:monorank:nargin     not exactly one input
%     hompoly:monorank:nargout    more than one output requested
%     hompoly:monorank:notVector  more than one row and more than one column
%                                 ("input must be a single monomial exponent vector")
%     hompoly:monorank:badType    complex, sparse, char, cell or struct input
%     hompoly:monorank:badValue   NaN, Inf, or a value outside the 32-bit range
%     hompoly:monorank:overflow   a rank above 2^53
%
%   Examples
%     >> monorank([0 3 1 2])
%     ans = 65
%     >> monorank([0; 1; 1])
%     ans = 5
%
%
%   See also EXPOROWS.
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
