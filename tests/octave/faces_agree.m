% The two Octave faces side by side: the oct-files and the MEX files give
% the same outputs (values, classes, sizes, sparsity) and the same error
% identifiers and messages (but for the figures a refusal for want of
% memory states: the face's own peak and the memory available) on every
% case of the hostile table (each case's
% call and its reference call) and on a brute-force sweep over small n and
% d.  Each face runs every call with its folder alone on the path.
%   octave-cli faces_agree.m <oct-file dir> <MEX dir> <module>...
% Exits with 1 when the faces differ anywhere.
1;

% Calls over whole ranges of small n and d, valid and refused.
function codes = sweep (name)
  codes = {};
  add = @(varargin) sprintf (varargin{:});
  switch (name)
    case "exporows"
      for n = 0:5
        for d = 0:5
          codes{end + 1} = add ("exporows (%d, %d)", n, d);
          codes{end + 1} = add ("exporows (%d, %d, [1 3 2 %d])", n, d, 1 + mod (7 * n + d, 9));
        end
      end
      codes{end + 1} = "exporows (3, 2, [0 7])";
    case "monorank"
      for n = 1:5
        for d = 0:4
          codes{end + 1} = add ("monorank (exporows (%d, %d), 'rows')", n, d);
          codes{end + 1} = add ("monorank (flipud (exporows (%d, %d)), 'ROWS', %d)", n, d, d);
          codes{end + 1} = add ("monorank (exporows (%d, %d), 'rows', %d)", n, d, d + 1);
          codes{end + 1} = add ("monorank (mod ((1:%d) * 7, %d))", n, d + 2);
        end
      end
    case "pairweave"
      for n = 1:4
        for d = 0:4
          codes{end + 1} = add ("[r, p, w] = pairweave (%d, %d)", n, d);
          codes{end + 1} = add ("pairweave (%d, %d, 'sparse')", n, d);
          codes{end + 1} = add ("pairweave (%d, %d, 'sparse', [eye(%d); 2 * ones(1, %d)], [1 -2 * ones(1, %d)])", ...
                                n, d, n, n, n);
          codes{end + 1} = add ("pairweave (%d, %d, 'sparse', zeros (1, %d), 3)", n, d, n);
        end
      end
    case "kronmask"
      for x = {"1", "2", "[2 3]", "[3 2 2]", "[2 2 2 2]", "[1 4 1 3]", "[5; 2]"}
        codes{end + 1} = add ("kronmask (%s)", x{1});
      end
    case "orbitmean"
      for n = 1:3
        for d = 0:4
          codes{end + 1} = add ("[f, m, S] = orbitmean (%d, %d, mod ((1:%d) * 37, 11))", n, d, n^d);
          codes{end + 1} = add ("[f, m, S] = orbitmean (%d, %d, int16 (reshape (mod (1:%d, 3), [%d ones(1, %d)])), 0.5)", ...
                                n, d, n^d, n^d, 1);
          codes{end + 1} = add ("[f, m] = orbitmean (%d, %d, ones (1, %d) / 3, 1e-12)", n, d, n^d + 2);
        end
      end
  end
end

% Every call of `calls` ({code, nout} rows) with the modules of `folder`:
% each one's outputs and error.
function results = run_face (folder, names, calls)
  addpath (folder);
  clear (names{:});
  results = cell (rows (calls), 1);
  for k = 1:rows (calls)
    [outs, err] = run_call (calls{k, 1}, calls{k, 2});
    results{k} = struct ("outs", {outs}, "err", err);
  end
  rmpath (folder);
  clear (names{:});
end

% An error's message, but for the figures of a tooLarge refusal: the peak,
% which is the face's own (Octave holds a MEX file's results twice), and
% the memory available at the time of the call.
function text = comparable_message (err)
  text = err.message;
  if (strcmp (err.identifier(max (1, end - 7):end), "tooLarge"))
    text = regexprep (text, '(holds \S+|[0-9.e+-]+ GB)', "...");
  end
end

function text = error_text (err)
  text = "no error";
  if (! isempty (err))
    text = sprintf ("error %s \"%s\"", err.identifier, err.message);
  end
end

args = argv ();
oct_dir = args{1};
mex_dir = args{2};
names = args(3:end)';
addpath (fileparts (mfilename ("fullpath")));  % built_module, split_outputs
for k = 1:numel (names)
  if (! built_module (oct_dir, names{k}) || ! built_module (mex_dir, names{k}))
    printf ("%s: not built in both faces; the faces are not compared\n", names{k});
    exit (77);
  end
end
% The hostile table's cases and helpers, its own checks run on the oct-files.
hostile_args = [{oct_dir}, names, {"--no-timing"}];
source (fullfile (fileparts (mfilename ("fullpath")), "hostile_inputs.m"));
rmpath (oct_dir);

calls = cell (0, 2);
for k = 1:numel (names)
  % The cases refused for want of memory where results held once do not
  % fit, which neither face then makes.
  cases = feval ([names{k} "_cases"], 1);
  for c = 1:numel (cases)
    calls(end + 1, :) = {cases{c}.code, cases{c}.nout};
    if (strcmp (cases{c}.kind, "same"))
      calls(end + 1, :) = {cases{c}.expect, cases{c}.nout};
    end
  end
  for code = sweep (names{k})
    [call, nout] = split_outputs (code{1});
    calls(end + 1, :) = {call, nout};
  end
end

oct = run_face (oct_dir, names, calls);
mex = run_face (mex_dir, names, calls);
differ = 0;
errors = 0;
for k = 1:rows (calls)
  a = oct{k};
  b = mex{k};
  errors += ! isempty (a.err);
  if (isempty (a.err) != isempty (b.err))
    same = false;
  elseif (! isempty (a.err))
    same = strcmp (a.err.identifier, b.err.identifier) ...
           && strcmp (comparable_message (a.err), comparable_message (b.err));
  else
    same = same_outputs (a.outs, b.outs);
  end
  if (! same)
    differ += 1;
    printf ("DIFFER [%d outputs] %s\n  oct-file: %s; %s\n  MEX:      %s; %s\n", calls{k, 2}, calls{k, 1}, ...
            describe (a.outs, a.err), error_text (a.err), describe (b.outs, b.err), error_text (b.err));
  end
end
printf ("faces: %d calls (%d refused), %d where the oct-files and the MEX files differ\n", rows (calls), ...
        errors, differ);
exit (differ > 0);
