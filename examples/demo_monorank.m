function demo_monorank()
% Ranks: monorank finds the row of exporows that holds a vector.
E = exporows(10, 4);
ranks = zeros(size(E, 1), 1);
for i = 1:size(E, 1)
  ranks(i) = monorank(E(i, :));
end
assert(isequal(ranks, (1:size(E, 1))'));
fprintf('monorank inverts exporows(10, 4): every one of its %d rows ranks at its own position\n', size(E, 1));
r = monorank([0 3 1 2]);
E = exporows(4, 6);
assert(r == 65 && isequal(E(r, :), [0 3 1 2]));
fprintf('monorank([0 3 1 2]) = %d, and row %d of exporows(4, 6) is [%s]\n', r, r, num2str(E(r, :)));
end
