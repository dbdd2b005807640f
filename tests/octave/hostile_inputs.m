% Hostile inputs for every module: wrong argument counts, values that are
% not counts, empty and oddly classed arrays, sizes whose results cannot
% fit.  Each case states its result, a defined output or an error
% identifier, and is checked; refused cases must come back quickly, and a
% known call after every case shows that Octave and the module still work.
%   octave-cli hostile_inputs.m <module dir> <module>... [--no-timing]
% (--no-timing under a slow tool such as valgrind.)
% Exits with 1 when a case fails, with 77 when none of the modules is built.
1;

% Refused calls must return within this many seconds: they are refused
% from their sizes, before any large allocation.
function t = refusal_limit ()
  t = 0.5;
end

function c = value_case (code, nout, expected)
  c = struct ("code", code, "nout", nout, "kind", "value", "expect", {expected});
end

% The call must give exactly what `reference` (a code string) gives: used
% for inputs of other classes, whose result is that of the double input.
function c = same_case (code, nout, reference)
  c = struct ("code", code, "nout", nout, "kind", "same", "expect", reference);
end

function c = error_case (code, nout, id)
  c = struct ("code", code, "nout", nout, "kind", "error", "expect", id);
end

% An error case whose message must also match the regular expression
% `pattern`.
function c = message_case (code, nout, id, pattern)
  c = struct ("code", code, "nout", nout, "kind", "error", "expect", id);
  c.pattern = pattern;
end

% How many copies of a call's results Octave holds with the module `file`:
% it copies a MEX file's while taking them over.
function copies = module_copies (file)
  copies = 1 + strcmp (file(end-3:end), ".mex");
end

function code = call_code (name, args)
  code = sprintf ("%s (%s)", name, strjoin (args, ", "));
end

% The call with argument `slot` replaced by `value` (code strings).
function code = with_arg (name, args, slot, value)
  args{slot} = value;
  code = call_code (name, args);
end

% Cases shared by every input read as a 32-bit count: values that are not
% counts, empty and non-numeric arrays are refused; other numeric classes,
% logical and arrays with more elements give what the double first
% element gives.  args{slot} is a positive integer valued code string.
function cs = count_battery (name, args, slot, nout)
  id = @(m) sprintf ("hompoly:%s:%s", name, m);
  v = args{slot};
  cs = {};
  for bad = {"NaN", "Inf", "-Inf", "2^31", "-2^31 - 1", "1e300", "-1e300", "single (NaN)", ...
             "single (2^31)", "int64 (2^40)", "intmin (\"int64\")", "intmax (\"uint64\")"}
    cs{end + 1} = error_case (with_arg (name, args, slot, bad{1}), nout, id ("badValue"));
  end
  for bad = {"[]", "zeros (1, 0)", "zeros (0, 3)", "zeros (3, 0, 2)", ["complex (" v ", 0)"], ...
             [v " + 1i"], ["sparse (" v ")"], ["\"" v "\""], ["{" v "}"], ["struct (\"v\", " v ")"], ...
             "@sin", "int8 ([])"}
    cs{end + 1} = error_case (with_arg (name, args, slot, bad{1}), nout, id ("badType"));
  end
  reference = call_code (name, args);
  for cls = {"int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64", "single"}
    cs{end + 1} = same_case (with_arg (name, args, slot, [cls{1} " (" v ")"]), nout, reference);
  end
  cs{end + 1} = same_case (with_arg (name, args, slot, [v " + 0.75"]), nout, reference);
  cs{end + 1} = same_case (with_arg (name, args, slot, ["[" v " 7 -1]"]), nout, reference);
  cs{end + 1} = same_case (with_arg (name, args, slot, [v " * ones(2, 2, 2)"]), nout, reference);
  cs{end + 1} = same_case (with_arg (name, args, slot, "true"), nout, with_arg (name, args, slot, "1"));
end

% Missing and extra inputs, and one output more than the module gives;
% `longest` is the argument list of the module's longest form.
function cs = argument_battery (name, args, nout, longest)
  if (nargin < 4)
    longest = args;
  end
  id = @(m) sprintf ("hompoly:%s:%s", name, m);
  cs = {error_case(sprintf ("%s ()", name), 1, id ("nargin"))};
  for k = 1:numel (args) - 1
    cs{end + 1} = error_case (call_code (name, args(1:k)), 1, id ("nargin"));
  end
  cs{end + 1} = error_case (call_code (name, [longest {"1"}]), 1, id ("nargin"));
  cs{end + 1} = error_case (call_code (name, [longest longest]), 1, id ("nargin"));
  cs{end + 1} = error_case (call_code (name, args), nout + 1, id ("nargout"));
  cs{end + 1} = error_case (call_code (name, args), nout + 3, id ("nargout"));
end

% Whether a result of `bytes` cannot be held here by a face that holds
% `copies` of it (an oct-file's results once, a MEX file's twice in
% Octave); cases that refuse a result only for want of memory run on
% machines where that holds.
function yes = beyond_memory (bytes, copies)
  yes = false;
  [status, text] = system ("awk '/^MemTotal:/ {print $2}' /proc/meminfo");
  total = 1024 * str2double (text);
  if (status == 0 && isfinite (total))
    yes = copies * bytes > total;
  end
end

function [cs, sanity] = exporows_cases (copies)
  id = @(m) ["hompoly:exporows:" m];
  sanity = {"exporows (3, 2)", {[2 0 0; 1 1 0; 1 0 1; 0 2 0; 0 1 1; 0 0 2]}};
  args = {"3", "2"};
  cs = [argument_battery("exporows", args, 1, [args {"1"}]), count_battery("exporows", args, 1, 1), ...
        count_battery("exporows", args, 2, 1)];
  cs = [cs, {error_case("exporows (-1, 2)", 1, id ("badCount")), ...
             error_case("exporows (-2^31, 0)", 1, id ("badCount")), ...
             value_case("exporows (0.5, 2)", 1, {zeros(0, 0)}), ...
             value_case("exporows (-0.5, 2)", 1, {zeros(0, 0)}), ...
             value_case("exporows (0, 0)", 1, {zeros(1, 0)}), ...
             error_case("exporows (3, -1)", 1, id ("badDegree")), ...
             error_case("exporows (1, -2^31)", 1, id ("badDegree")), ...
             value_case("exporows (3, 0.5)", 1, {[0 0 0]}), ...
             value_case("exporows (3, -0.5)", 1, {[0 0 0]}), ...
             error_case("exporows (200, 200)", 1, id ("overflow")), ...
             error_case("exporows (2^31 - 1, 2^31 - 1)", 1, id ("overflow")), ...
             error_case("exporows (60, 12)", 1, id ("tooLarge")), ...
             error_case("exporows (2^31 - 1, 1)", 1, id ("tooLarge"))}];
  % 2^31 rows of two columns: 34 GB, refused where memory is short.
  if (beyond_memory (8 * 2 * 2^31, copies))
    cs{end + 1} = error_case ("exporows (2, 2^31 - 1)", 1, id ("tooLarge"));
  end
end

function [cs, sanity] = monorank_cases (copies)
  id = @(m) ["hompoly:monorank:" m];
  sanity = {"monorank ([0 3 1 2])", {65}};
  cs = argument_battery ("monorank", {"[0 3 1 2]"}, 1, {"[0 3 1 2]", "'rows'", "6"});
  for bad = {"NaN", "[0 NaN 1]", "Inf", "[1 -Inf]", "2^31", "[0 1e300]", "[-2^31-1 0]", ...
             "single ([0 NaN])", "int64 ([0 2^40])", "uint64 ([1 intmax(\"uint64\")])"}
    cs{end + 1} = error_case (sprintf ("monorank (%s)", bad{1}), 1, id ("badValue"));
  end
  for bad = {"[0 3 1 2] + 1i", "complex ([0 3 1 2], 0)", "sparse ([0 3 1 2])", "\"ab\"", "{0, 3}", ...
             "struct (\"a\", [0 3 1 2])", "@sin"}
    cs{end + 1} = error_case (sprintf ("monorank (%s)", bad{1}), 1, id ("badType"));
  end
  for shape = {"ones (2, 2)", "ones (2, 3)", "ones (3, 2)", "ones (2, 1, 2)", "int8 (ones (2, 2))"}
    cs{end + 1} = error_case (sprintf ("monorank (%s)", shape{1}), 1, id ("notVector"));
  end
  for cls = {"int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64", "single"}
    cs{end + 1} = same_case (sprintf ("monorank (%s ([0 3 1 2]))", cls{1}), 1, "monorank ([0 3 1 2])");
    cs{end + 1} = same_case (sprintf ("monorank (%s ([0; 1; 1]))", cls{1}), 1, "monorank ([0; 1; 1])");
  end
  cs = [cs, {same_case("monorank (logical ([0 1 1]))", 1, "monorank ([0 1 1])"), ...
             value_case("monorank ([0 1 1])", 1, {5}), ...
             value_case("monorank ([0 3 1 2])", 1, {65}), ...
             value_case("monorank (ones (1, 2, 2))", 1, {15}), ...  % (1 1 1 1) follows 10 vectors with e1 >= 2, 3 with e2 >= 2, (1 1 2 0)
             value_case("monorank (NaN (2, 0))", 1, {1}), ...
             value_case("monorank (-1)", 1, {1}), ...
             value_case("monorank (0.5)", 1, {1}), ...
             value_case("monorank (2^31 - 1)", 1, {1}), ...
             value_case("monorank (-2^31)", 1, {1}), ...
             value_case("monorank ([-1 2])", 1, {2}), ...
             value_case("monorank ([0.5 0 2.9])", 1, {6}), ...
             value_case("monorank ([0 -0.5 2])", 1, {6}), ...
             value_case("monorank ([])", 1, {1}), ...
             value_case("monorank (zeros (1, 0))", 1, {1}), ...
             value_case("monorank (zeros (0, 3))", 1, {1}), ...
             value_case("monorank (zeros (3, 0))", 1, {1}), ...
             value_case("monorank (int8 ([]))", 1, {1}), ...
             value_case("monorank ([0 2^31 - 1])", 1, {2^31}), ...
             value_case("monorank ([zeros(1, 999999) 1])", 1, {1e6}), ...
             value_case("monorank ([1 zeros(1, 999999)])", 1, {1}), ...
             error_case("monorank ([0 0 2^31 - 1])", 1, id ("overflow")), ...
             error_case("monorank ([1 2^31 - 1 2^31 - 1])", 1, id ("overflow")), ...
             error_case("monorank ((2^31 - 1) * ones (1, 1000))", 1, id ("overflow")), ...
             error_case("monorank ([zeros(1, 39) 100])", 1, id ("overflow"))}];
end

function [cs, sanity] = pairweave_cases (copies)
  id = @(m) ["hompoly:pairweave:" m];
  sanity = {"pairweave (2, 2)", {[1 2 2 3 3 3 4 4 5]', [1 4 2 7 3 5 8 6 9]', [1 0 2 0 1]'}};
  args = {"2", "2"};
  ones3 = {1, 1, 1};
  cs = [argument_battery("pairweave", args, 3, [args {"'sparse'", "[2 0]", "1"}]), count_battery("pairweave", args, 1, 3), ...
        count_battery("pairweave", args, 2, 3)];
  cs = [cs, {error_case("pairweave (-1, 2)", 3, id ("count")), ...
             error_case("pairweave (0.5, 2)", 3, id ("count")), ...
             error_case("pairweave (-2^31, 2)", 3, id ("count")), ...
             error_case("pairweave (0, 0)", 3, id ("badCount")), ...
             error_case("pairweave (-1, 0)", 3, id ("badCount")), ...
             error_case("pairweave (2, -1)", 3, id ("badDegree")), ...
             error_case("pairweave (2, -2^31)", 3, id ("badDegree")), ...
             value_case("pairweave (2, 0.5)", 3, ones3), ...
             value_case("pairweave (2, -0.5)", 3, ones3), ...
             value_case("pairweave (1, 2^31 - 1)", 3, ones3), ...
             value_case("pairweave (2^31 - 1, 0)", 3, ones3), ...
             value_case("pairweave (2, 1)", 3, {[1 2 2 3]', [1 3 2 4]', [1 0 1]'}), ...
             value_case("pairweave (2, 2)", 1, {[1 2 2 3 3 3 4 4 5]'}), ...
             value_case("pairweave (2, 2)", 2, {[1 2 2 3 3 3 4 4 5]', [1 4 2 7 3 5 8 6 9]'}), ...
             error_case("pairweave (60, 6)", 3, id ("overflow")), ...
             error_case("pairweave (46341, 1)", 3, id ("overflow")), ...
             error_case("pairweave (2, 46340)", 3, id ("overflow")), ...
             error_case("pairweave (2^31 - 1, 2^31 - 1)", 3, id ("overflow")), ...
             error_case("pairweave (2^31 - 1, 1)", 3, id ("overflow"))}];
  % 46340^2 cells: 34 GB of results, refused where memory is short.
  if (beyond_memory (8 * 2 * 46340^2, copies))
    cs{end + 1} = error_case ("pairweave (46340, 1)", 3, id ("tooLarge"));
  end
end

function [cs, sanity] = kronmask_cases (copies)
  id = @(m) ["hompoly:kronmask:" m];
  S2 = sparse ([1 2 2 3], 1:4, 1, 3, 4);
  S22 = sparse ([0 1 3 4 1 2 4 5 3 4 6 7 4 5 7 8] + 1, 1:16, 1, 9, 16);
  sanity = {"kronmask ([2 2])", {S22}};
  cs = argument_battery ("kronmask", {"[2 2]"}, 1);
  for bad = {"NaN", "[2 NaN]", "Inf", "[2 -Inf]", "2^31", "[1 1e300]", "[-2^31-1 2]", ...
             "single ([2 NaN])", "int64 ([2 2^40])", "uint64 ([2 intmax(\"uint64\")])"}
    cs{end + 1} = error_case (sprintf ("kronmask (%s)", bad{1}), 1, id ("badValue"));
  end
  for bad = {"[2 2] + 1i", "complex ([2 2], 0)", "sparse ([2 2])", "\"ab\"", "{2, 2}", ...
             "struct (\"a\", [2 2])", "@sin"}
    cs{end + 1} = error_case (sprintf ("kronmask (%s)", bad{1}), 1, id ("badType"));
  end
  for bad = {"[]", "zeros (1, 0)", "zeros (0, 3)", "zeros (3, 0)", "int8 ([])"}
    cs{end + 1} = error_case (sprintf ("kronmask (%s)", bad{1}), 1, id ("badType"));
  end
  for bad = {"0", "-1", "0.5", "[2 0.5]", "[2 -1]", "-2^31", "[2 2 0]", "false"}
    cs{end + 1} = error_case (sprintf ("kronmask (%s)", bad{1}), 1, id ("count"));
  end
  for cls = {"int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64", "single"}
    cs{end + 1} = same_case (sprintf ("kronmask (%s ([2 2]))", cls{1}), 1, "kronmask ([2 2])");
  end
  cs = [cs, {same_case("kronmask (true)", 1, "kronmask (1)"), ...
             same_case("kronmask (logical ([1 1]))", 1, "kronmask (1)"), ...
             value_case("kronmask (1)", 1, {sparse(1)}), ...
             value_case("kronmask (2)", 1, {S2}), ...
             value_case("kronmask (2.9)", 1, {S2}), ...
             value_case("kronmask ([2 2])", 1, {S22}), ...
             value_case("kronmask ([2; 2])", 1, {S22}), ...
             value_case("kronmask ([1 2 1])", 1, {S2}), ...
             value_case("kronmask (ones (1, 2, 2))", 1, {sparse(1)}), ...
             same_case("kronmask ([2 3; 4 5; 6 7])", 1, "kronmask ([2 4 6])"), ...
             error_case("kronmask ([1e4 1e4])", 1, id ("tooLarge")), ...
             error_case("kronmask (46341)", 1, id ("overflow")), ...
             error_case("kronmask (2^31 - 1)", 1, id ("overflow")), ...
             error_case("kronmask (repmat (40000, 1, 5))", 1, id ("overflow")), ...
             error_case("kronmask (2 * ones (1, 100000))", 1, id ("overflow"))}];
  % 4^16 and 40000^2 entries: over 100 and 38 GB, refused where memory is short.
  if (beyond_memory (24 * 4^16, copies))
    cs{end + 1} = error_case ("kronmask (2 * ones (1, 16))", 1, id ("tooLarge"));
  end
  if (beyond_memory (24 * 40000^2, copies))
    cs{end + 1} = error_case ("kronmask (40000)", 1, id ("tooLarge"));
  end
end

function [cs, sanity] = orbitmean_cases (copies)
  id = @(m) ["hompoly:orbitmean:" m];
  sanity = {"orbitmean (3, 2, 0:8)", {0, [1 1 0; 1 2 2; 1 3 4; 2 2 4; 2 3 6; 3 3 8]}};
  args = {"3", "2", "0:8"};
  cs = [argument_battery("orbitmean", args, 3, [args {"1e-10"}]), count_battery("orbitmean", args, 1, 2), ...
        count_battery("orbitmean", args, 2, 2)];
  % The tensor: any real full numeric or logical array of at least n^d
  % elements, read as doubles in storage order.
  for bad = {"(0:8) + 1i", "complex (0:8, 0)", "sparse (0:8)", "char (48:56)", "num2cell (0:8)", ...
             "struct (\"t\", 0:8)", "@sin"}
    cs{end + 1} = error_case (with_arg ("orbitmean", args, 3, bad{1}), 2, id ("badType"));
  end
  for cls = {"int8", "uint8", "int16", "uint16", "int32", "uint32", "int64", "uint64", "single"}
    cs{end + 1} = same_case (sprintf ("orbitmean (3, 2, %s (0:8))", cls{1}), 2, "orbitmean (3, 2, 0:8)");
  end
  cs = [cs, {same_case("orbitmean (3, 2, logical (mod (0:8, 2)))", 2, "orbitmean (3, 2, mod (0:8, 2))"), ...
             same_case("orbitmean (3, 2, reshape (0:8, 3, 3))", 2, "orbitmean (3, 2, 0:8)"), ...
             same_case("orbitmean (3, 2, reshape (0:8, 1, 3, 3))", 2, "orbitmean (3, 2, 0:8)"), ...
             same_case("orbitmean (3, 2, [0:8 100 200])", 2, "orbitmean (3, 2, 0:8)"), ...
             value_case("orbitmean (1, 3, 7)", 2, {1, [1 1 1 7]}), ...
             value_case("orbitmean (3, 1, [4 5 6])", 2, {1, [1 4; 2 5; 3 6]}), ...
             value_case("orbitmean (3, 0, 5)", 2, {1, NaN}), ...
             value_case("orbitmean (3, 0.5, 5)", 2, {1, NaN}), ...
             value_case("orbitmean (2, 2, [0 NaN NaN 0])", 2, {1, [1 1 0; 1 2 NaN; 2 2 0]}), ...
             value_case("orbitmean (2, 2, [0 1e-10 0 0])", 2, {1, [1 1 0; 1 2 5e-11; 2 2 0]}), ...
             value_case("orbitmean (2, 2, [0 Inf -Inf 0])", 2, {0, [1 1 0; 1 2 NaN; 2 2 0]}), ...
             value_case("orbitmean (3, 2, 0:8)", 1, {0}), ...
             error_case("orbitmean (3, 2, 0:7)", 2, id ("tensorTooShort")), ...
             error_case("orbitmean (3, 2, [])", 2, id ("tensorTooShort")), ...
             error_case("orbitmean (3, 2, zeros (3, 0))", 2, id ("tensorTooShort")), ...
             error_case("orbitmean (3, 2, 5)", 2, id ("tensorTooShort")), ...
             error_case("orbitmean (2, 30, 1:10)", 2, id ("tensorTooShort")), ...
             error_case("orbitmean (0, 2, 1)", 2, id ("count")), ...
             error_case("orbitmean (0.5, 2, 1)", 2, id ("count")), ...
             error_case("orbitmean (-1, 2, 1)", 2, id ("count")), ...
             error_case("orbitmean (0, 0, 1)", 2, id ("badCount")), ...
             error_case("orbitmean (-1, 0, 1)", 2, id ("badCount")), ...
             error_case("orbitmean (3, -1, 1)", 2, id ("badDegree")), ...
             error_case("orbitmean (3, -2^31, 1)", 2, id ("badDegree")), ...
             error_case("orbitmean (100, 10, 1)", 2, id ("tensorTooShort")), ...
             error_case("orbitmean (2^31 - 1, 2^31 - 1, 1)", 2, id ("tensorTooShort")), ...
             error_case("orbitmean (2, 2^31 - 1, 1)", 2, id ("tensorTooShort")), ...
             error_case("orbitmean (2, 0, [])", 2, id ("tensorTooShort")), ...
             message_case("orbitmean (3, 2, 1:8)", 2, id ("tensorTooShort"), ...
                          "T must hold at least n\\^d = 9 elements; it holds 8$"), ...
             message_case("orbitmean (2, 63, 1)", 2, id ("tensorTooShort"), ...
                          "T must hold n\\^d elements, more than 2\\^63 - 1; it holds 1$")}];
  % One row of 2e9 + 1 columns: 16 GB, refused where memory is short.
  if (beyond_memory (8 * 2e9, copies))
    cs{end + 1} = error_case ("orbitmean (1, 2e9, 1)", 2, id ("tooLarge"));
  end
end

% Runs one call with `nout` outputs; the outputs, or the error.
function [outs, err, seconds] = run_call (code, nout)
  f = str2func (["@() " code]);
  outs = cell (1, nout);
  err = [];
  t0 = tic ();
  try
    [outs{:}] = f ();
  catch e
    err = e;
  end
  seconds = toc (t0);
end

function yes = same_outputs (a, b)
  yes = numel (a) == numel (b);
  for k = 1:numel (a)
    if (! yes)
      return;
    end
    yes = strcmp (class (a{k}), class (b{k})) && issparse (a{k}) == issparse (b{k}) ...
          && isequal (size (a{k}), size (b{k})) && isequaln (a{k}, b{k});
  end
end

function text = describe (outs, err)
  if (! isempty (err))
    text = ["error " err.identifier];
    return;
  end
  parts = cellfun (@(o) sprintf ("%s%s %s", merge (issparse (o), "sparse ", ""), ...
                                 class (o), mat2str (size (o))), outs, "UniformOutput", false);
  text = strjoin (parts, ", ");
end


% Runs one case; whether it met its expectation, and what happened.
function [ok, got, seconds] = check_case (c, timing)
  [outs, err, seconds] = run_call (c.code, c.nout);
  got = describe (outs, err);
  switch (c.kind)
    case "error"
      ok = ! isempty (err) && strcmp (err.identifier, c.expect);
      if (ok && isfield (c, "pattern") && isempty (regexp (err.message, c.pattern, "once")))
        ok = false;
        got = sprintf ("%s, message \"%s\"", got, err.message);
      end
      if (ok && timing && seconds > refusal_limit ())
        ok = false;
        got = sprintf ("%s after %.3f s", got, seconds);
      end
    case "value"
      ok = isempty (err) && same_outputs (outs, c.expect);
    case "same"
      [ref, ref_err] = run_call (c.expect, c.nout);
      ok = isempty (err) && isempty (ref_err) && same_outputs (outs, ref);
      if (! isempty (ref_err))
        got = [got " (reference: " ref_err.identifier ")"];
      end
  end
end

function text = expectation (c)
  switch (c.kind)
    case "error"
      text = ["error " c.expect];
    case "value"
      text = ["= " describe(c.expect, [])];
    case "same"
      text = ["as " c.expect];
  end
end

% Arguments from the command line, or from `hostile_args` when a session
% that runs other tests first sources this script.
if (exist ("hostile_args", "var"))
  args = hostile_args;
else
  args = argv ();
end
timing = ! any (strcmp (args, "--no-timing"));
args(strcmp (args, "--no-timing")) = [];
addpath (args{1});
addpath (fileparts (mfilename ("fullpath")));  % built_module
modules = args(2:end);

failures = 0;
total = 0;
ran = 0;
for m = 1:numel (modules)
  name = modules{m};
  [built, file] = built_module (args{1}, name);
  if (! built)
    printf ("%s: not built yet; its hostile cases are skipped\n", name);
    continue;
  end
  ran += 1;
  [cases, sanity] = feval ([name "_cases"], module_copies (file));
  printf ("\n%-4s %-46s %-34s %-34s %9s  %s\n", "#", [name ": case"], "expected", "outcome", "ms", "");
  for k = 1:numel (cases)
    c = cases{k};
    label = c.code;
    if (c.nout != 1)
      label = sprintf ("[%d outputs] %s", c.nout, c.code);
    end
    printf ("%-4d %-46s %-34s ", k, label, expectation (c));
    fflush (stdout);
    [ok, got, seconds] = check_case (c, timing);
    [alive_outs, alive_err] = run_call (sanity{1}, numel (sanity{2}));
    alive = isempty (alive_err) && same_outputs (alive_outs, sanity{2});
    verdict = "ok";
    if (! ok)
      verdict = "FAIL";
    end
    if (! alive)
      verdict = "FAIL (module broken afterwards)";
    end
    printf ("%-34s %9.3f  %s\n", got, 1e3 * seconds, verdict);
    failures += ! (ok && alive);
    total += 1;
  end
end
printf ("\nhostile inputs: %d cases, %d failed; Octave alive after every case\n", total, failures);
if (failures > 0)
  exit (1);
elseif (ran == 0)
  exit (77);
end
