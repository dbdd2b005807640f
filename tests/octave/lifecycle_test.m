% The worker threads across the module's life and across fork:
% - clear: after a call on 4 threads, `clear <module>` ends the module's
%   threads (its exit handler, or as an oct-file its static destructor, joins
%   them) and unloads it within 2 s, and
%   the module loads again and gives the same results;
% - fork: a child of fork made after threaded calls calls every threaded
%   form on 4 threads, gets the parent's results and exits (Octave's own
%   exit, which unloads the modules); a child that calls nothing exits too.
% Every child is killed after 30 s, so a hang fails the test instead of
% stopping it.
%   octave-cli lifecycle_test.m <module dir>
1;

function n = process_threads ()
  n = numel (dir ("/proc/self/task")) - 2;
end

function loaded = is_mapped (name)
  maps = fileread ("/proc/self/maps");
  loaded = ! isempty (strfind (maps, [filesep() name ".oct"])) || ! isempty (strfind (maps, [filesep() name ".mex"]));
end

% Each threaded form of `name` on inputs large enough to be shared among threads.
function results = threaded_calls (name)
  switch (name)
    case "exporows"
      results = {exporows(3, 400), exporows(3, 400, 80601:-1:1)};
    case "monorank"
      % The rows of exporows (3, 400), made here so that no other module
      % runs: each module of a face may have threads of its own.
      [a, b] = ndgrid (400:-1:0);
      rows = [a(:), b(:), 400 - a(:) - b(:)];
      results = {monorank(rows(rows(:, 3) >= 0, :), "rows")};
    case "pairweave"
      [r, p, w] = pairweave (2, 300);
      results = {r, p, w, pairweave(2, 300, "sparse")};
    case "kronmask"
      results = {kronmask([30 30])};
    case "orbitmean"
      [i1, i2, i3, i4, i5, i6, i7] = ndgrid (1:6);
      T = i1.^2 + i2.^2 + i3.^2 + i4.^2 + i5.^2 + i6.^2 + i7.^2 + 1000 * i1 .* i2 .* i3 .* i4 .* i5 .* i6 .* i7;
      [flag, means] = orbitmean (6, 7, T);
      results = {flag, means};
  end
end

function status = forked_status (names, expected, calls)
  pid = fork ();
  if (pid == 0)
    code = 0;
    if (calls)
      for k = 1:numel (names)
        code = max (code, ! isequal (threaded_calls (names{k}), expected{k}));
      end
    end
    exit (code);
  end
  deadline = time () + 30;
  status = -1;
  while (time () < deadline)
    [done, wait_status] = waitpid (pid, WNOHANG);
    if (done == pid)
      status = ifelse_status (wait_status);
      return;
    end
    pause (0.01);
  end
  kill (pid, 9);
  waitpid (pid);
end

function code = ifelse_status (wait_status)
  if (WIFEXITED (wait_status))
    code = WEXITSTATUS (wait_status);
  else
    code = 128 + WTERMSIG (wait_status);
  end
end

args = argv ();
addpath (args{1});
names = {"exporows", "monorank", "pairweave", "kronmask", "orbitmean"};
setenv ("HOMPOLY_NUM_THREADS", "4");
failed = false;
expected = cell (size (names));
for k = 1:numel (names)
  name = names{k};
  clear (names{:});  % the threads of the modules before ended
  own = process_threads ();
  expected{k} = threaded_calls (name);
  parked = process_threads () - own;
  tic;
  clear (name);
  seconds = toc;
  left = process_threads () - own;
  again = isequal (threaded_calls (name), expected{k});
  ok = left == 0 && seconds < 2 && again;
  printf ("%-9s %d threads parked after 4-thread calls, %d after clear (%.1f ms), %s, reloaded: %s\n", name, ...
          parked, left, 1e3 * seconds, merge (is_mapped (name), "loaded", "unloaded"), ...
          merge (again, "same results", "DIFFERENT results"));
  failed = failed || ! ok;
end
for calls = [false true]
  status = forked_status (names, expected, calls);
  printf ("fork after threaded calls, the child %s: exit status %d\n", ...
          merge (calls, "calling every threaded form", "calling nothing"), status);
  failed = failed || status != 0;
end
exit (failed);
