function [z, X] = sdpa_read_solution (file, sizes)
% SDPA_READ_SOLUTION  Read the solution file CSDP writes for an SDPA problem.
%
%   [z, X] = sdpa_read_solution(file, sizes) returns the vector z (the
%   file's first line) and, for blocks of the given sizes, the blocks of the
%   slack matrix sum over k of z(k) * F_k - F_0 as a cell array of full
%   symmetric matrices (the file lists upper triangles, as "1 block i j
%   value"; the lines "2 block i j value" of the dual matrix are skipped).
fid = fopen (file, 'r');
if fid < 0
  error ('sdpa_read_solution:open', 'cannot read %s', file);
end
closer = onCleanup (@() fclose (fid));
z = sscanf (fgetl (fid), '%f');
rest = fscanf (fid, '%f', [5 Inf]);
X = cell (1, numel (sizes));
for j = 1:numel (sizes)
  e = rest(:, rest(1, :) == 1 & rest(2, :) == j);
  A = full (sparse (e(3, :), e(4, :), e(5, :), sizes(j), sizes(j)));
  X{j} = A + triu (A, 1)';
end
end
