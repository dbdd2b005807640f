function demo_orbitmean()
% Symmetrising a tensor with the orbit means, and rebuilding it in full.
n = 3;
d = 4;
T = reshape(mod((1:n^d) * 37, 101) / 100, n * ones(1, d));   % a 3x3x3x3 tensor
[flag, means] = orbitmean(n, d, T);
orbits = size(means, 1);
assert(flag == 0 && orbits == nchoosek(n + d - 1, d));
fprintf('A %s tensor: symmetric flag %d; %d orbits (sorted index tuples)\n', ...
        strjoin(repmat({num2str(n)}, 1, d), 'x'), flag, orbits);
% Every entry takes the mean of its orbit: the row of its sorted indices.
idx = cell(1, d);
[idx{:}] = ind2sub(size(T), (1:numel(T))');
[~, row] = ismember(sort([idx{:}], 2), means(:, 1:d), 'rows');
S = reshape(means(row, d + 1), size(T));
[flag_after, means_after] = orbitmean(n, d, S);
change = max(abs(means_after(:, end) - means(:, end)));
assert(flag_after == 1 && change < 1e-12);
fprintf('  rebuilt from the %d means: symmetric flag %d, its own means differ by %.1e\n', ...
        orbits, flag_after, change);
% The same tensor as the average of T over all d! orders of its indices.
P = perms(1:d);
direct = zeros(size(T));
for k = 1:size(P, 1)
  direct = direct + permute(T, P(k, :));
end
direct = direct / size(P, 1);
difference = max(abs(S(:) - direct(:)));
assert(difference < 1e-12);
fprintf('  equals the average of T over all %d index orders: max difference %.1e\n', size(P, 1), difference);
assert(S(1, 2, 2, 3) == S(3, 2, 1, 2));
fprintf('  e.g. T(1,2,2,3) = %.4f, T(3,2,1,2) = %.4f; both become %.4f\n', ...
        T(1, 2, 2, 3), T(3, 2, 1, 2), S(1, 2, 2, 3));
end
