% hompoly: homogeneous polynomials, moment matrices and symmetric tensors.
% Version 0.1.0 26-Dec-2026
%
% Monomial bases (degree-lexicographic order)
%   exporows   - All exponent vectors of n variables and total degree d.
%   monorank   - Rank of an exponent vector in degree-lexicographic order.
%
% Moment matrices
%   pairweave  - Moment pairing of the degree-d monomial basis in n variables.
%   kronmask   - Moment incidence of a Kronecker product of degree-1 moment matrices.
%
% Symmetric tensors
%   orbitmean  - Symmetry test and orbit means of a tensor of order d over n variables.
%
% Checking an installation
%   hompoly_test   - Runs the documented examples and checks of every function.
%
% help <function> gives the usage, the outputs, the error identifiers and
% examples of each.  From the sources, hompoly_build compiles the modules.
