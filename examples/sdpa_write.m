function sdpa_write (file, c, blocks, comment)
% SDPA_WRITE  Write a multi-block semidefinite program in the SDPA sparse format.
%
%   sdpa_write(file, c, blocks) writes "minimise c' * z subject to
%   sum over k of z(k) * F_k - F_0 positive semidefinite", one diagonal block
%   per element of the cell array `blocks`: blocks{j} is an (m+1)-by-Nj^2
%   sparse matrix whose row k + 1 is block j of F_k, flattened column-major,
%   and whose row 1 is the matrix A0 with which the block's matrix is
%   A0 + sum over k of z(k) * F_k (so the file's F_0 is -A0).  The rows of an
%   incidence from pairweave(..., 'sparse') are of this form when the
%   first moment is 1 and z the others.  Only upper triangles are written;
%   each matrix must be symmetric.  sdpa_write(file, c, blocks, comment)
%   puts `comment` on the first line.
if nargin < 4
  comment = 'semidefinite program';
end
m = numel (c);
fid = fopen (file, 'w');
if fid < 0
  error ('sdpa_write:open', 'cannot write %s', file);
end
closer = onCleanup (@() fclose (fid));
sizes = cellfun (@(A) round (sqrt (size (A, 2))), blocks);
fprintf (fid, '"%s\n%d\n%d\n', comment, m, numel (blocks));
fprintf (fid, '%d ', sizes);
fprintf (fid, '\n');
fprintf (fid, '%.17g ', c);
fprintf (fid, '\n');
for j = 1:numel (blocks)
  if size (blocks{j}, 1) ~= m + 1
    error ('sdpa_write:size', 'block %d has %d rows, not m + 1 = %d', j, size (blocks{j}, 1), m + 1);
  end
  [k, cell, v] = find (blocks{j});
  [a, b] = ind2sub (sizes([j j]), cell);
  upper = a <= b;
  v(k == 1) = -v(k == 1);
  fprintf (fid, '%d %d %d %d %.17g\n', [k(upper) - 1, repmat(j, nnz (upper), 1), a(upper), b(upper), v(upper)]');
end
end
