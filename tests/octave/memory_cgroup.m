% Calls whose results do not fit in the memory cgroup the test runs in
% (tests/in_cgroup.sh, a limit far below MemAvailable), or fit once but
% not twice (as Octave holds a MEX file's results): each is
% refused with tooLarge before any work, or answered correctly; none may
% get the process killed.  Prints each call's time.
%   octave-cli memory_cgroup.m <module dir>
% Exits with 1 when a case fails, with 77 when the modules are not built.
1;

args = argv ();
addpath (args{1});
addpath (fileparts (mfilename ("fullpath")));  % timed_call, require_built
require_built (args{1}, {"exporows", "monorank", "pairweave", "kronmask"}, "the cgroup limit is");

% An answer's check, in blocks so that it costs little memory: an
% oct-file's answer may leave the cgroup little room beside it.
function ok = rows_ok (E, d)
  ok = isequal (size (E), [d + 1, 2]);
  for s = 1:2^20:d + 1
    k = (s:min (s + 2^20 - 1, d + 1))';
    ok = ok && isequal (E(k, :), [d + 1 - k, k - 1]);
  end
end

failures = 0;
printf ("%-40s %-32s %8s\n", "call", "outcome", "time");
% Each case: its label, the statement that makes its input x, the call on
% x, and the check of an answer.
cases = {{"exporows (2, 1.5e8)", "x = 1.5e8;", @(x) exporows (2, x), @(E) rows_ok (E, 1.5e8)}, ...
         {"exporows (3, 2, ones (1.5e8, 1))", "x = ones (1.5e8, 1);", @(x) exporows (3, 2, x), ...
          @(E) isequal (size (E), [1.5e8 3]) && all (E(:, 1) == 2)}, ...
         {"monorank (ones (2e8, 1), 'rows')", "x = ones (2e8, 1);", @(x) monorank (x, "rows"), ...
          @(r) isequal (size (r), [2e8 1]) && all (r == 2)}, ...
         {"pairweave (2, 14000)", "x = 14000;", @(x) pairweave (2, x), ...
          @(r) isequal (size (r), [14001^2 1])}, ...
         {"pairweave (2, 14000, 'sparse')", "x = 14000;", @(x) pairweave (2, x, "sparse"), ...
          @(S) isequal (size (S), [28001 14001^2]) && nnz (S) == 14001^2}, ...
         {"kronmask (2 * ones (1, 13))", "x = 2 * ones (1, 13);", @(x) kronmask (x), ...
          @(S) columns (S) == 4^13 && nnz (S) == 4^13}};
for k = 1:numel (cases)
  c = cases{k};
  eval (c{2});
  [outs, id, seconds] = timed_call (@() c{3} (x), 1);
  out = outs{1};
  fn = strtok (c{1});
  if (isempty (id))
    ok = c{4} (out);
    outcome = ["answered" merge(ok, "", ", WRONG")];
  else
    ok = strcmp (id, ["hompoly:" fn ":tooLarge"]) && seconds < 0.1;
    outcome = id;
  end
  printf ("%-40s %-32s %8.4f s  %s\n", c{1}, outcome, seconds, merge (ok, "ok", "FAIL"));
  failures += ! ok;
  clear x out outs;
end
printf ("\nmemory cgroup: %d failed\n", failures);
exit (failures > 0);
