% Calls every module 10^4 times on each of a few small inputs, valid and
% refused, and fails when Octave's resident memory grows by more than a
% small bound: a leak of even a few hundred bytes per call would pass it.
%   octave-cli memory_loop.m <module dir> <module>...
% Modules that are not built are skipped with a note.
1;

function kb = resident_kb ()
  status = fileread ("/proc/self/status");
  kb = str2double (regexp (status, 'VmRSS:\s*(\d+)', "tokens", "once"){1});
end

% Valid and refused calls of each module, as code strings.
function calls = module_calls (name)
  switch (name)
    case "exporows"
      calls = {"exporows (4, 3)", "exporows (3, 0)", "exporows (NaN, 2)", "exporows (200, 200)", ...
               "exporows (60, 12)", "exporows (3)", "exporows ({3}, 2)", "exporows (-1, 2)"};
    case "monorank"
      calls = {"monorank ([0 3 1 2])", "monorank (int8 ([1 2 3]))", "monorank ([])", ...
               "monorank (ones (2, 2))", "monorank ([1 NaN])", "monorank ([zeros(1, 39) 100])", ...
               "monorank ()", "monorank (\"ab\")"};
    case "pairweave"
      calls = {"pairweave (3, 2)", "[r, p, w] = pairweave (2, 3)", "pairweave (0, 2)", ...
               "pairweave (60, 6)", "pairweave (2, -1)", "pairweave (2, Inf)", ...
               "[a, b, c, d] = pairweave (2, 2)", "pairweave (single (2), 2)"};
    case "kronmask"
      calls = {"kronmask ([2 3])", "kronmask (int8 ([2 2 2]))", "kronmask ([2 0])", ...
               "kronmask ([1e4 1e4])", "kronmask ([])", "kronmask ([2 NaN])", "kronmask ()", ...
               "kronmask ({2})"};
    case "orbitmean"
      calls = {"orbitmean (3, 2, 0:8)", "[s, m] = orbitmean (2, 3, single (0:7))", ...
               "orbitmean (3, 2, 0:7)", "orbitmean (100, 10, 1)", "orbitmean (0, 2, 1)", ...
               "orbitmean (3, NaN, 0:8)", "orbitmean (3, 2)", "orbitmean (3, 2, {0:8})"};
  end
end

% Calls `code` (an expression, or "[a, b] = expression" for several
% outputs) `times` times, ignoring its errors.
function loop (code, times)
  [code, nout] = split_outputs (code);
  f = str2func (["@() " code]);
  outs = cell (1, nout);
  for k = 1:times
    try
      [outs{:}] = f ();
    catch
    end
  end
end

args = argv ();
addpath (args{1});
addpath (fileparts (mfilename ("fullpath")));  % built_module, split_outputs
modules = args(2:end);
rounds = 5;
calls_per_round = 2000;   % per input: 10^4 calls of each in all
total_bound_kb = 2048;    % Octave's own pools may grow once, by up to ~1 MB
late_bound_kb = 256;      % a steady leak shows in every round

failed = false;
ran = 0;
for m = 1:numel (modules)
  name = modules{m};
  if (! built_module (args{1}, name))
    printf ("%s: not built yet; skipped\n", name);
    continue;
  end
  ran += 1;
  calls = module_calls (name);
  for c = 1:numel (calls)
    loop (calls{c}, 2000);  % warm up: the module loaded, the allocator's pools grown
  end
  rss = zeros (1, rounds + 1);
  rss(1) = resident_kb ();
  t0 = tic ();
  for r = 1:rounds
    for c = 1:numel (calls)
      loop (calls{c}, calls_per_round);
    end
    rss(r + 1) = resident_kb ();
  end
  growth = rss(end) - rss(1);
  late = rss(end) - rss(3);
  total = rounds * calls_per_round * numel (calls);
  printf ("%-10s %6d calls (%d inputs, valid and refused) in %4.1f s: resident memory %+5d kB, %+5d kB in the last %d rounds (per round %s kB)\n", ...
          name, total, numel (calls), toc (t0), growth, late, rounds - 2, mat2str (diff (rss)));
  if (growth > total_bound_kb || late > late_bound_kb)
    printf ("%s: resident memory grew beyond the bounds (%d kB in all, %d kB late)\n", name, ...
            total_bound_kb, late_bound_kb);
    failed = true;
  end
end
if (failed)
  exit (1);
elseif (ran == 0)
  exit (77);
end
