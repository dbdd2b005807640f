function built = hompoly_build(outdir)
% HOMPOLY_BUILD  Compiles the hompoly modules in MATLAB or GNU Octave.
%
%   hompoly_build compiles every module of the repository into the folder
%   mex beside this file, copies each module's help file (<name>.m, which
%   the compiled module shadows) next to it, and prints the addpath line
%   that makes them callable.  hompoly_build(outdir) builds into outdir.
%   built = hompoly_build(...) returns the names of the modules compiled.
%
%   Only stale modules are compiled.  A module is its entry
%   modules/<name>/<name>.cpp, its own routines modules/<name>/*.cpp (not
%   the *_test.cpp files), the core core/src/*.cpp and the host layer
%   core/mex/host.cpp; it is stale when its MEX file is missing or not newer
%   than every one of these sources and of the project headers they include.
%
%   MATLAB: compiles with mex -R2018a (the interleaved complex API), adding
%   -std=c++17 to CXXFLAGS.  The core uses 128-bit integers (__int128), so
%   the compiler must be of the GCC or Clang family with C++17 support
%   (GCC 10 or later, Clang 10 or later): GCC on Linux, Xcode's Clang on
%   macOS, and on Windows MinGW-w64 (select it with mex -setup C++);
%   Microsoft Visual C++ cannot compile the modules.
%   Octave: compiles with mkoctfile --mex, adding -std=c++17 to CXXFLAGS.
%
%   Example
%     hompoly_build          % then run the addpath line it prints
%     exporows(3, 2)
%
%   See also EXPOROWS, MONORANK, PAIRWEAVE, KRONMASK, ORBITMEAN.

root = fileparts(mfilename('fullpath'));
if nargin < 1 || isempty(outdir)
  outdir = fullfile(root, 'mex');
end
if ~exist(outdir, 'dir')
  [made, message] = mkdir(outdir);
  if ~made
    error('hompoly:build:outdir', 'hompoly_build: cannot create %s: %s', outdir, message);
  end
end
outdir = absolute_folder(outdir);

in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
include_dirs = {fullfile(root, 'core', 'include'), fullfile(root, 'core', 'mex'), ...
                fullfile(root, 'modules')};
shared = [listing(fullfile(root, 'core', 'src'), '*.cpp'), {fullfile(root, 'core', 'mex', 'host.cpp')}];

names = module_names(root);
built = {};
for k = 1:numel(names)
  name = names{k};
  folder = fullfile(root, 'modules', name);
  entry = fullfile(folder, [name '.cpp']);
  candidates = listing(folder, '*.cpp');
  routines = candidates(~strcmp(candidates, entry) & ...
                        cellfun(@isempty, regexp(candidates, '_test\.cpp$', 'once')));
  sources = [{entry}, routines, shared];
  target = fullfile(outdir, [name '.' mexext]);
  if is_stale(target, [sources, included_headers(sources, include_dirs)])
    fprintf('hompoly_build: compiling %s\n', name);
    clear(name);  % a loaded module is not replaced (and on Windows is locked)
    if in_octave
      compile_octave(target, sources, include_dirs);
    else
      compile_matlab(outdir, name, sources, include_dirs);
    end
    built{end + 1} = name; %#ok<AGROW>
  else
    fprintf('hompoly_build: %s is up to date\n', name);
  end
  copy_if_changed(fullfile(folder, [name '.m']), fullfile(outdir, [name '.m']));
end

fprintf('hompoly_build: modules in %s; to use them:\n  addpath(''%s'')\n', outdir, ...
        strrep(outdir, '''', ''''''));
if nargout == 0
  clear built
end
end

% The modules of the repository: every folder modules/<name> holding both
% the entry <name>.cpp and the help file <name>.m.
function names = module_names(root)
names = {};
entries = dir(fullfile(root, 'modules'));
for k = 1:numel(entries)
  name = entries(k).name;
  folder = fullfile(root, 'modules', name);
  if entries(k).isdir && name(1) ~= '.' && exist(fullfile(folder, [name '.cpp']), 'file') ...
     && exist(fullfile(folder, [name '.m']), 'file')
    names{end + 1} = name; %#ok<AGROW>
  end
end
end

% Full paths of the files in folder matching pattern, sorted, as a row.
function files = listing(folder, pattern)
entries = dir(fullfile(folder, pattern));
entries = entries(~[entries.isdir]);
files = sort(cellfun(@(n) fullfile(folder, n), {entries.name}, 'UniformOutput', false));
files = reshape(files, 1, []);
end

% The project headers that sources include, directly or through other
% headers: a quoted #include resolved against the including file's folder,
% then the include folders; names found in neither (the host's mex.h) are
% not the project's and are left out.
function headers = included_headers(sources, include_dirs)
headers = {};
pending = sources;
while ~isempty(pending)
  file = pending{end};
  pending(end) = [];
  names = regexp(fileread(file), '^\s*#\s*include\s*"([^"]+)"', 'tokens', 'lineanchors');
  folders = [{fileparts(file)}, include_dirs];
  for k = 1:numel(names)
    for f = 1:numel(folders)
      candidate = fullfile(folders{f}, names{k}{1});
      if exist(candidate, 'file')
        if ~any(strcmp(headers, candidate))
          headers{end + 1} = candidate; %#ok<AGROW>
          pending{end + 1} = candidate; %#ok<AGROW>
        end
        break;
      end
    end
  end
end
end

% True when target is missing or a dependency is at least as recent (the
% file times have a resolution of one second: equal times count as stale).
function stale = is_stale(target, dependencies)
info = dir(target);
if isempty(info)
  stale = true;
  return;
end
stale = false;
for k = 1:numel(dependencies)
  dependency = dir(dependencies{k});
  if dependency.datenum >= info.datenum
    stale = true;
    return;
  end
end
end

function compile_matlab(outdir, name, sources, include_dirs)
includes = cellfun(@(d) ['-I' d], include_dirs, 'UniformOutput', false);
mex('-R2018a', 'CXXFLAGS=$CXXFLAGS -std=c++17', includes{:}, '-outdir', outdir, ...
    '-output', name, sources{:});
end

% mkoctfile leaves an object file per source in the current folder: it
% runs in a scratch folder, removed afterwards, with CXXFLAGS extended for
% this call only.
function compile_octave(target, sources, include_dirs)
scratch = tempname();
mkdir(scratch);
previous_folder = pwd();
previous_flags = getenv('CXXFLAGS');
restore = onCleanup(@() restore_octave(previous_folder, previous_flags, scratch));
setenv('CXXFLAGS', [mkoctfile('-p', 'CXXFLAGS') ' -std=c++17']);
cd(scratch);
includes = cellfun(@(d) ['-I' d], include_dirs, 'UniformOutput', false);
mkoctfile('--mex', includes{:}, '-o', target, sources{:});
end

function restore_octave(folder, flags, scratch)
cd(folder);
setenv('CXXFLAGS', flags);
confirm_recursive_rmdir(false, 'local');
rmdir(scratch, 's');
end

% Copies a help file unless the copy already holds the same text, so that
% an up-to-date folder is left untouched.
function copy_if_changed(source, destination)
if exist(destination, 'file') && strcmp(fileread(source), fileread(destination))
  return;
end
[copied, message] = copyfile(source, destination);
if ~copied
  error('hompoly:build:copy', 'hompoly_build: cannot copy %s: %s', source, message);
end
end

function folder = absolute_folder(folder)
previous = pwd();
cd(folder);
folder = pwd();
cd(previous);
end
