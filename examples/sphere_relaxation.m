function [bound, X, y] = sphere_relaxation(E, c, d, solver)
% SPHERE_RELAXATION  Lower bound on the minimum of a form on the unit sphere.
%
%   [bound, X, y] = sphere_relaxation(E, c, d) bounds from below the minimum
%   over the unit sphere x1^2 + ... + xn^2 = 1 of the form
%       p(x) = sum over t of c(t) * x1^E(t, 1) * ... * xn^E(t, n)
%   whose terms (the rows of E) all have degree 2d (monorank refuses a row
%   of another degree: hompoly:monorank:badDegree), by its moment
%   relaxation of degree d:
%       minimise    f' * y               f = accumarray(monorank(E, 'rows', 2*d), c, [M 1])
%       subject to  weights' * y = 1     the moment of (x1^2 + ... + xn^2)^d
%                   reshape(S' * y, N, N) positive semidefinite
%   over the M moments y of degree 2d, with S = pairweave(n, d, 'sparse')
%   and the weights of pairweave(n, d).  The problem is written in the
%   SDPA sparse format and solved by CSDP; bound is the optimal value, X the
%   N-by-N moment matrix at the optimum as the solver returns it, y the
%   moments (in the order of exporows(n, 2*d)).
%
%   sphere_relaxation(E, c, d, solver) runs the CSDP program `solver`
%   ('csdp' by default).
%
%   The normalisation is used to eliminate y(1), the moment of x1^(2d):
%   its weight is 1 and it fills cell (1, 1) alone, so with z = y(2:M),
%       y(1) = 1 - weights(2:M)' * z
%       moment matrix = E11 + sum over k of z(k) * (B(k+1) - weights(k+1) * E11)
%   where B(k) is the 0/1 matrix of the cells holding moment k and E11 the
%   matrix with a single 1 in cell (1, 1).  That is the SDPA problem
%   "minimise a' * z subject to sum of z(k) F(k) - F0 >= 0" with F0 = -E11.
%
%   Example (the minimum of x1^4 + ... + x4^4 on the sphere is 1/4):
%     bound = sphere_relaxation(4 * eye(4), ones(4, 1), 2)
if nargin < 4
  solver = 'csdp';
end
n = size(E, 2);
[~, ~, weights] = pairweave(n, d);
S = pairweave(n, d, 'sparse');
M = size(S, 1);
N = round(sqrt(size(S, 2)));
f = accumarray(monorank(E, 'rows', 2 * d), c(:), [M 1]);
if M == 1
  bound = f(1);
  X = 1;
  y = 1;
  return;
end

% The constraint matrices F(k) = B(k+1) - weights(k+1) * E11, upper
% triangles only (SDPA lists each symmetric pair once).
[moment, cell] = find(S);
[a, b] = ind2sub([N N], cell);
upper = moment >= 2 & a <= b;
entries = [moment(upper) - 1, a(upper), b(upper), ones(nnz(upper), 1)];
weighted = find(weights(2:M));
entries = [entries; weighted, ones(numel(weighted), 2), -weights(weighted + 1)];
objective = f(2:M) - f(1) * weights(2:M);

problem = [tempname() '.dat-s'];
solution = [tempname() '.sol'];
cleanup = onCleanup(@() remove_files({problem, solution}));
fid = fopen(problem, 'w');
fprintf(fid, '"moment relaxation of a form on the unit sphere\n');
fprintf(fid, '%d\n1\n%d\n', M - 1, N);
fprintf(fid, '%.17g ', objective);
fprintf(fid, '\n0 1 1 1 -1\n');
fprintf(fid, '%d 1 %d %d %.17g\n', entries');
fclose(fid);

[status, output] = system(sprintf('"%s" "%s" "%s"', solver, problem, solution));
if status ~= 0
  error('sphere_relaxation:solver', 'CSDP (%s) stopped with status %d:\n%s', solver, status, output);
end

% The solution file: the vector z on the first line, then the entries
% "1 block i j value" of the slack matrix, here the moment matrix, and
% "2 block i j value" of the solver's primal matrix.
fid = fopen(solution, 'r');
z = sscanf(fgetl(fid), '%f');
rest = fscanf(fid, '%f', [5 Inf]);
fclose(fid);
slack = rest(:, rest(1, :) == 1);
X = full(sparse(slack(3, :), slack(4, :), slack(5, :), N, N));
X = X + triu(X, 1)';
y = [1 - weights(2:M)' * z; z];
bound = f' * y;
end

function remove_files(names)
for k = 1:numel(names)
  if exist(names{k}, 'file')
    delete(names{k});
  end
end
end
