function [flag, rows] = orbitmean (n, d, T)
% ORBITMEAN  Symmetry test and orbit means of a tensor of order d over n variables.
%
%   [flag, rows] = orbitmean(n, d, T) reads the tensor T with d indices,
%   each running over 1..n, stored column-major (entry (i1, ..., id) is
%   T(1 + (i1-1) + (i2-1)*n + ... + (id-1)*n^(d-1)), as T(:) of an
%   n-by-n-by-...-by-n array lists it).  The orbit of a sorted index tuple
%   i1 <= i2 <= ... <= id is the set of entries whose indices are its
%   distinct orderings.
%
%   Outputs
%     flag  1 when every entry lies within 1e-10 (absolute) of the first
%           entry of its orbit, the entry at the sorted tuple; else 0.  A
%           difference of exactly 1e-10 keeps the flag, and a comparison
%           involving NaN never clears it.
%     rows  nchoosek(n+d-1, d)-by-(d+1): one row per sorted tuple, in
%           ascending lexicographic order (the order of exporows(n, d)),
%           holding the tuple (1-based) and the mean of its orbit.  Each
%           distinct ordering counts once, and the entries are added in
%           ascending lexicographic order of their index lists.  A NaN in
%           an orbit makes its mean NaN.
%   The row order, for n = 3 and d = 2:
%     [1 1] [1 2] [1 3] [2 2] [2 3] [3 3]
%   which are the monomials [2 0 0] [1 1 0] [1 0 1] [0 2 0] [0 1 1] [0 0 2].
%
%   With one output only the flag is computed, and the walk stops at the
%   first orbit that clears it.  d = 0 gives flag 1 and rows = NaN (the one
%   orbit is empty).
%
%   Inputs
%     n, d  real scalars, truncated toward zero; n >= 1, d >= 0.  The first
%           element of a larger array is used.
%     T     a real, full, numeric or logical array of at least n^d elements
%           (any shape; elements beyond n^d are ignored); other classes than
%           double are read as their values converted to double.
%
%   Errors (identifiers)
%     hompoly:orbitmean:nargin          not exactly three inputs
%     hompoly:orbitmean:nargout         more than two outputs requested
%     hompoly:orbitmean:badType         n, d or T not a real, full, numeric
%                                       or logical array (complex, sparse,
%                                       char, cell, struct), or n or d empty
%     hompoly:orbitmean:badValue        n or d NaN, Inf, or outside the
%                                       32-bit range
%     hompoly:orbitmean:count           n < 1 with d >= 1
%                                       ("n=<n+d-1> < k=<d>")
%     hompoly:orbitmean:badCount        n < 1 with d = 0
%     hompoly:orbitmean:badDegree       d < 0
%     hompoly:orbitmean:tensorTooShort  T has fewer than n^d elements
%                                       (one for d = 0)
%     hompoly:orbitmean:tooLarge        more than this machine's memory can
%                                       hold
%
%   Examples
%     >> [flag, rows] = orbitmean(2, 2, [1 2 2 5])
%     flag = 1
%     rows =
%
%        1   1   1
%        1   2   2
%        2   2   5
%
%     >> [flag, rows] = orbitmean(2, 3, 0:7)
%     flag = 0
%     rows =
%
%        1.0000   1.0000   1.0000        0
%        1.0000   1.0000   2.0000   2.3333
%        1.0000   2.0000   2.0000   4.6667
%        2.0000   2.0000   2.0000   7.0000
%
%     >> flag = orbitmean(2, 2, [0 1e-10 0 0])
%     flag = 1
%     >> flag = orbitmean(2, 2, [0 2e-10 0 0])
%     flag = 0
%
%   See also EXPOROWS, MONORANK.
error ('hompoly:orbitmean:notBuilt', 'orbitmean: the compiled module is not on the path; run hompoly_build');
end

%!test
%! [flag, rows] = orbitmean (3, 2, 0:8);
%! assert (flag, 0);
%! assert (rows, [1 1 0; 1 2 2; 1 3 4; 2 2 4; 2 3 6; 3 3 8]);
%!test
%! [flag, rows] = orbitmean (2, 3, 0:7);
%! assert (flag, 0);
%! assert (rows, [1 1 1 0; 1 1 2 7/3; 1 2 2 14/3; 2 2 2 7], eps (8));
%!test
%! % The tolerance: a difference of 1e-10 keeps the flag, 2e-10 clears it.
%! [flag, rows] = orbitmean (2, 2, [0 1e-10 0 0]);
%! assert (flag, 1);
%! assert (rows, [1 1 0; 1 2 5e-11; 2 2 0]);
%! assert (orbitmean (2, 2, [0 2e-10 0 0]), 0);
%! assert (orbitmean (2, 2, [0 -2e-10 0 0]), 0);
%! assert (orbitmean (2, 2, [0 0 -1e-10 0]), 1);
%!test
%! % A symmetric tensor: flag 1, and each mean is the orbit's value up to
%! % the rounding of the sum.
%! [flag, rows] = orbitmean (2, 3, 0.1 * ones (8, 1));
%! assert (flag, 1);
%! assert (rows(2, 4), 0.10000000000000002);
%! assert (rows(:, 4), 0.1 * ones (4, 1), eps);
%!test
%! % The entries are added in ascending lexicographic order of their index
%! % lists: for the orbit (1, 1, 2) that is T(1,1,2), T(1,2,1), T(2,1,1),
%! % (1 + 1e17) - 1e17 = 0, not the 1 of the storage order.
%! T = zeros (2, 2, 2);
%! T(1, 1, 2) = 1;  T(1, 2, 1) = 1e17;  T(2, 1, 1) = -1e17;
%! [flag, rows] = orbitmean (2, 3, T);
%! assert (flag, 0);
%! assert (rows(2, :), [1 1 2 0]);
%!test
%! % NaN: a comparison with NaN never clears the flag, whether the NaN is
%! % the orbit's first entry or a later one; the orbit's mean is NaN.
%! [flag, rows] = orbitmean (2, 2, [0 5 NaN 0]);
%! assert (flag, 1);
%! assert (rows, [1 1 0; 1 2 NaN; 2 2 0]);
%! [flag, rows] = orbitmean (2, 2, [0 NaN 5 0]);
%! assert (flag, 1);
%! assert (rows, [1 1 0; 1 2 NaN; 2 2 0]);
%! assert (orbitmean (2, 2, [NaN 5 6 NaN]), 0);
%! assert (orbitmean (3, 2, [NaN(1, 3) 1 NaN(1, 5)]), 1);
%!test
%! % An early orbit that clears the flag keeps it cleared; all means follow.
%! T = 7 * ones (3);
%! T(1, 2) = 0;  T(2, 1) = 1;  % only the orbit (1, 2), the second, is not constant
%! [flag, rows] = orbitmean (3, 2, T);
%! assert (flag, 0);
%! assert (rows(:, 3)', [7 0.5 7 7 7 7]);
%!test
%! % d = 0: one empty orbit; d = 1: every entry is an orbit of its own.
%! [flag, rows] = orbitmean (3, 0, 4);
%! assert ({flag, rows}, {1, NaN});
%! [flag, rows] = orbitmean (1, 0, [4 5]);
%! assert ({flag, rows}, {1, NaN});
%! [flag, rows] = orbitmean (4, 1, [5 -1 NaN 2.5]);
%! assert (flag, 1);
%! assert (rows, [1 5; 2 -1; 3 NaN; 4 2.5]);
%! [flag, rows] = orbitmean (1, 3, 2.5);
%! assert ({flag, rows}, {1, [1 1 1 2.5]});
%!test
%! % Truncation, first elements, a longer T of any shape, one output.
%! [f1, r1] = orbitmean (3.7, 2.2, 0:8);
%! [f2, r2] = orbitmean ([3 7], [2 9], reshape ([0:8 100 200 300], 3, 4));
%! [f3, r3] = orbitmean (3, 2, 0:8);
%! assert ({f1, r1}, {f3, r3});
%! assert ({f2, r2}, {f3, r3});
%! f = orbitmean (3, 2, 0:8);
%! assert (f, 0);
%! assert (class (f), "double");
%! assert (size (f), [1 1]);
%! assert (class (r3), "double");
%!test
%! % Other classes are read as their values converted to double.
%! T = [3 200 -7 200 0 1 -7 1 12];
%! [f, r] = orbitmean (3, 2, T);
%! for c = {"single", "int16", "int32", "int64"}
%!   [fc, rc] = orbitmean (3, 2, cast (T, c{1}));
%!   assert ({fc, rc}, {f, r});
%! end
%! [f, r] = orbitmean (3, 2, abs (T));
%! for c = {"uint8", "uint16", "uint32", "uint64"}
%!   [fc, rc] = orbitmean (3, 2, cast (abs (T), c{1}));
%!   assert ({fc, rc}, {f, r});
%! end
%! [f, r] = orbitmean (2, 2, int8 ([-128 127 127 -128]));
%! assert ({f, r}, {1, [1 1 -128; 1 2 127; 2 2 -128]});
%! [f, r] = orbitmean (2, 2, [true false true true]);
%! assert ({f, r}, {0, [1 1 1; 1 2 0.5; 2 2 1]});
%! [f, r] = orbitmean (2, 2, single ([0.1 0.2 0.2 0.3]));
%! assert ({f, r}, {1, [1 1 double(single(0.1)); 1 2 double(single(0.2)); 2 2 double(single(0.3))]});
%! [f, r] = orbitmean (int8 (2), true, [4 5]);
%! assert ({f, r}, {1, [1 4; 2 5]});
%!test
%! % Against brute force, for every n <= 4 and d <= 5: every index tuple of
%! % T sorted, grouped and averaged; the flag compared entry by entry with
%! % the entry at the sorted tuple.  The tensor made symmetric from the
%! % brute-force means gives flag 1 and the same means.
%! rand ("seed", 42);
%! for n = 1:4
%!   for d = 0:5
%!     T = rand (n^d, 1);
%!     if (d == 0)
%!       [flag, rows] = orbitmean (n, d, T);
%!       assert ({flag, rows}, {1, NaN});
%!       continue;
%!     end
%!     offsets = (0:n^d-1)';
%!     idx = zeros (n^d, d);
%!     for k = 1:d
%!       idx(:, k) = mod (floor (offsets / n^(k-1)), n) + 1;
%!     end
%!     sorted = sort (idx, 2);
%!     [tuples, ~, g] = unique (sorted, "rows");
%!     means = accumarray (g, T) ./ accumarray (g, 1);
%!     first = T((sorted - 1) * n.^(0:d-1)' + 1);
%!     [flag, rows] = orbitmean (n, d, T);
%!     assert (size (rows), [nchoosek(n+d-1, d), d+1]);
%!     assert (rows(:, 1:d), tuples);
%!     assert (rows(:, d+1), means, 1e-14);
%!     assert (flag, double (all (abs (T - first) <= 1e-10)));
%!     S = means(g);
%!     [flag, rows] = orbitmean (n, d, S);
%!     assert (flag, 1);
%!     assert (orbitmean (n, d, S), 1);
%!     assert (rows(:, d+1), means, 1e-14);
%!     % Within the tolerance of the orbit's first entry everywhere: flag 1;
%!     % one entry away from it by more: flag 0.
%!     assert (orbitmean (n, d, S + 5e-11 * (T > 0.5)), 1);
%!     if (n > 1 && d > 1)
%!       S(end - 1) += 3e-10;  % the first entry of the orbit (n-1, n, ..., n)
%!       assert (orbitmean (n, d, S), 0);
%!     end
%!   end
%! end
%!test
%! % Large orbits: all 7! orderings of 1..7, and of 1 1 2 3 5 6 7.
%! T = rand (7^7, 1);
%! [flag, rows] = orbitmean (7, 7, T);
%! assert (flag, 0);
%! for tuple = {1:7, [1 1 2 3 5 6 7]}
%!   offsets = unique ((perms (tuple{1}) - 1) * 7.^(0:6)') + 1;
%!   m = find (all (rows(:, 1:7) == tuple{1}, 2));
%!   assert (rows(m, 8), mean (T(offsets)), 1e-14);
%! end
%!error id=hompoly:orbitmean:nargin orbitmean (2, 2)
%!error id=hompoly:orbitmean:nargin orbitmean (2, 2, 1:4, 1e-10, 1)
%!error id=hompoly:orbitmean:nargout [a, b, c] = orbitmean (2, 2, 1:4)
%!error id=hompoly:orbitmean:count orbitmean (0, 2, 1:4)
%!error <n=1 < k=2> orbitmean (0, 2, 1:4)
%!error id=hompoly:orbitmean:count orbitmean (-3, 1, 1)
%!error id=hompoly:orbitmean:badCount orbitmean (0, 0, 1)
%!error id=hompoly:orbitmean:badCount orbitmean (-2, 0, 1)
%!error id=hompoly:orbitmean:badDegree orbitmean (2, -1, 1)
%!error id=hompoly:orbitmean:badValue orbitmean (NaN, 2, 1:4)
%!error id=hompoly:orbitmean:badValue orbitmean (2, NaN, 1:4)
%!error id=hompoly:orbitmean:badValue orbitmean (Inf, 2, 1:4)
%!error id=hompoly:orbitmean:badValue orbitmean (2, -Inf, 1:4)
%!error id=hompoly:orbitmean:badValue orbitmean (2^31, 1, 1:4)
%!error id=hompoly:orbitmean:tensorTooShort orbitmean (3, 2, 1:8)
%!error <at least n\^d = 9 elements; it holds 8> orbitmean (3, 2, 1:8)
%!error id=hompoly:orbitmean:tensorTooShort orbitmean (2, 1, [])
%!error id=hompoly:orbitmean:tensorTooShort orbitmean (2, 0, [])
%!error id=hompoly:orbitmean:tensorTooShort orbitmean (10, 12, 1)
%!error id=hompoly:orbitmean:tensorTooShort orbitmean (2, 63, 1)
%!error id=hompoly:orbitmean:tensorTooShort orbitmean (10, 19, 1)
%!error <more than 2\^63 - 1 elements; it holds 1> orbitmean (2^31 - 1, 2^31 - 1, 1)
%!error id=hompoly:orbitmean:tooLarge orbitmean (1, 2e9, 1)
%!error id=hompoly:orbitmean:tooLarge [f, r] = orbitmean (1, 2e9, 1)
%!error id=hompoly:orbitmean:badType orbitmean (2, 2, complex (1:4, 1))
%!error id=hompoly:orbitmean:badType orbitmean (2, 2, sparse (1:4))
%!error id=hompoly:orbitmean:badType orbitmean (2, 2, "abcd")
%!error id=hompoly:orbitmean:badType orbitmean (2, 2, {1, 2, 3, 4})
%!error id=hompoly:orbitmean:badType orbitmean (2, 2, struct ("a", {1, 2, 3, 4}))
%!error id=hompoly:orbitmean:badType orbitmean ({2}, 2, 1:4)
%!error id=hompoly:orbitmean:badType orbitmean (2, [], 1:4)
%!error id=hompoly:orbitmean:badType orbitmean (2, "b", 1:4)
%!test
%! % Octave still answers after every bad input above.
%! assert (orbitmean (2, 1, [3 4]), 1);
