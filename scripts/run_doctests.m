function ok = run_doctests (varargin)
% RUN_DOCTESTS  Runs the examples in the help of functions and checks their output.
%
%   ok = run_doctests('exporows', 'monorank', ...) reads the help text of each
%   named function (as `help` finds it on the path), runs the examples of its
%   Examples section and compares what each prints with what the help says it
%   prints.  Prints one line per function, and the details of every example
%   that differs; ok is true when every example of every function matches.
%
%   The format of an Examples section, which ends at "See also" or at the end
%   of the help:
%       >> E = exporows(4, 6);  E(65, :)
%       ans =
%
%          0   3   1   2
%
%   A line starting with ">>" is one command line, run in a workspace that the
%   examples of one function share.  The lines up to the next ">>" line are the
%   output it prints; they match when equal after collapsing every run of white
%   space (blank lines included) to one space.  A command that raises an error
%   prints "error: " and the message.  A function without examples fails.
%
%   From the shell:
%     octave-cli --no-gui --norc --no-history --quiet \
%       --eval "addpath('<modules>', 'scripts'); exit (! run_doctests ('exporows'))"
ok = true;
for k = 1:numel (varargin)
  ok = check_function (varargin{k}) && ok;
end
end

function ok = check_function (name)
ok = false;
[text, format] = get_help_text (name);
if (! strcmp (format, "plain text") || isempty (strtrim (text)))
  printf ("%s: no help text found (%s)\n", name, format);
  return;
end
[commands, expected] = examples_of (text);
if (isempty (commands))
  printf ("%s: no examples in the help (lines starting with >> in an Examples section)\n", name);
  return;
end
actual = run_examples (commands);
passed = 0;
for k = 1:numel (commands)
  if (strcmp (normalised (actual{k}), normalised (expected{k})))
    passed += 1;
  else
    printf ("%s: example %d differs\n  >> %s\n  expected:\n%s\n  printed:\n%s\n", name, k,
            commands{k}, indented (expected{k}), indented (actual{k}));
  end
end
printf ("%s: %d of %d examples passed\n", name, passed, numel (commands));
ok = (passed == numel (commands));
end

% The command lines of the Examples section of a help text and, for each,
% the text the help shows after it.
function [commands, expected] = examples_of (text)
commands = {};
expected = {};
lines = strsplit (text, "\n");
first = find (! cellfun (@isempty, regexp (lines, '^\s*Examples?:?\s*$', "once")), 1);
if (isempty (first))
  return;
end
for k = first+1:numel (lines)
  line = lines{k};
  if (! isempty (regexp (line, '^\s*See also', "once")))
    break;
  end
  command = regexp (line, '^\s*>>\s?(.*)$', "tokens", "once");
  if (! isempty (command))
    commands{end+1} = command{1};
    expected{end+1} = "";
  elseif (! isempty (commands))
    expected{end} = [expected{end} line "\n"];
  end
end
end

% What each command prints, the commands run one after another in this
% function's workspace (hence the unusual names of its own variables).
function doctest_printed__ = run_examples (doctest_commands__)
doctest_printed__ = cell (size (doctest_commands__));
for doctest_k__ = 1:numel (doctest_commands__)
  try
    doctest_printed__{doctest_k__} = evalc (doctest_commands__{doctest_k__});
  catch doctest_error__
    doctest_printed__{doctest_k__} = ["error: " doctest_error__.message];
  end
end
end

function s = normalised (s)
s = regexprep (strtrim (s), '\s+', ' ');
end

function s = indented (s)
s = regexprep (strtrim (s), '(^|\n)', '$1    ');
end

%!function write_help (dir, name, body)
%!  fid = fopen (fullfile (dir, [name ".m"]), "w");
%!  fprintf (fid, "function r = %s ()\n%% %s  A fixture.\n%%\n%s%%\n%%   See also DISP.\nr = 1;\nend\n",
%!           name, upper (name), body);
%!  fclose (fid);
%!endfunction

%!test
%! % Output compared with white space collapsed, a workspace shared between
%! % the examples of one function, errors printed as such; a wrong expected
%! % output, a missing example section and extra output all fail.
%! dir = tempname ();
%! mkdir (dir);
%! unwind_protect
%!   write_help (dir, "doctest_good", ["%   Examples\n%     >> x = [1 2; 3 4];\n%     >> x'\n"...
%!                "%     ans =\n%\n%        1   3\n%        2   4\n%\n%     >> y = 7\n%     y = 7\n"...
%!                "%     >> error ('a:b', 'went %s', 'wrong')\n%     error: went wrong\n"]);
%!   write_help (dir, "doctest_wrong", "%   Examples\n%     >> 1 + 1\n%     ans = 3\n");
%!   write_help (dir, "doctest_chatty", "%   Examples\n%     >> 1 + 1\n");
%!   write_help (dir, "doctest_none", "%   Examples\n%     1 + 1\n");
%!   addpath (dir);
%!   unwind_protect
%!     evalc ("ok = run_doctests ('doctest_good');");
%!     assert (ok);
%!     for name = {"doctest_wrong", "doctest_chatty", "doctest_none"}
%!       evalc ("ok = run_doctests (name{1});");
%!       assert (! ok, name{1});
%!     end
%!     printed = evalc ("ok = run_doctests ('doctest_good', 'doctest_wrong');");
%!     assert (! ok);
%!     assert (! isempty (strfind (printed, "doctest_good: 4 of 4 examples passed")));
%!     assert (! isempty (strfind (printed, "doctest_wrong: example 1 differs")));
%!   unwind_protect_cleanup
%!     rmpath (dir);
%!   end_unwind_protect
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (dir, "s");
%! end_unwind_protect
