function demo_1_exporows ()
% The monomial basis and ranks in it.
  printf ("Degree-2 monomials in 3 variables, in the order every module uses:\n");
  E = exporows (3, 2);
  names = {"x1", "x2", "x3"};
  for i = 1:rows (E)
    terms = {};
    for v = 1:3
      if (E(i, v) == 1)
        terms{end+1} = names{v};
      elseif (E(i, v) > 1)
        terms{end+1} = sprintf ("%s^%d", names{v}, E(i, v));
      end
    end
    printf ("  %d: [%s]  %s   monorank -> %d\n", i, num2str (E(i, :)), strjoin (terms, "*"), monorank (E(i, :)));
  end
  E = exporows (10, 4);
  ok = all (arrayfun (@(i) monorank (E(i, :)) == i, 1:rows (E)));
  printf ("exporows(10, 4) has %d rows; monorank inverts every one: %s\n", rows (E), mat2str (ok));
end
