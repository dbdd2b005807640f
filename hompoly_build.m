function built = hompoly_build(outdir, face)
% HOMPOLY_BUILD  Compiles the hompoly modules in MATLAB or GNU Octave.
%
%   hompoly_build compiles every module of the repository into the folder
%   hompoly beside this file, copies each module's help file (<name>.m,
%   which the compiled module shadows), the toolbox's Contents.m and the
%   installation check hompoly_test.m next to them, and prints the addpath
%   line that makes them callable.  hompoly_build(outdir) builds into
%   outdir (`help hompoly` finds the Contents.m of a folder named hompoly).
%   built = hompoly_build(...) returns the names of the modules linked.
%
%   The modules are MEX files in MATLAB and oct-files (Octave's own
%   interface, whose results Octave keeps without a copy) in Octave;
%   hompoly_build(outdir, 'mex') builds MEX files in Octave too (outdir
%   may be empty for the default).
%
%   Only what is stale is compiled.  The shared sources (the core
%   core/src/*.cpp and the host layer, mex/host.cpp for MEX files and
%   octave/host.cpp for oct-files) are compiled once into object files in
%   outdir/objects, and each module of mex/modules.txt is its entry
%   (mex/<name>.cpp or octave/<name>.cpp) linked with them.  An object file is stale when it is missing or not newer than its
%   source and the project headers that source includes; a module when it
%   is missing or not newer than its sources, their headers and every
%   shared object file.
%
%   MATLAB: compiles with mex -R2018a (the interleaved complex API) and the
%   C++ compiler selected with mex -setup C++, which must be at least the
%   minimum README.md lists for it (GCC 8 on Linux, for example; the
%   table at the end of this file): -std=c++17 in CXXFLAGS for
%   GCC, Clang and MinGW, /std:c++17 in COMPFLAGS for Visual C++, and on
%   Linux the static C++ runtime (-Wl,-Bstatic -lstdc++ -Wl,-Bdynamic
%   ahead of LINKLIBS, -static-libgcc in LDFLAGS), so that a module needs
%   nothing of the C++ runtime that MATLAB loads.
%   Octave: compiles with mkoctfile (with --mex for MEX files), adding
%   -std=c++17 to CXXFLAGS; on Linux an oct-file exports its installer
%   alone (octave/exports.map).
%
%   Example
%     hompoly_build          % then run the addpath line it prints
%     exporows(3, 2)
%
%   See also EXPOROWS, MONORANK, PAIRWEAVE, KRONMASK, ORBITMEAN, HOMPOLY_TEST.

root = fileparts(mfilename('fullpath'));
if nargin < 1 || isempty(outdir)
  outdir = fullfile(root, 'hompoly');
end
make_folder(outdir);
outdir = absolute_folder(outdir);

in_octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
if nargin < 2 || isempty(face)
  face = 'mex';
  if in_octave
    face = 'oct';
  end
end
if ~(strcmp(face, 'mex') || (strcmp(face, 'oct') && in_octave))
  error('hompoly:build:face', 'hompoly_build: the modules are ''mex''%s', octave_choice(in_octave));
end
if in_octave
  flags = {};
else
  flags = matlab_flags(fullfile(outdir, 'objects'));
end
% The face's entries and host, in mex/ or octave/; the entries' bodies sit
% in mex/ for both.
face_folder = 'mex';
objects = fullfile(outdir, 'objects');
if strcmp(face, 'oct')
  face_folder = 'octave';
  objects = fullfile(objects, 'oct');
end
include_dirs = unique({fullfile(root, 'core', 'include'), fullfile(root, 'mex'), fullfile(root, face_folder)}, ...
                      'stable');

% The shared object files, one folder per source folder.
shared = {};
for folder = {{'core', 'src'}, {face_folder}}
  source_folder = fullfile(root, folder{1}{:});
  object_folder = fullfile(objects, folder{1}{end});
  make_folder(object_folder);
  if strcmp(folder{1}{end}, face_folder)
    sources = {fullfile(source_folder, 'host.cpp')};
  else
    sources = listing(source_folder, '*.cpp');
  end
  for k = 1:numel(sources)
    [~, base] = fileparts(sources{k});
    object = fullfile(object_folder, [base object_extension(in_octave)]);
    if is_stale(object, [sources(k), included_headers(sources(k), include_dirs)])
      fprintf('hompoly_build: compiling %s\n', relative_name(root, sources{k}));
      compile_object(in_octave, face, flags, sources{k}, object, include_dirs);
    end
    shared{end + 1} = object; %#ok<AGROW>
  end
end

names = module_names(root);
built = {};
for k = 1:numel(names)
  name = names{k};
  sources = {fullfile(root, face_folder, [name '.cpp'])};
  target = fullfile(outdir, [name '.' module_extension(face)]);
  if is_stale(target, [sources, included_headers(sources, include_dirs), shared])
    fprintf('hompoly_build: linking %s\n', name);
    clear(name);  % a loaded module is not replaced (and on Windows is locked)
    link_module(in_octave, face, flags, outdir, name, [sources, shared], include_dirs, root);
    built{end + 1} = name; %#ok<AGROW>
  else
    fprintf('hompoly_build: %s is up to date\n', name);
  end
  copy_if_changed(fullfile(root, 'mex', [name '.m']), fullfile(outdir, [name '.m']));
end
copy_if_changed(fullfile(root, 'Contents.m'), fullfile(outdir, 'Contents.m'));
copy_if_changed(fullfile(root, 'tests', 'hompoly_test.m'), fullfile(outdir, 'hompoly_test.m'));

fprintf('hompoly_build: modules in %s; to use them:\n  addpath(''%s'')\n', outdir, ...
        strrep(outdir, '''', ''''''));
if nargout == 0
  clear built
end
end

% The modules of mex/modules.txt: its lines that start with a letter.
function names = module_names(root)
lines = regexp(fileread(fullfile(root, 'mex', 'modules.txt')), '^[A-Za-z]\w*', 'match', 'lineanchors');
names = reshape(lines, 1, []);
end

% The mex arguments that set the standard and the runtime for the selected
% C++ compiler, after checking that it is recent enough: its version as
% MATLAB reports it (Windows only), then a probe compiled with these flags
% that fails on the compilers older than the minimum.
function flags = matlab_flags(probe_folder)
cc = mex.getCompilerConfigurations('C++', 'Selected');
if isempty(cc)
  error('hompoly:build:noCompiler', ['hompoly_build: no C++ compiler is selected for mex; ' ...
        'run mex -setup C++ (%s)'], minimum_text());
end
cc = cc(1);
family = compiler_family(cc);
if strcmp(family, 'msvc')
  flags = {'COMPFLAGS=$COMPFLAGS /std:c++17'};
else
  flags = {'CXXFLAGS=$CXXFLAGS -std=c++17'};
end
if isunix() && ~ismac()
  % MATLAB's options file ends the link with -lstdc++ after the objects,
  % which binds the shared runtime before -static-libstdc++ can take
  % effect; the static one named first in LINKLIBS is bound instead.
  flags{end + 1} = 'LDFLAGS=$LDFLAGS -static-libstdc++ -static-libgcc';
  flags{end + 1} = 'LINKLIBS=-Wl,-Bstatic -lstdc++ -Wl,-Bdynamic $LINKLIBS';
end
minimums = compiler_minimums();
row = find(strcmp(minimums(:, 1), family), 1);
version = sscanf(cc.Version, '%d.%d')';
% MATLAB reports Visual C++ 2017 as 15.0 whatever its update; the probe
% tells the updates apart.
if strcmp(family, 'msvc')
  compared = 1;
else
  compared = 2;
end
if numel(version) >= 1 && ~isempty(row) ...
   && version_less(version(1:min(end, compared)), minimums{row, 5}(1:compared))
  too_old(cc);
end
make_folder(probe_folder);
probe = fullfile(probe_folder, 'compiler_probe.cpp');
write_probe(probe);
try
  evalc('mex(''-c'', ''-R2018a'', flags{:}, ''-outdir'', probe_folder, probe)');
catch
  too_old(cc);
end
end

function family = compiler_family(cc)
text = lower([cc.Name ' ' cc.ShortName ' ' cc.Manufacturer]);
if ~isempty(strfind(text, 'microsoft')) || ~isempty(strfind(text, 'msvc'))
  family = 'msvc';
elseif ~isempty(strfind(text, 'mingw'))
  family = 'mingw';
elseif ~isempty(strfind(text, 'xcode')) || ~isempty(strfind(text, 'apple'))
  family = 'xcode';
elseif ~isempty(strfind(text, 'clang'))
  family = 'clang';
else
  family = 'gcc';
end
end

function less = version_less(version, minimum)
version = [version, zeros(1, 2)];
minimum = [minimum, zeros(1, 2)];
less = version(1) < minimum(1) || (version(1) == minimum(1) && version(2) < minimum(2));
end

function too_old(cc)
error('hompoly:build:compiler', ['hompoly_build: the selected C++ compiler, %s %s, cannot compile ' ...
      'the modules as C++17; hompoly needs %s (select one with mex -setup C++)'], cc.Name, ...
      cc.Version, minimum_text());
end

% The minimums as users read them: "GCC 8 or later on Linux, ...".
function text = minimum_text()
minimums = compiler_minimums();
parts = {};
platforms = {'Linux', 'macOS', 'Windows'};
for k = 1:numel(platforms)
  listed = minimums(strcmp(minimums(:, 2), platforms{k}), :);
  names = strcat(listed(:, 3), {' '}, listed(:, 4));
  parts{end + 1} = sprintf('%s or later on %s', strjoin(names', ' or '), platforms{k}); %#ok<AGROW>
end
text = [strjoin(parts(1:end - 1), ', ') ', and ' parts{end}];
end

% A source that compiles only with a compiler at least as recent as the
% minimum, in C++17 mode.
function write_probe(file)
minimums = compiler_minimums();
lines = {};
for k = 1:size(minimums, 1)
  if k == 1
    keyword = '#if';
  else
    keyword = '#elif';
  end
  lines = [lines; {sprintf('%s %s', keyword, minimums{k, 6}); sprintf('#if %s', minimums{k, 7}); ...
                   sprintf('#error "needs %s %s or later, in C++17 mode"', minimums{k, 3}, minimums{k, 4}); ...
                   '#endif'}]; %#ok<AGROW>
end
lines = [lines; {'#endif'
                 '#if !defined(_MSC_VER) && __cplusplus < 201703L'
                 '#error "needs C++17"'
                 '#endif'
                 'int hompoly_compiler_probe() { return 0; }'}];
fid = fopen(file, 'w');
if fid < 0
  error('hompoly:build:outdir', 'hompoly_build: cannot write %s', file);
end
fprintf(fid, '%s\n', lines{:});
fclose(fid);
end

% The oldest compiler of each family that builds the modules, one row each,
% in the order the probe tells them apart (Apple's Clang before Clang,
% MinGW before GCC): family, platform, name and minimum as README.md's
% table of toolchains states them (tests/lint/check_compiler_minimums.sh
% checks that the two agree), the minimum as [major minor] of the version
% MATLAB reports, the predefined macros that pick the family, and the test
% of them that holds for an older compiler.
function minimums = compiler_minimums()
minimums = {
  'msvc',  'Windows', 'Microsoft Visual C++', '2017 version 15.7', [15 7], 'defined(_MSC_VER) && !defined(__clang__)', '_MSC_VER < 1914 || _MSVC_LANG < 201703L'
  'xcode', 'macOS',   'Xcode',                '11',                [11 0], 'defined(__apple_build_version__)',          '__clang_major__ < 11'
  'clang', 'macOS',   'Clang',                '7',                 [7 0],  'defined(__clang__)',                        '__clang_major__ < 7'
  'mingw', 'Windows', 'MinGW-w64',            '8.1',               [8 1],  'defined(__MINGW32__)',                      '__GNUC__ < 8 || (__GNUC__ == 8 && __GNUC_MINOR__ < 1)'
  'gcc',   'Linux',   'GCC',                  '8',                 [8 0],  'defined(__GNUC__)',                         '__GNUC__ < 8'
};
end

function extension = object_extension(in_octave)
if ~in_octave && ispc()
  extension = '.obj';
else
  extension = '.o';
end
end

% What the face's modules end in.
function extension = module_extension(face)
if strcmp(face, 'oct')
  extension = 'oct';
else
  extension = mexext;
end
end

function text = octave_choice(in_octave)
text = '';
if in_octave
  text = ' or ''oct''';
end
end

% mkoctfile's options for the face: --mex for MEX files.
function options = face_options(face)
options = {};
if strcmp(face, 'mex')
  options = {'--mex'};
end
end

function compile_object(in_octave, face, flags, source, object, include_dirs)
includes = cellfun(@(d) ['-I' d], include_dirs, 'UniformOutput', false);
if in_octave
  options = face_options(face);
  with_octave_flags(@() mkoctfile(options{:}, '-c', includes{:}, source, '-o', object));
else
  mex('-c', '-R2018a', flags{:}, includes{:}, '-outdir', fileparts(object), source);
end
end

function link_module(in_octave, face, flags, outdir, name, files, include_dirs, root)
includes = cellfun(@(d) ['-I' d], include_dirs, 'UniformOutput', false);
if in_octave
  target = fullfile(outdir, [name '.' module_extension(face)]);
  options = face_options(face);
  if strcmp(face, 'oct') && isunix() && ~ismac()
    options = {['-Wl,--version-script=' fullfile(root, 'octave', 'exports.map')]};
  end
  with_octave_flags(@() mkoctfile(options{:}, includes{:}, '-o', target, files{:}));
else
  % libut holds utIsInterruptPending, the host layer's Ctrl-C query.
  mex('-R2018a', flags{:}, includes{:}, '-outdir', outdir, '-output', name, files{:}, '-lut');
end
end

% Runs compile with -std=c++17 added to mkoctfile's CXXFLAGS, in a scratch
% folder (mkoctfile leaves an object file per source in the current
% folder), both undone afterwards.
function with_octave_flags(compile)
scratch = tempname();
mkdir(scratch);
previous_folder = pwd();
previous_flags = getenv('CXXFLAGS');
restore = onCleanup(@() restore_octave(previous_folder, previous_flags, scratch)); %#ok<NASGU>
setenv('CXXFLAGS', [mkoctfile('-p', 'CXXFLAGS') ' -std=c++17']);
cd(scratch);
compile();
end

function restore_octave(folder, flags, scratch)
cd(folder);
setenv('CXXFLAGS', flags);
confirm_recursive_rmdir(false, 'local');
rmdir(scratch, 's');
end

function make_folder(folder)
if ~exist(folder, 'dir')
  [made, message] = mkdir(folder);
  if ~made
    error('hompoly:build:outdir', 'hompoly_build: cannot create %s: %s', folder, message);
  end
end
end

function name = relative_name(root, file)
name = strrep(file(numel(root) + 2:end), '\', '/');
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
