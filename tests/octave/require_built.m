% require_built (folder, names, what): exits with 77 (ctest's skip) unless
% every module of the cell array names is built in folder, saying that
% `what` is not tested.
function require_built (folder, names, what)
  for k = 1:numel (names)
    if (! built_module (folder, names{k}))
      printf ("%s: not built yet; %s not tested\n", names{k}, what);
      exit (77);
    end
  end
end
