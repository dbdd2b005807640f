function cases = bench_monorank ()
% monorank(A, 'rows') against reading A once and filling a column of its
% rows on every core, as monorank does, and against the lookup a user would write otherwise: ismember of
% the rows in the list of their degree (its time over monorank's).
  n = 10;  d = 10;  m = 1e6;
  E = exporows (n, d);
  state = rand ("state");
  rand ("state", 1);
  A = E(randi (rows (E), m, 1), :);
  rand ("state", state);
  cases = struct ("label", {}, "run", {}, "floor", {});
  cases(end+1) = struct ("label", "monorank(A, 'rows') 10^6 rows", ...
                         "run", @() {monorank(A, "rows")}, ...
                         "floor", @() {bench_floor([m 1], A, 0)});
  cases(end+1) = struct ("label", "  ismember rows / monorank", ...
                         "run", @() lookup (A, E), ...
                         "floor", @() {monorank(A, "rows")});
end

function out = lookup (A, E)
  [~, r] = ismember (A, E, "rows");
  out = {r};
end
