function [flag, means, S] = orbitmean (n, d, T, tol)
% ORBITMEAN  Symmetry test and orbit means of a tensor of order d over n variables.
%
%   [flag, means] = orbitmean(n, d, T) reads the tensor T with d indices,
%   each running over 1..n, stored column-major (entry (i1, ..., id) is
%   T(1 + (i1-1) + (i2-1)*n + ... + (id-1)*n^(d-1)), as T(:) of an
%   n-by-n-by-...-by-n array lists it).  The orbit of a sorted index tuple
%   i1 <= i2 <= ... <= id is the set of entries whose indices are its
%   distinct orderings.
%
%   [flag, means, S] = orbitmean(n, d, T) also returns T symmetrised.
%
%   [flag, means] = orbitmean(n, d, T, tol) tests symmetry with the
%   absolute tolerance tol in place of 1e-10.  For a tolerance relative to
%   the tensor's scale, pass tol = rtol * max(abs(T(:))).
%
%   Outputs
%     flag  1 when every entry lies within tol (default 1e-10, absolute) of
%           the first entry of its orbit, the entry at the sorted tuple;
%           else 0.  A difference of exactly tol keeps the flag, and a
%           comparison involving NaN never clears it.  Integer tensors are
%           compared exactly in their own class (int64 and uint64 too).
%     means nchoosek(n+d-1, d)-by-(d+1): one row per sorted tuple, in
%           ascending lexicographic order (the order of exporows(n, d)),
%           holding the tuple (1-based) and the mean of its orbit.  Each
%           distinct ordering counts once.  The entries are added in one of
%           two orders, fixed by n and d alone:
%           - Tensors of 2^18 entries or more with at most 2^16 orbits
%             (n = 2 at any d, up to n = 10 at d = 9 or n = 20 at d = 5)
%             are read in blocks of consecutive entries, each sum kept
%             with the exact errors of its additions: a mean lies within
%             one unit in the last place of the exact mean plus
%             (k * 2^-53)^3 times the mean of |T| over the orbit, k its
%             number of entries; a few units unless the orbit cancels to
%             below about 2^-60 of its size.  Integer entries are added
%             exactly and the mean rounded once to the nearest double.
%           - Otherwise the entries are added in ascending lexicographic
%             order of their index lists; int64 and uint64 exactly, the
%             mean rounded once.
%           A NaN in an orbit makes its mean NaN, and an Inf (without a
%           NaN or the other Inf) makes it that Inf.  When a sum passes the
%           double range while every entry is finite, the orbit is summed
%           again in lexicographic order with its entries scaled by 2^-64,
%           so its mean is the finite value.
%     S     T symmetrised: every entry replaced by the mean of its orbit,
%           the same double as in means(:, end).  S has the size of T when
%           T holds exactly n^d elements, else it is an n^d-by-1 column;
%           doubles whatever the class of T.  For d = 0, S = NaN like the
%           mean.  S costs 8 * n^d bytes more and a pass writing them.
%   The row order, for n = 3 and d = 2:
%     [1 1] [1 2] [1 3] [2 2] [2 3] [3 3]
%   which are the monomials [2 0 0] [1 1 0] [1 0 1] [0 2 0] [0 1 1] [0 0 2].
%
%   With one output only the flag is computed, and the walk stops at the
%   first orbit that clears it.  d = 0 gives flag 1 and means = NaN (the one
%   orbit is empty).  For d <= 1 every orbit is a single entry, so the flag
%   is 1 without reading T.
%
%   The reading is shared among threads, as many as the machine has cores,
%   or as the environment variable HOMPOLY_NUM_THREADS says (1: none); the
%   results are the same to the bit for every thread count.  Ctrl-C stops
%   a long call within a fraction of a second on any thread count
%   (hompoly:orbitmean:interrupted).
%
%   Inputs
%     n, d  real scalars, truncated toward zero; n >= 1, d >= 0.  The first
%           element of a larger array is used.
%     T     a real, full, numeric or logical array of at least n^d elements
%           (any shape; elements beyond n^d are ignored), read in its own
%           class; the means are doubles.
%     tol   a real, finite, non-negative scalar (default 1e-10).
%
%   Errors (identifiers)
%     hompoly:orbitmean:nargin          fewer than three or more than four inputs
%     hompoly:orbitmean:nargout         more than three outputs requested
%     hompoly:orbitmean:badType         n, d or T not a real, full, numeric
%                                       or logical array (complex, sparse,
%                                       char, cell, struct), or n or d empty
%     hompoly:orbitmean:badValue        n or d NaN, Inf, or outside the
%                                       32-bit range
%     hompoly:orbitmean:count           n < 1 with d >= 1
%                                       ("orbitmean needs n >= 1 for
%                                       d = <d>, got n = <n>")
%     hompoly:orbitmean:badCount        n < 1 with d = 0
%     hompoly:orbitmean:badDegree       d < 0
%     hompoly:orbitmean:tensorTooShort  T has fewer than n^d elements
%                                       (one for d = 0)
%     hompoly:orbitmean:badTolerance    tol not a real, finite, non-negative
%                                       scalar
%     hompoly:orbitmean:tooLarge        more than this machine's memory can
%                                       hold
%     hompoly:orbitmean:interrupted     stopped by Ctrl-C
%
%   Examples
%     >> [~, ~, S] = orbitmean(2, 2, [1 2; 4 5])
%     S =
%
%        1   3
%        3   5
%
%     >> [flag, means] = orbitmean(2, 2, [1 2 2 5])
%     flag = 1
%     means =
%
%        1   1   1
%        1   2   2
%        2   2   5
%
%     >> [flag, means] = orbitmean(2, 3, 0:7)
%     flag = 0
%     means =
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
%     >> flag = orbitmean(2, 2, [0 0.5 0.25 0], 0.25)
%     flag = 1
%     >> T = 1e12 * [1 2 2+1e-12 5];
%     >> flag = orbitmean(2, 2, T, 1e-14 * max(abs(T(:))))
%     flag = 0
%     >> flag = orbitmean(2, 2, T, 1e-12 * max(abs(T(:))))
%     flag = 1
%
%
%   See also EXPOROWS, MONORANK.
error ('hompoly:orbitmean:notBuilt', 'orbitmean: the compiled module is not on the path; run hompoly_build');
end

%!test
%! [flag, means] = orbitmean (3, 2, 0:8);
%! assert (flag, 0);
%! assert (means, [1 1 0; 1 2 2; 1 3 4; 2 2 4; 2 3 6; 3 3 8]);
%!test
%! [flag, means] = orbitmean (2, 3, 0:7);
%! assert (flag, 0);
%! assert (means, [1 1 1 0; 1 1 2 7/3; 1 2 2 14/3; 2 2 2 7], eps (8));
%!test
%! % The tolerance: a difference of 1e-10 keeps the flag, 2e-10 clears it.
%! [flag, means] = orbitmean (2, 2, [0 1e-10 0 0]);
%! assert (flag, 1);
%! assert (means, [1 1 0; 1 2 5e-11; 2 2 0]);
%! assert (orbitmean (2, 2, [0 2e-10 0 0]), 0);
%! assert (orbitmean (2, 2, [0 -2e-10 0 0]), 0);
%! assert (orbitmean (2, 2, [0 0 -1e-10 0]), 1);
%!test
%! % A symmetric tensor: flag 1, and each mean is the orbit's value up to
%! % the rounding of the sum.
%! [flag, means] = orbitmean (2, 3, 0.1 * ones (8, 1));
%! assert (flag, 1);
%! assert (means(2, 4), 0.10000000000000002);
%! assert (means(:, 4), 0.1 * ones (4, 1), eps);
%!test
%! % A tensor built to cancel, read in blocks (2^18 entries, few
%! % orbits): in each orbit 2^60, then 1, then -2^60, where a plain sum in
%! % that order loses the 1; each mean is exactly 1 / (the orbit's size),
%! % on one thread as on all.
%! d = 18;  T = zeros (2^d, 1);
%! ones_of = sum (dec2bin (0:2^d-1) == "1", 2);
%! for k = 1:d-1
%!   T(find (ones_of == k, 3)) = [2^60; 1; -2^60];
%! end
%! expected = [0; 1 ./ arrayfun(@(k) nchoosek (d, k), (1:d-1)'); 0];
%! [flag, means] = orbitmean (2, d, T);
%! assert (means(:, end), expected);
%! saved = getenv ("HOMPOLY_NUM_THREADS");
%! setenv ("HOMPOLY_NUM_THREADS", "1");
%! [~, alone] = orbitmean (2, d, T);
%! setenv ("HOMPOLY_NUM_THREADS", saved);
%! assert (alone, means);
%!test
%! % The entries are added in ascending lexicographic order of their index
%! % lists: for the orbit (1, 1, 2) that is T(1,1,2), T(1,2,1), T(2,1,1),
%! % (1 + 1e17) - 1e17 = 0, not the 1 of storage order.
%! T = zeros (2, 2, 2);
%! T(1, 1, 2) = 1;  T(1, 2, 1) = 1e17;  T(2, 1, 1) = -1e17;
%! [flag, means] = orbitmean (2, 3, T);
%! assert (flag, 0);
%! assert (means(2, :), [1 1 2 0]);
%!test
%! % NaN: a comparison with NaN never clears the flag, whether the NaN is
%! % the orbit's first entry or a later one; the orbit's mean is NaN.
%! [flag, means] = orbitmean (2, 2, [0 5 NaN 0]);
%! assert (flag, 1);
%! assert (means, [1 1 0; 1 2 NaN; 2 2 0]);
%! [flag, means] = orbitmean (2, 2, [0 NaN 5 0]);
%! assert (flag, 1);
%! assert (means, [1 1 0; 1 2 NaN; 2 2 0]);
%! assert (orbitmean (2, 2, [NaN 5 6 NaN]), 0);
%! assert (orbitmean (3, 2, [NaN(1, 3) 1 NaN(1, 5)]), 1);
%!test
%! % An early orbit that clears the flag keeps it cleared; all means follow.
%! T = 7 * ones (3);
%! T(1, 2) = 0;  T(2, 1) = 1;  % only the orbit (1, 2), the second, is not constant
%! [flag, means] = orbitmean (3, 2, T);
%! assert (flag, 0);
%! assert (means(:, 3)', [7 0.5 7 7 7 7]);
%!test
%! % d = 0: one empty orbit; d = 1: every entry is an orbit of its own.
%! [flag, means] = orbitmean (3, 0, 4);
%! assert ({flag, means}, {1, NaN});
%! [flag, means] = orbitmean (1, 0, [4 5]);
%! assert ({flag, means}, {1, NaN});
%! [flag, means] = orbitmean (4, 1, [5 -1 NaN 2.5]);
%! assert (flag, 1);
%! assert (means, [1 5; 2 -1; 3 NaN; 4 2.5]);
%! [flag, means] = orbitmean (1, 3, 2.5);
%! assert ({flag, means}, {1, [1 1 1 2.5]});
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
%! % Other classes are read in their own class; small values average as
%! % their doubles would.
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
%!       [flag, means] = orbitmean (n, d, T);
%!       assert ({flag, means}, {1, NaN});
%!       continue;
%!     end
%!     offsets = (0:n^d-1)';
%!     idx = zeros (n^d, d);
%!     for k = 1:d
%!       idx(:, k) = mod (floor (offsets / n^(k-1)), n) + 1;
%!     end
%!     sorted = sort (idx, 2);
%!     [tuples, ~, g] = unique (sorted, "rows");
%!     expected = accumarray (g, T) ./ accumarray (g, 1);
%!     first = T((sorted - 1) * n.^(0:d-1)' + 1);
%!     [flag, means] = orbitmean (n, d, T);
%!     assert (size (means), [nchoosek(n+d-1, d), d+1]);
%!     assert (means(:, 1:d), tuples);
%!     assert (means(:, d+1), expected, 1e-14);
%!     assert (flag, double (all (abs (T - first) <= 1e-10)));
%!     S = expected(g);
%!     [flag, means] = orbitmean (n, d, S);
%!     assert (flag, 1);
%!     assert (orbitmean (n, d, S), 1);
%!     assert (means(:, d+1), expected, 1e-14);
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
%! [flag, means] = orbitmean (7, 7, T);
%! assert (flag, 0);
%! for tuple = {1:7, [1 1 2 3 5 6 7]}
%!   offsets = unique ((perms (tuple{1}) - 1) * 7.^(0:6)') + 1;
%!   m = find (all (means(:, 1:7) == tuple{1}, 2));
%!   assert (means(m, 8), mean (T(offsets)), 1e-14);
%! end
%!test
%! % The tolerance: a difference equal to tol keeps the flag, the next
%! % double above it clears it; integers compare by their exact difference.
%! for tol = [0 1e-300 1e-10 0.5 3 1e20]
%!   assert (orbitmean (2, 2, [0 tol 0 0], tol), 1);
%!   assert (orbitmean (2, 2, [0 -tol 0 0], tol), 1);
%!   above = tol + max (eps (tol), realmin * eps);
%!   assert (orbitmean (2, 2, [0 above 0 0], tol), 0);
%!   [flag, means] = orbitmean (2, 2, [0 above 0 0], tol);
%!   assert (flag, 0);
%!   assert (means(2, 3), above / 2);
%! end
%! assert (orbitmean (2, 2, int32 ([0 3 0 0]), 3), 1);
%! assert (orbitmean (2, 2, int32 ([0 3 0 0]), 2.999), 0);
%! assert (orbitmean (2, 2, int32 ([0 3 0 0]), int8 (3)), 1);
%! assert (orbitmean (2, 2, [0 1 0 0], true), 1);
%! T = 1e12 * [1 2 2+1e-12 5];
%! assert (orbitmean (2, 2, T), 0);
%! assert (orbitmean (2, 2, T, 1e-14 * max (abs (T(:)))), 0);
%! assert (orbitmean (2, 2, T, 1e-12 * max (abs (T(:)))), 1);
%!test
%! % 64-bit integers are compared in their own class, and averaged exactly
%! % with one rounding at the end.
%! top = intmax ("uint64");
%! assert (orbitmean (2, 2, [uint64(0) top top-uint64(1000) uint64(0)]), 0);
%! T = int64 ([0 2^62 2^62 0]) + int64 ([0 0 1 0]);
%! assert (orbitmean (2, 2, T), 0);
%! assert (orbitmean (2, 2, T, 1), 1);
%! assert (orbitmean (2, 2, T, 0.999), 0);
%! assert (orbitmean (2, 2, int64 ([0 2^62 2^62 0])), 1);
%! [flag, means] = orbitmean (2, 2, int64 (2^53) + int64 ([1 1 2 -7]));
%! assert (flag, 0);
%! assert (means(:, 3), [2^53; 2^53 + 2; 2^53 - 7]);
%! % (2^64 - 1 + 2^64 - 1001) / 2 = 2^64 - 501, nearest double 2^64.
%! [~, means] = orbitmean (2, 2, [uint64(0) top top-uint64(1000) uint64(0)]);
%! assert (means(2, 3), 2^64);
%!test
%! % A list-order sum past the double range with finite entries is summed
%! % again scaled: the finite mean, every other mean as before.
%! [flag, means] = orbitmean (2, 2, [0 1.5e308 1.7e308 0]);
%! assert (flag, 0);
%! assert (means(:, 3), [0; (1.5e308/4 + 1.7e308/4) / 2 * 4; 0]);
%! [flag, means] = orbitmean (3, 4, realmax * ones (81, 1));
%! assert (flag, 1);
%! assert (means(:, 5), realmax * ones (15, 1));
%! [~, means] = orbitmean (2, 2, [0 -1.5e308 -1.7e308 -1]);
%! assert (means(:, 3), [0; -(1.5e308/4 + 1.7e308/4) / 2 * 4; -1]);
%! [~, means] = orbitmean (2, 2, [0 1.5e308 Inf 0]);
%! assert (means(2, 3), Inf);
%!test
%! % d <= 1: flag 1 without reading T, for any size.
%! assert (orbitmean (2^24, 1, false (2^24, 1)), 1);
%! assert (orbitmean (2^24, 0, NaN), 1);
%! [flag, means] = orbitmean (3, 1, int64 ([2^53+1 -5 7]));
%! assert ({flag, means}, {1, [1 2^53; 2 -5; 3 7]});
%!test
%! % The thread count changes nothing: the same means for 1, 2 and the
%! % default number of threads, on a tensor with NaN, Inf and large values.
%! rand ("seed", 7);
%! T = (rand (6^7, 1) - 0.5) .* 10 .^ round (600 * rand (6^7, 1) - 300);
%! T(1:97:end) = NaN;  T(5:101:end) = Inf;  T(7:103:end) = -Inf;
%! saved = getenv ("HOMPOLY_NUM_THREADS");
%! results = {};
%! for threads = {"1", "2", ""}
%!   setenv ("HOMPOLY_NUM_THREADS", threads{1});
%!   [flag, means] = orbitmean (6, 7, T);
%!   results{end+1} = {flag, means, orbitmean(6, 7, T)};
%! end
%! setenv ("HOMPOLY_NUM_THREADS", saved);
%! assert (isequaln (results{:}));
%!error id=hompoly:orbitmean:badTolerance orbitmean (2, 2, 1:4, -1)
%!error id=hompoly:orbitmean:badTolerance orbitmean (2, 2, 1:4, NaN)
%!error id=hompoly:orbitmean:badTolerance orbitmean (2, 2, 1:4, Inf)
%!error id=hompoly:orbitmean:badTolerance orbitmean (2, 2, 1:4, [1 2])
%!error id=hompoly:orbitmean:badTolerance orbitmean (2, 2, 1:4, [])
%!error id=hompoly:orbitmean:badTolerance orbitmean (2, 2, 1:4, 1i)
%!error id=hompoly:orbitmean:badTolerance orbitmean (2, 2, 1:4, "a")
%!error id=hompoly:orbitmean:badTolerance orbitmean (2, 2, 1:4, {1})
%!error id=hompoly:orbitmean:nargin orbitmean (2, 2)
%!error id=hompoly:orbitmean:nargin orbitmean (2, 2, 1:4, 1e-10, 1)
%!error id=hompoly:orbitmean:nargout [a, b, c, e] = orbitmean (2, 2, 1:4)
%!test
%! % S against the average over every permutation of the index list, by
%! % permute, over small n and d; the same doubles as the means.
%! for d = 1:4
%!   for n = 1:4
%!     T = reshape (mod ((1:n^d) * 7919, 97) / 7, [n * ones(1, d), 1, 1]);
%!     [flag, means, S] = orbitmean (n, d, T);
%!     P = perms (1:d);
%!     A = zeros (size (T));
%!     for k = 1:rows (P)
%!       A = A + permute (T, [P(k, :), d+1:max(2, d)]);
%!     end
%!     A = A / rows (P);
%!     assert (size (S), size (T));
%!     assert (class (S), "double");
%!     assert (S, A, 1e-12);
%!     sub = cell (1, max (d, 1));
%!     [sub{:}] = ind2sub (size (T), (1:n^d)');
%!     idx = sort (cell2mat (sub(1:d)), 2);
%!     [~, r] = ismember (idx, means(:, 1:d), "rows");
%!     assert (isequal (S(:), means(r, end)));
%!   end
%! end
%!test
%! % T longer than n^d gives a column of n^d; integer and logical tensors
%! % give doubles; d = 0 gives the NaN of the mean.
%! [~, means, S] = orbitmean (2, 2, int8 ([1 2 4 5 99 99]));
%! assert (S, [1; 3; 3; 5]);
%! assert (class (S), "double");
%! [~, ~, S] = orbitmean (2, 2, logical ([1 0 1 1]));
%! assert (S, [1 0.5 0.5 1]);
%! [~, ~, S] = orbitmean (3, 0, 4);
%! assert (isnan (S));
%! [~, ~, S] = orbitmean (3, 1, [1 2 3; 4 5 6]);
%! assert (S, [1; 4; 2]);
%!test
%! % Every thread count gives the same S, in both walks of the means.
%! old = getenv ("HOMPOLY_NUM_THREADS");
%! for nd = [2 18; 30 4]'
%!   n = nd(1);  d = nd(2);
%!   T = sin (1:n^d)';
%!   S = cell (1, 3);
%!   counts = {"1", "4", ""};
%!   for k = 1:3
%!     setenv ("HOMPOLY_NUM_THREADS", counts{k});
%!     [~, ~, S{k}] = orbitmean (n, d, T);
%!   end
%!   assert (isequal (S{1}, S{2}, S{3}));
%! end
%! setenv ("HOMPOLY_NUM_THREADS", old);
%!error id=hompoly:orbitmean:count orbitmean (0, 2, 1:4)
%!error <orbitmean needs n .= 1 for d = 2, got n = 0> orbitmean (0, 2, 1:4)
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
%!error <T must hold n\^d elements, more than 2\^63 - 1; it holds 1> orbitmean (2^31 - 1, 2^31 - 1, 1)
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
