% The first threaded call of a fresh session near an address-space limit
% (ulimit -v), where each new thread also maps its stack and a malloc
% arena: refused with tooLarge before any work, or answered correctly (on
% fewer threads if need be), never an error of the host's.  One case per
% session, as only the first call starts the threads.  Prints the time.
%   octave-cli memory_first_call.m <module dir> <case 1..3>
% Exits with 1 when the case fails, with 77 when the module is not built.
1;

args = argv ();
addpath (args{1});
addpath (fileparts (mfilename ("fullpath")));  % timed_call, require_built
which = str2double (args{2});

% Whether the pairing of n = 2, d is right: the product of basis monomials
% a and b has rank a + b - 1, checked in blocks that cost little memory.
function ok = pairing_ok (r, p, w, d)
  N = d + 1;
  ok = numel (r) == N^2 && numel (p) == N^2 && numel (w) == 2 * d + 1;
  for s = 1:2^22:N^2
    k = s:min (s + 2^22 - 1, N^2);
    a = mod (p(k) - 1, N) + 1;
    b = floor ((p(k) - 1) / N) + 1;
    ok = ok && isequal (r(k), a + b - 1);
  end
  ok = ok && all (w(2:2:end) == 0);
end

% The same for the sparse form: moment m gathers min(m, 2N - m) cells.
function ok = incidence_ok (S, d)
  N = d + 1;
  m = (1:2 * N - 1)';
  ok = isequal (size (S), [2 * N - 1, N^2]) && nnz (S) == N^2 && isequal (full (sum (S, 2)), min (m, 2 * N - m));
end

function o = pairing_outputs (d)
  [r, p, w] = pairweave (2, d);
  o = {r, p, w};
end

% Each case: its module, its label, the statement that makes its input x,
% the call on x (its outputs in a cell) and the check of an answer.
cases = {{"pairweave", "[r, p, w] = pairweave (2, 8000)", "x = 8000;", @(x) pairing_outputs (x), ...
          @(o) pairing_ok (o{:}, 8000)}, ...
         {"pairweave", "S = pairweave (2, 6500, 'sparse')", "x = 6500;", @(x) {pairweave(2, x, "sparse")}, ...
          @(o) incidence_ok (o{1}, 6500)}, ...
         {"exporows", "E = exporows (4, 3, ones (3e7, 1))", "x = ones (3e7, 1);", @(x) {exporows(4, 3, x)}, ...
          @(o) isequal (size (o{1}), [3e7 4]) && all (o{1}(:, 1) == 3) && ! any (any (o{1}(:, 2:4)))}};
c = cases{which};
require_built (args{1}, c(1), "the first call is");
eval (c{3});
[outs, id, seconds] = timed_call (@() c{4} (x), 1);
out = outs{1};
if (isempty (id))
  ok = c{5} (out);
  outcome = "answered";
  if (! ok)
    outcome = "answered, WRONG";
  end
else
  ok = strcmp (id, ["hompoly:" c{1} ":tooLarge"]) && seconds < 0.1;
  outcome = id;
end
verdict = "ok";
if (! ok)
  verdict = "FAIL";
end
printf ("%-40s %-32s %8.4f s  %s\n", c{2}, outcome, seconds, verdict);
exit (! ok);
