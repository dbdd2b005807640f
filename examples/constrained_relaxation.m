function [bound, y, X] = constrained_relaxation (E, c, d, constraints, solver)
% CONSTRAINED_RELAXATION  Lower bound on the minimum of a polynomial on a
% set cut out by polynomial inequalities of degree at most 2.
%
%   [bound, y, X] = constrained_relaxation(E, c, d, constraints) bounds from
%   below the minimum over x in R^n of
%       p(x) = sum over t of c(t) * x1^E(t, 1) * ... * xn^E(t, n)
%   (degree at most 2d, not necessarily homogeneous) subject to h_j(x) >= 0
%   for each row {H, h} of the cell array `constraints`, h_j(x) = sum over k
%   of h(k) * x^H(k, :), of degree at most 2.  It solves the moment
%   relaxation of order d:
%       minimise    f' * y
%       subject to  the moment matrix of y                   >= 0
%                   the localizing matrix of each h_j on y   >= 0
%                   y(1) = 1
%   over the moments y of degree up to 2d, and returns the bound, y, and
%   the matrices at the optimum (X{1} the moment matrix, X{j+1} the
%   localizing matrix of h_j).
%
%   A variable x0, put first and set to 1, makes every polynomial
%   homogeneous: p's rows become [2d - sum(E, 2), E] and h_j's
%   [2 - sum(H, 2), H], in n + 1 variables.  With x0 first the moments
%   are indexed by exporows(n + 1, 2 * d), the graded order of all
%   monomials of degree at most 2d with the constant first, so y(1) is the
%   moment of 1.  The moment matrix is reshape(S0' * y, N0, N0) with
%   S0 = pairweave(n + 1, d, 'sparse') and the localizing matrix of h_j is
%   reshape(Sj' * y, Nj, Nj) with Sj = pairweave(n + 1, d - 1, 'sparse',
%   Hj, hj), Hj and hj homogenised.
%
%   The normalised moment is eliminated: with z = y(2:M) each matrix is
%   F0 + sum over k of z(k) * Fk, row 1 of its incidence giving F0 and
%   row k + 1 giving Fk, which is the SDPA problem "minimise f(2:M)' * z
%   subject to sum of z(k) Fk - (-F0) >= 0", one block per matrix.
%   sdpa_write writes it, the CSDP program `solver` ('csdp' by default)
%   solves it, and sdpa_read_solution reads back z and the matrices.
%
%   Example (the unit disc cut by x1 + x2 <= 1/2):
%     ball = {[0 0; 2 0; 0 2], [1; -1; -1]};
%     cut = {[0 0; 1 0; 0 1], [0.5; -1; -1]};
%     bound = constrained_relaxation ([4 0; 0 4; 2 1; 1 1; 1 0], ...
%                                     [1; 1; -3; 1; -1], 2, [ball; cut])
if nargin < 5
  solver = 'csdp';
end
n = size (E, 2);
M = nchoosek (n + 2 * d, 2 * d);
f = accumarray (monorank ([2 * d - sum(E, 2), E], 'rows', 2 * d), c(:), [M 1]);
blocks = {pairweave(n + 1, d, 'sparse')};
for j = 1:size (constraints, 1)
  [H, h] = constraints{j, :};
  blocks{end + 1} = pairweave (n + 1, d - 1, 'sparse', [2 - sum(H, 2), H], h);
end
sizes = cellfun (@(S) round (sqrt (size (S, 2))), blocks);

problem = [tempname() '.dat-s'];
solution = [tempname() '.sol'];
cleanup = onCleanup (@() remove_files ({problem, solution}));
sdpa_write (problem, f(2:M), blocks, 'moment relaxation on a semialgebraic set');
[status, output] = system (sprintf ('"%s" "%s" "%s"', solver, problem, solution));
if status ~= 0
  error ('constrained_relaxation:solver', 'CSDP (%s) stopped with status %d:\n%s', solver, status, output);
end
[z, X] = sdpa_read_solution (solution, sizes);
y = [1; z];
bound = f' * y;
end

function remove_files (names)
for k = 1:numel (names)
  if exist (names{k}, 'file')
    delete (names{k});
  end
end
end
