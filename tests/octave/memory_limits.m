% Calls at the edge of memory, run under an address-space limit
% (ulimit -v 6000000) so that nothing here can strain the machine:
% - results that fit once but not twice (the host copies every output
%   while taking it over) are refused as tooLarge before any work, and
%   sizes around that edge give a result or tooLarge, nothing else;
% - calls refused for want of memory leave nothing behind: resident memory
%   stays put and a large allocation works afterwards;
% - refusals and answers that read few elements of a huge input cost
%   little working memory, whatever the input's length.
% Prints each call's time and working memory.
%   octave-cli memory_limits.m <module dir>
% Exits with 1 when a case fails, with 77 when the modules are not built.
1;

function kb = status_kb (field)
  status = fileread ("/proc/self/status");
  kb = str2double (regexp (status, [field ':\s*(\d+)'], "tokens", "once"){1});
end

% Resets the peak resident size that /proc/self/status reports.
function reset_peak ()
  fid = fopen ("/proc/self/clear_refs", "w");
  if (fid >= 0)
    fputs (fid, "5");
    fclose (fid);
  end
end

% Runs f with `nout` outputs; the outputs or the error's identifier, the
% seconds, and the peak resident memory above the start, in MB.
function [outs, id, seconds, working_mb] = measure (f, nout)
  reset_peak ();
  start = status_kb ("VmRSS");
  [outs, id, seconds] = timed_call (f, nout);
  working_mb = (status_kb ("VmHWM") - start) / 1024;
end

function yes = report (label, outcome, seconds, working_mb, ok)
  verdict = "ok";
  if (! ok)
    verdict = "FAIL";
  end
  printf ("%-44s %-36s %8.3f s %9.1f MB  %s\n", label, outcome, seconds, working_mb, verdict);
  yes = ok;
end

function text = outcome_text (outs, id)
  if (! isempty (id))
    text = id;
  else
    text = sprintf ("%s %s", class (outs{1}), mat2str (size (outs{1})));
  end
end

args = argv ();
addpath (args{1});
addpath (fileparts (mfilename ("fullpath")));  % timed_call, require_built
require_built (args{1}, {"exporows", "monorank", "pairweave", "kronmask"}, "the memory limits are");
failures = 0;
printf ("%-44s %-36s %10s %12s\n", "call", "outcome", "time", "working");

% Results of 3.5 GB and more under a 6 GB limit: they fit once, not twice.
for c = {{"exporows (2, 2.2e8)", @() exporows (2, 2.2e8), 1}, ...
         {"exporows (2, 7.7e8)", @() exporows (2, 7.7e8), 1}, ...
         {"exporows (2, 7e8)", @() exporows (2, 7e8), 1}, ...
         {"pairweave (2, 20000)", @() pairweave (2, 20000), 3}, ...
         {"kronmask (2 * ones (1, 14))", @() kronmask (2 * ones (1, 14)), 1}, ...
         {"kronmask ([150 150])", @() kronmask ([150 150]), 1}, ...
         {"pairweave (2, 13000, \"sparse\")", @() pairweave (2, 13000, "sparse"), 1}}
  [outs, id, seconds, working_mb] = measure (c{1}{2}, c{1}{3});
  fn = strtok (c{1}{1});
  ok = strcmp (id, ["hompoly:" fn ":tooLarge"]) && working_mb < 50;
  failures += ! report (c{1}{1}, outcome_text (outs, id), seconds, working_mb, ok);
end

% Around the edge: a result, or tooLarge; never an error of the host's.
for c = {{"exporows (2, 1.6e8)", @() exporows (2, 1.6e8), 1}, ...
         {"pairweave (10, 7)", @() pairweave (10, 7), 3}, ...
         {"pairweave (2, 13000)", @() pairweave (2, 13000), 3}, ...
         {"kronmask ([100 100])", @() kronmask ([100 100]), 1}, ...
         {"kronmask ([120 120])", @() kronmask ([120 120]), 1}}
  [outs, id, seconds, working_mb] = measure (c{1}{2}, c{1}{3});
  fn = strtok (c{1}{1});
  ok = isempty (id) || strcmp (id, ["hompoly:" fn ":tooLarge"]);
  failures += ! report (c{1}{1}, outcome_text (outs, id), seconds, working_mb, ok);
  clear outs;
end

% Nothing left behind: after the calls above and `clear mex`, resident
% memory is back near where it was and 3.2 GB can still be had.
clear mex;
resident_mb = status_kb ("VmRSS") / 1024;
[outs, id, seconds, working_mb] = measure (@() zeros (4e8, 1), 1);
clear outs;
ok = isempty (id) && resident_mb < 1024;
failures += ! report (sprintf ("zeros (4e8, 1) at %.0f MB resident", resident_mb), ...
                      outcome_text ({zeros(1, 0)}, id), seconds, working_mb, ok);

% Huge inputs: refused, or answered from the few elements a call uses,
% with little working memory.  Each input is made before the call.
inputs = {{"x = 2 * ones (1, 3e8, \"int8\");", "kronmask (x)", "hompoly:kronmask:overflow"}, ...
          {"x = 2 * ones (1, 1e8);", "kronmask (x)", "hompoly:kronmask:overflow"}, ...
          {"x = [2 ones(1, 1e8 - 2) NaN];", "kronmask (x)", "hompoly:kronmask:badValue"}, ...
          {"x = int8 (ones (1e4, 1e4));", "kronmask (x)", sparse(1)}, ...
          {"x = true (1, 3e8);", "kronmask (x)", sparse(1)}, ...
          {"x = ones (2, 5e7, \"int8\");", "monorank (x)", "hompoly:monorank:notVector"}, ...
          {"x = ones (1, 1e9, \"int8\");", "monorank (x)", "hompoly:monorank:overflow"}, ...
          {"x = [zeros(1, 1e8 - 1) NaN];", "monorank (x)", "hompoly:monorank:badValue"}, ...
          {"x = ones (1, 2.2e8);", "exporows (2, 3e8, x)", "hompoly:exporows:tooLarge"}};
for k = 1:numel (inputs)
  c = inputs{k};
  eval (c{1});
  f = eval (["@() " c{2}]);  % holds x
  [outs, id, seconds, working_mb] = measure (f, 1);
  if (ischar (c{3}))
    ok = strcmp (id, c{3});
  else
    ok = isempty (id) && isequal (outs{1}, c{3}) && issparse (outs{1});
  end
  ok = ok && working_mb < 50;
  failures += ! report ([c{1} " " c{2}], outcome_text (outs, id), seconds, working_mb, ok);
  clear x f outs;
end

printf ("\nmemory limits: %d failed\n", failures);
exit (failures > 0);
