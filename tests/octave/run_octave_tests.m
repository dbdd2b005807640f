% Runs the %!test blocks of one function against the built modules:
%   octave-cli run_octave_tests.m <module dir> <name>
% Exits with status 1 when any block fails.
crash_dumps_octave_core (false);  % a killed run must not leave a workspace dump behind
args = argv ();
addpath (args{1});
name = args{2};
[passed, total] = test (name, "quiet", stdout);
printf ("%s: %d of %d tests passed\n", name, passed, total);
if (total == 0 || passed < total)
  exit (1);
end
