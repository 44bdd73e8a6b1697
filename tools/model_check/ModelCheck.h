#pragma once
// The check of a shipped model by what it computes: the graph is run as the engine runs it, on the
// engine's ONNX Runtime back-end with the tensors the engine's own functions make (bound as the
// engine binds them, each answer written into a buffer of the shape the engine reads), at two
// small sizes, and its output must have the size, the range and the behaviour its family promises.
// The generators' own --check can only read the file (the SDR-to-HDR generator's hands a model to
// zentiq_check_models); a graph that reads right and computes the wrong thing passes there, not here.
//
// Each check answers "" when the model passes, else what is wrong.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace model_check {

// "BrevantoInputImg0", "BrevantoInputImg1" [1,3,H,W] (8-bit frames) and "BrevantoInputTimestep"
// [1], bound by name as the export binds them, give "BrevantoOutput" [1,3,H,W] in 0..1; two
// identical frames come back as they are, and two flat frames blend by the time step.
std::string CheckInterpolation(const std::vector<uint8_t>& model);
// Exactly one input and one output, bound by position as the engine binds them (whatever their
// names): an 8-bit [1,3,H,W] picture gives [1,3,scale H,scale W], finite and near 0..1 (-0.25..1.25),
// more pixels of the same picture: scaled back down (each scale x scale block's mean), it is the
// picture given, an asymmetric one with detail, within 12 code values on average over its pixels
// and channels; a flat picture comes back flat, at its level.
std::string CheckSuperResolution(const std::vector<uint8_t>& model, int scale);
// Exactly one input and one output, read as the engine reads them (by position, whatever their
// names): a [1,3,H,W] picture gives a [1,3,H,W] picture. Over the whole domain the SDR-to-HDR
// filter's table asks a model (its grey ramp and its lattice, far beyond the R'G'B' cube, as
// HDR3DLut.h makes them, asked as the very pictures the filter asks), SDR white and every 10-bit
// grey code, one rule: every answer is finite and within 2 ten-bit PQ codes of the style's curve
// ("itm-neutral", "itm-bright", "itm-graded"), black included, and along the greys and the
// lattice's luma axis the answers fall nowhere the curve (before the PQ ceiling) does not by more
// than half a code, one step of half precision at the top of PQ's range; and each colour of the
// table's pictures has the answer it has beside other neighbours: the table holds one answer a
// colour.
std::string CheckInverseToneMapping(const std::vector<uint8_t>& model, const std::string& style);

// The check of a TempModels file, chosen by its name as the packer's families are ("flownet",
// "VIDEO-<style>_x<scale>", "itm-<style>"). A name no check knows fails.
std::string CheckModelFile(const std::filesystem::path& file);

}  // namespace model_check
