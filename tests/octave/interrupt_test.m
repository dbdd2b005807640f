% Ctrl-C during a long call: SIGINT, sent to this Octave a moment into a
% call that runs for seconds, must end it within half a second with the
% error hompoly:<module>:interrupted, on 1, 4 and all threads, release
% what it held, and leave the session working: the next call of the
% module gives its result.
%   octave-cli interrupt_test.m <module dir> <case>...
% A case is a module's name, or its name and a form (pairweave_sparse).
% Run it under an address-space limit (ulimit -v 8000000): the calls need
% a few GB.  Modules that are not built are skipped with a note.
1;

% orbitmean's means (nthargout would drop the call's error).
function means = orbit_means (n, d, x)
  [~, means] = orbitmean (n, d, x);
end

function kb = resident_kb ()
  status = fileread ("/proc/self/status");
  kb = str2double (regexp (status, 'VmRSS:\s*(\d+)', "tokens", "once"){1});
end


% A call of several seconds on `input` (made before the signal is sent),
% the seconds into it when SIGINT arrives, a small call with its known
% result, the thread counts to run it on ("all": every core; "": as the
% environment says) and the seconds allowed from the signal to the end.
% Calls whose results must fit in memory twice run a few seconds at most,
% much of it the host's copy of the results; they are signalled early.
function [long, input, delay, small, expected, threads, allowed] = module_case (name)
  input = [];
  delay = 0.3;
  threads = {"1", "4", "all"};
  allowed = 0.5;
  switch (name)
    case "exporows"
      % On 1 and 4 threads, signalled early: on every core the list is
      % written in a fifth of a second, and a signal after it would meet
      % the rest of the call, whose interrupt no script can catch.
      threads = {"1", "4"};
      delay = 0.1;
      long = @(x) exporows (2, 1.5e8);
      small = @() exporows (2, 2);
      expected = [2 0; 1 1; 0 2];
    case "exporows_ranks"
      % A degree beyond every table, each rank found by searches over
      % binomials: seconds of work even on many threads.
      long = @(x) exporows (4, 2e9, x);
      input = ones (2e7, 1);
      small = @() exporows (2, 2, [3 1]);
      expected = [0 2; 2 0];
    case "monorank"
      % One vector of 4e8 exponents, read and ranked on the calling thread.
      long = @(x) monorank (x);
      input = zeros (4e8, 1, "int8");
      input(end) = 1;
      small = @() monorank ([0 3 1 2]);
      expected = 65;
    case "monorank_rows"
      % Rows of a degree beyond every table, each ranked on its own: seconds
      % of work even on many threads.
      long = @(x) monorank (x, "rows");
      input = ones (1e7, 10, "int32");
      input(:, 1) = 1e6;
      small = @() monorank ([0 1 1; 2 0 0], "rows");
      expected = [5; 1];
    case "pairweave"
      % On 1 and 4 threads: on every core the rows are written before the
      % signal comes, and the rest of the call is the host's copy.  Four
      % threads write them in about a third of a second, so the signal comes
      % early: one that meets the copy instead would end the script, since
      % Octave's own interrupt is no error a script can catch.
      threads = {"1", "4"};
      delay = 0.1;
      long = @(x) pairweave (2, 9000);
      small = @() pairweave (2, 1);
      expected = [1 2 2 3]';
    case "pairweave_sparse"
      threads = {"1", "4"};
      delay = 0.1;
      long = @(x) pairweave (2, 10000, "sparse");
      small = @() full (pairweave (2, 1, "sparse"));
      expected = [1 0 0 0; 0 1 1 0; 0 0 0 1];
    case "kronmask"
      threads = {""};  % on the calling thread alone
      long = @(x) kronmask (2 * ones (1, 13));
      small = @() full (kronmask (2));
      expected = [1 0 0 0; 0 1 1 0; 0 0 0 1];
  end
  if (strncmp (name, "orbitmean", 9))
    % The walk on 1, 4 and all threads (orbitmean_1, _4, _all), over the
    % largest orbits (n = 2, d = 31, read in storage order: seconds on one
    % thread, under one on all) or over many small ones (_many1, ...: n =
    % 30, d = 6), the table asked for, SIGINT early enough to meet the call.
    form = regexprep (name, "^orbitmean_?", "");
    many = strncmp (form, "many", 4);
    count = regexprep (form, "^many", "");
    if (many)
      input = false (30^6, 1);
      long = @(x) orbit_means (30, 6, x);
    else
      input = false (2^31, 1);
      long = @(x) orbit_means (2, 31, x);
    end
    threads = {merge(strcmp (count, "all"), "all", count)};
    delay = merge (strcmp (count, "1"), 0.6, 0.15);
    allowed = 0.5;
    small = @() orbitmean (2, 1, [4 5]);
    expected = 1;
  end
end

args = argv ();
addpath (args{1});
addpath (fileparts (mfilename ("fullpath")));  % built_module
[~, cores] = system ("nproc");
cores = strtrim (cores);

failed = false;
ran = 0;
for m = 2:numel (args)
  label = args{m};
  name = regexprep (label, "_.*", "");
  if (! built_module (args{1}, name))
    printf ("%s: not built yet; skipped\n", name);
    continue;
  end
  ran += 1;
  [long, input, delay, small, expected, counts, allowed] = module_case (label);
  small ();  % loaded, so the signal meets the call itself
  outer = getenv ("HOMPOLY_NUM_THREADS");
  for k = 1:numel (counts)
    threads = strrep (counts{k}, "all", cores);
    if (! isempty (threads))
      setenv ("HOMPOLY_NUM_THREADS", threads);
    end
    before = resident_kb ();
    system (sprintf ("(sleep %g; kill -INT %d) >/dev/null 2>&1 &", delay, getpid ()));
    t0 = tic ();
    id = "";
    try
      result = long (input);
      clear result;
    catch e
      id = e.identifier;
    end
    seconds = toc (t0);
    setenv ("HOMPOLY_NUM_THREADS", outer);
    pause (0.05);  % nothing of the signal may be left for the session
    after = resident_kb ();
    ok = strcmp (id, ["hompoly:" name ":interrupted"]) && seconds < delay + allowed;
    next = isequal (small (), expected);
    printf ("%-16s %3s threads: ended after %.3f s (SIGINT at %.1f s) with %s; resident memory %+d kB; next call %s\n", ...
            label, merge (isempty (threads), "-", threads), seconds, delay, ...
            merge (isempty (id), "a result", id), after - before, merge (next, "works", "FAILS"));
    if (! (ok && next && after - before < 64 * 1024))
      printf ("%s on %s threads: FAIL\n", label, merge (isempty (threads), "the default", threads));
      failed = true;
    end
  end
  clear input;
end

if (failed)
  exit (1);
elseif (ran == 0)
  exit (77);
end
