function bench_modules (filter, oct_dir, mex_dir)
% Times every module of both Octave faces against both floors: bench_floor,
% a bench-only module built as an oct-file and as a MEX file, that creates
% outputs of the same shapes (and reads the same large input) and fills
% them once.  Each case runs module and floor alternately, several times,
% with the oct-files' folder on the path, then with the MEX files'; it
% reports the medians and the oct-files' ratios to the oct-file floor, to
% the MEX floor and to the MEX files.  The ratio to the oct-file floor is
% the median of each repetition's ratio to the floor run beside it, so
% that a memory whose speed drifts from second to second moves call and
% floor alike; short cases repeat more often, for about half a second.
% The cases come from the files bench/bench_<module>.m, each returning a
% struct array with the fields label, run (the module call) and floor (the
% matching floor call).
%   bench_modules (filter, oct_dir, mex_dir)
% oct_dir: the folder of the oct-files (default: the one on the path);
% mex_dir: the MEX files' (default: mex/hompoly beside it, the build's).
  if (nargin < 1)
    filter = "";
  end
  if (nargin < 2)
    oct_dir = fileparts (which ("exporows"));
  end
  if (nargin < 3)
    mex_dir = fullfile (fileparts (oct_dir), "mex", "hompoly");
  end
  faces = {oct_dir, mex_dir};
  if (! exist (fullfile (mex_dir, "bench_floor.mex"), "file"))
    printf ("no MEX files in %s: the oct-files alone\n", mex_dir);
    faces = faces(1);
  end
  here = fileparts (mfilename ("fullpath"));
  files = dir (fullfile (here, "bench_*.m"));
  printf ("%-28s %8s %9s %9s %9s %9s %7s %7s %7s\n", "case", "MB out", "oct ms", "oct fl", ...
          "MEX ms", "MEX fl", "/octfl", "/MEXfl", "/MEX");
  for f = 1:numel (files)
    [~, name] = fileparts (files(f).name);
    if (strcmp (name, "bench_modules") || (! isempty (filter) && isempty (strfind (name, filter))))
      continue;
    end
    cases = feval (name);
    for c = 1:numel (cases)
      t = NaN (2, 2);
      paired = NaN (2, 1);
      for k = 1:numel (faces)
        use_face (faces, k);
        [t(k, 1), t(k, 2), bytes, paired(k)] = time_case (cases(c));
      end
      printf ("%-28s %8.1f %9.2f %9.2f %9.2f %9.2f %7.2f %7.2f %7.2f\n", cases(c).label, bytes / 1e6, ...
              1e3 * t(1, 1), 1e3 * t(1, 2), 1e3 * t(2, 1), 1e3 * t(2, 2), paired(1), ...
              t(1, 1) / t(2, 2), t(1, 1) / t(2, 1));
    end
  end
  use_face (faces, 1);
end

% Puts face k's folder alone of `faces` on the path, its modules loaded
% afresh by the next call.
function use_face (faces, k)
  for j = 1:numel (faces)
    if (j != k && any (strcmp (strsplit (path (), pathsep ()), faces{j})))
      rmpath (faces{j});
    end
  end
  addpath (faces{k});
  clear ("exporows", "monorank", "pairweave", "kronmask", "orbitmean", "bench_floor");
end

% The medians of module and floor, run alternately at least 7 times and
% until about half a second has passed (at most 41 times), and the median
% of the ratios of each pair.
function [t_module, t_floor, bytes, ratio] = time_case (c)
  tm = [];
  tf = [];
  c.run ();  % warm up both
  c.floor ();
  while (numel (tm) < 7 || (sum (tm) + sum (tf) < 0.5 && numel (tm) < 41))
    t0 = tic ();  out = c.run ();  tm(end+1) = toc (t0);
    bytes = output_bytes (out);
    clear out;
    t0 = tic ();  out = c.floor ();  tf(end+1) = toc (t0);
    clear out;
  end
  t_module = median (tm);
  t_floor = median (tf);
  ratio = median (tm ./ tf);
end

function b = output_bytes (out)
  b = 0;
  for k = 1:numel (out)
    x = out{k};
    s = whos ("x");
    b += s.bytes;
  end
end
