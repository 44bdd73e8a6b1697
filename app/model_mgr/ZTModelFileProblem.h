#pragma once
// What keeps a model the catalogue lists from being used, as the model judge finds its file
// (ZTModelPackageJudge.h): none there (or one too small to be it), a file that is no model package
// at all (damaged), a package of this installation's key that is cut short or does not unpack
// whole (damaged inside), a package that does not open with this installation's key, or something
// that is no file (a folder, a link, a pipe) under its file's name.

enum class ZTModelFileProblem { kNone, kMissing, kDamaged, kUnopenable, kNotAFile, kDamagedInside };
