#pragma once
// What keeps a model the catalogue lists from being used, as the store finds its file: none there
// (or one too small to be it), one of its size that is no model package at all (damaged), a
// package that does not open (damaged inside, or set up for another installation's key), or
// something that is no file (a folder, a link, a pipe) under its file's name.

enum class ZTModelFileProblem { kNone, kMissing, kDamaged, kUnopenable, kNotAFile };
