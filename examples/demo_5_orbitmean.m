function demo_5_orbitmean ()
% Symmetrising a tensor with the orbit means, and rebuilding it in full.
  n = 3;  d = 4;
  rand ("seed", 5);
  T = rand (n * ones (1, d));             % a random 3x3x3x3 tensor
  [flag, table] = orbitmean (n, d, T);
  printf ("A random %s tensor: symmetric flag %d; %d orbits (sorted index tuples)\n", ...
          strjoin (repmat ({num2str(n)}, 1, d), "x"), flag, rows (table));
  % Every entry takes the mean of its orbit: the row of its sorted indices.
  idx = cell (1, d);
  [idx{:}] = ind2sub (size (T), (1:numel (T))');
  [~, row] = ismember (sort ([idx{:}], 2), table(:, 1:d), "rows");
  S = reshape (table(row, d + 1), size (T));
  [flag_after, table_after] = orbitmean (n, d, S);
  printf ("  rebuilt from the %d means: symmetric flag %d, its own means differ by %.1e\n", ...
          rows (table), flag_after, max (abs (table_after(:, end) - table(:, end))));
  % The same tensor as the average of T over all d! orders of its indices.
  P = perms (1:d);
  direct = zeros (size (T));
  for k = 1:rows (P)
    direct += permute (T, P(k, :));
  end
  direct /= rows (P);
  printf ("  equals the average of T over all %d index orders: max difference %.1e\n", ...
          rows (P), max (abs (S(:) - direct(:))));
  printf ("  e.g. T(1,2,2,3) = %.4f, T(3,2,1,2) = %.4f; both become %.4f\n", ...
          T(1, 2, 2, 3), T(3, 2, 1, 2), S(1, 2, 2, 3));
end
