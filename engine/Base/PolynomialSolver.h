#pragma once
// Real roots of polynomials of degree 1 to 3, and the parameter t in 0..1 at which a
// one-dimensional Bézier curve of 2, 3 or 4 control values reaches a value. Roots come in
// the order each method produces them, unsorted, duplicates kept; a leading coefficient
// below 1e-6 in magnitude drops the degree.
// Threads: free functions without shared state.

#include <vector>

// a·t + b = 0
std::vector<double> SolveLinear(double a, double b);
// a·t² + b·t + c = 0: (√disc - b) / 2a first, then (-b - √disc) / 2a; a discriminant in
// -1e-6..0 gives the double root once.
std::vector<double> SolveQuadratic(double a, double b, double c);
// a·t³ + b·t² + c·t + d = 0 by Cardano, with the trigonometric form for three real roots.
std::vector<double> SolveCubic(double a, double b, double c, double d);
// The real cube root (0 gives -0.0).
double SignedCubeRoot(double x);

// The first root in 0..1 of B(t) = x; 0.0 or 1.0 without solving when x lies within the
// tolerance of the first or last control value; 100.0 when no parameter was found.
double SolveBezierT2(double p0, double p1, double x, double tolerance);
double SolveBezierT3(double p0, double p1, double p2, double x, double tolerance);
double SolveBezierT4(double p0, double p1, double p2, double p3, double x, double tolerance);
