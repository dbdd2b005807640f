function bench_modules (filter)
% Times every module against the floor: a bench-only module that creates
% outputs of the same shapes (and reads the same large input) and fills
% them.  Each case runs module and floor alternately, several times, and
% reports the medians and their ratio.  The cases come from the files
% bench/bench_<module>.m, each returning a struct array with the fields
% label, run (the module call) and floor (the matching floor call).
  if (nargin < 1)
    filter = "";
  end
  here = fileparts (mfilename ("fullpath"));
  files = dir (fullfile (here, "bench_*.m"));
  printf ("%-28s %10s %11s %11s %7s\n", "case", "MB out", "module ms", "floor ms", "ratio");
  for f = 1:numel (files)
    [~, name] = fileparts (files(f).name);
    if (strcmp (name, "bench_modules") || (! isempty (filter) && isempty (strfind (name, filter))))
      continue;
    end
    cases = feval (name);
    for c = 1:numel (cases)
      [t_module, t_floor, bytes] = time_case (cases(c));
      printf ("%-28s %10.1f %11.2f %11.2f %7.2f\n", cases(c).label, bytes / 1e6, ...
              1e3 * t_module, 1e3 * t_floor, t_module / t_floor);
    end
  end
end

function [t_module, t_floor, bytes] = time_case (c)
  reps = 7;
  tm = zeros (reps, 1);
  tf = zeros (reps, 1);
  c.run ();  % warm up both
  c.floor ();
  for r = 1:reps
    t0 = tic ();  out = c.run ();  tm(r) = toc (t0);
    bytes = output_bytes (out);
    clear out;
    t0 = tic ();  out = c.floor ();  tf(r) = toc (t0);
    clear out;
  end
  t_module = median (tm);
  t_floor = median (tf);
end

function b = output_bytes (out)
  b = 0;
  for k = 1:numel (out)
    x = out{k};
    s = whos ("x");
    b += s.bytes;
  end
end
