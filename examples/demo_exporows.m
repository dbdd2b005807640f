function demo_exporows()
% The monomial basis in the order every module uses, written out.
fprintf('Degree-2 monomials in 3 variables, in the order every module uses:\n');
E = exporows(3, 2);
names = {'x1', 'x2', 'x3'};
written = cell(size(E, 1), 1);
for i = 1:size(E, 1)
  terms = {};
  for v = 1:3
    if E(i, v) == 1
      terms{end + 1} = names{v}; %#ok<AGROW>
    elseif E(i, v) > 1
      terms{end + 1} = sprintf('%s^%d', names{v}, E(i, v)); %#ok<AGROW>
    end
  end
  written{i} = strjoin(terms, '*');
  fprintf('  %d: [%s]  %s\n', i, num2str(E(i, :)), written{i});
end
assert(isequal(written', {'x1^2', 'x1*x2', 'x1*x3', 'x2^2', 'x2*x3', 'x3^2'}));
E = exporows(10, 4);
assert(isequal(size(E), [nchoosek(13, 4), 10]) && all(sum(E, 2) == 4));
fprintf('exporows(10, 4): %d rows = nchoosek(13, 4), each of degree 4\n', size(E, 1));
end
