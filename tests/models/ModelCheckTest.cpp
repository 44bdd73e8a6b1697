// The check the packer runs on each model before it packs it (tools/model_check): the shipped
// models pass; graphs with the right tensors that compute the wrong thing (an output of another
// size, a frame that ignores the other and the time step, a falling curve, an answer that changes
// with the pixels around it, a picture not the one given) or that the engine cannot run (an
// output declared of a fixed size, a second output) are refused, and simple graphs that keep the
// promise pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ModelCheck.h"
#include "common/ImageAIEffects/InverseTM/HDR3DLut.h"
#include "support/OnnxTestModels.h"
#include "support/TempFolder.h"

TEST(ModelCheck, TheShippedModelsPass) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(ZENTIQ_TEMP_MODELS_DIR))
    if (entry.path().extension() == ".onnx") files.push_back(entry.path());
  ASSERT_GE(files.size(), 8u) << "resources/TempModels is incomplete: run scripts/install-models.sh";
  for (const auto& file : files) EXPECT_EQ(model_check::CheckModelFile(file), "") << file;
}

TEST(ModelCheck, RefusesGraphsThatBreakTheirFamilysPromise) {
  using Check = std::function<std::string(const std::vector<uint8_t>&)>;
  const Check interpolation = model_check::CheckInterpolation;
  const Check toneMapping = [](const std::vector<uint8_t>& model) {
    return model_check::CheckInverseToneMapping(model, "itm-neutral");
  };
  auto upscale = [](int scale) -> Check {
    return [scale](const std::vector<uint8_t>& model) { return model_check::CheckSuperResolution(model, scale); };
  };
  struct Case {
    const char* model;
    Check check;
    const char* refusal;  // "" for a graph that passes
  };
  // Each graph is run as the engine runs it: its tensors bound as the engine binds them (by name
  // for interpolation, by position for the others) and its answer written into a buffer of the
  // picture's shape, so a graph whose output is declared a fixed size fails as the export would.
  const Case cases[] = {
      {"interpolate_half.onnx", interpolation,
       "the engine hands the model a [1,3,64,96] picture and a [1,3,64,96] buffer for its answer, and the run fails"},
      {"interpolate_fixed.onnx", interpolation,
       "a [1,3,104,72] buffer for its answer, and the run fails: the model declares its output [1,3,64,96] (declare"},
      {"interpolate_first.onnx", interpolation, "two flat frames at t 0.25 are off their blend"},
      {"interpolate_average.onnx", interpolation, ""},
      {"resize_x4.onnx", upscale(2), "a [1,3,24,40] buffer for its answer, and the run fails"},
      {"resize_x4.onnx", upscale(4), ""},
      {"resize_x2.onnx", toneMapping, "a [1,3,5,7] buffer for its answer, and the run fails"},
      {"invert.onnx", toneMapping, "SDR white gives 0 cd/m2 in channel 0, itm-neutral wants 203"},
      {"curve_0_8.onnx", toneMapping, "SDR white gives 10000 cd/m2 in channel 0, itm-neutral wants 203"},
      {"not_a_model.onnx", interpolation, "does not load"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    const std::string result = c.check(OnnxTestModelBytes(c.model));
    if (*c.refusal == '\0') {
      EXPECT_EQ(result, "");
    } else {
      EXPECT_NE(result.find(c.refusal), std::string::npos) << result;
    }
  }
  // The file check picks the family by the name, as the packer's families do.
  EXPECT_NE(model_check::CheckModelFile(OnnxTestModel("interpolate_half.onnx")).find("no check knows"),
            std::string::npos);
}

// Super-resolution's promise: more pixels of the same picture. Scaled back down, the answer is
// the picture given (an asymmetric one with detail), within 12 code values on average. The engine
// gives the model one picture and reads back its first output, whatever the names: a renamed
// graph passes, a graph with a wrong first output is refused, as is one whose output is declared
// a fixed size (the engine's buffer has the picture's); a grey, a negative, a mirrored and a
// brighter picture are refused, 12.1 codes brighter just past the edge, 11.9 just inside it.
TEST(ModelCheck, SuperResolutionGivesMorePixelsOfTheSamePicture) {
  struct Case {
    const char* model;
    int scale;
    const char* refusal;  // "" for a graph that passes
  };
  const Case cases[] = {
      {"resize_x4.onnx", 4, ""},
      {"resize_x2.onnx", 2, ""},
      {"upscale_cubic_x4.onnx", 4, ""},
      {"upscale_cubic_x2.onnx", 2, ""},
      {"upscale_renamed.onnx", 4, ""},
      {"upscale_plus_11_9_codes.onnx", 4, ""},
      {"upscale_plus_12_1_codes.onnx", 4,
       "scaled back down to the picture's size, the answer is 12.1 code values off the picture given, on average "
       "over its pixels (at most 12 for more pixels of the same picture) at 20x12"},
      {"upscale_plus_0_3.onnx", 4, "the answer is 76.5 code values off the picture given"},
      {"upscale_grey.onnx", 4, "code values off the picture given"},
      {"upscale_negative.onnx", 4, "code values off the picture given"},
      {"upscale_mirrored.onnx", 4, "code values off the picture given"},
      {"upscale_wrong_first.onnx", 4,
       "the model has 1 input and 2 outputs; the engine gives it one picture and reads one back, so it must have "
       "exactly one input and one output (remove the others from the graph)"},
      {"upscale_fixed.onnx", 4,
       "the engine hands the model a [1,3,18,10] picture and a [1,3,72,40] buffer for its answer, and the run fails: "
       "the model declares its output [1,3,48,80] (declare the output's sizes that follow the picture open, as "
       "symbolic dimensions); the runtime says: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    const std::string result = model_check::CheckSuperResolution(OnnxTestModelBytes(c.model), c.scale);
    if (*c.refusal == '\0') {
      EXPECT_EQ(result, "");
    } else {
      EXPECT_NE(result.find(c.refusal), std::string::npos) << result;
    }
  }
}

// An SDR-to-HDR graph of the right curve whose output is declared [1,3,5,7] answers a [1,3,5,7]
// picture and no other: the engine's buffer has each picture's shape, so the check refuses it in
// the words that mend it.
TEST(ModelCheck, AnOutputDeclaredOfAFixedSizeIsRefused) {
  TempFolder folder;
  const std::string file = folder.Path() + "/itm-neutral.onnx";
  const std::string command = "/usr/bin/python3 -c \"import onnx, sys; m = onnx.load(sys.argv[1]); "
                              "[(d.Clear(), setattr(d, 'dim_value', v)) for d, v in "
                              "zip(m.graph.output[0].type.tensor_type.shape.dim, (1, 3, 5, 7))]; "
                              "onnx.save(m, sys.argv[2])\" '" ZENTIQ_TEMP_MODELS_DIR "/itm-neutral.onnx' '" +
                              file + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(model_check::CheckModelFile(ZENTIQ_TEMP_MODELS_DIR "/itm-neutral.onnx"), "");
  const std::string result = model_check::CheckModelFile(file);
  EXPECT_NE(result.find("the engine hands the model a [1,3,8,3] picture and a [1,3,8,3] buffer for its answer, and "
                        "the run fails: the model declares its output [1,3,5,7] (declare the output's sizes that "
                        "follow the picture open, as symbolic dimensions)"),
            std::string::npos)
      << result;
}

// The generator's graphs for the checks' tests: --broken writes graphs with each style's tensors
// whose curve is wrong, --right graphs that compute it in another way; a line each: the path, what
// the graph does and the words of the rule that refuses it ("" for any rule, or a right graph).
namespace {
struct GeneratorGraph {
  std::string path, what, refusal;
};

// What the command prints, and whether it ended with 0.
std::pair<std::string, bool> Output(const std::string& command) {
  std::string text;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {"cannot start " + command, false};
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof(buffer), pipe)) text.append(buffer, n);
  return {text, ::pclose(pipe) == 0};
}

std::vector<GeneratorGraph> GeneratorGraphs(const char* flag, const std::string& folder) {
  std::vector<GeneratorGraph> graphs;
  const std::string command = "/usr/bin/python3 '" ZENTIQ_SOURCE_DIR "/tools/make_itm_models.py' " + std::string(flag) +
                              " '" + folder + "'";
  const auto [text, ok] = Output(command);
  EXPECT_TRUE(ok) << command << "\n" << text;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    const size_t tab = line.find('\t'), second = line.find('\t', tab + 1);
    EXPECT_NE(second, std::string::npos) << line;
    if (second != std::string::npos)
      graphs.push_back({line.substr(0, tab), line.substr(tab + 1, second - tab - 1), line.substr(second + 1)});
  }
  return graphs;
}

// The generator's --check of a file, as a user runs it: "" when it passes, else its refusal.
std::string GeneratorCheck(const std::string& path) {
  const auto [text, ok] = Output("/usr/bin/python3 '" ZENTIQ_SOURCE_DIR "/tools/make_itm_models.py' --check '" + path +
                                 "' --checker '" ZENTIQ_CHECK_MODELS_PROGRAM "' 2>&1");
  return ok ? "" : (text.empty() ? "refused without a word" : text);
}
}  // namespace

// One table of graphs for both ways to check a model, the packer's check and the generator's
// --check (which runs the packer's program: one verdict, from the engine's runtime), which must
// give each the same verdict, the right one, by the same rule; the generator's self-test runs the
// same graphs with numpy. Wrong: an identity, 100 times too dark,
// gamma 2.2, the input clipped to 0..1, NaN and +Inf for a channel above 1.2, a rising bump and
// two falling wiggles between sparse check points, a wiggle falling by 1.8 codes within the
// tolerance, a smooth bump of 2.5 codes, the pixels above and below moving the signal, the answers
// left and right moving the answer within the tolerance, for the styles with a knee k3 + 0.05 and
// no shoulder; and just past each rule's edge: a wrong picture (+20 codes) declared before the
// right output (the engine reads the first), a second input, 2.1 codes too bright everywhere, a
// fall of 0.6 to 0.8 codes. Right: 0.1 % less and more light (whose blue leaves the PQ ceiling a
// step sooner or later than the style's in the table's far cells), 0.05 and 0.5 code brighter and
// 0.5 darker everywhere (black too), the answer in half precision (falling by a step of 0.5 code
// where the style barely falls), its one input and output named otherwise.
TEST(ModelCheck, BothChecksGiveEveryGraphOfEachStyleTheSameRightVerdict) {
  TempFolder folder;
  const auto broken = GeneratorGraphs("--broken", folder.Path() + "/broken");
  for (const GeneratorGraph& graph : broken) {
    SCOPED_TRACE(graph.what);
    const std::string packer = model_check::CheckModelFile(graph.path), generator = GeneratorCheck(graph.path);
    EXPECT_NE(packer, "");
    EXPECT_NE(generator, "");
    EXPECT_NE(packer.find(graph.refusal), std::string::npos)
        << "not refused by \"" << graph.refusal << "\": " << packer;
    EXPECT_NE(generator.find(graph.refusal), std::string::npos)
        << "--check refused it, not by \"" << graph.refusal << "\": " << generator;
  }
  EXPECT_EQ(broken.size(), 55u);
  const auto right = GeneratorGraphs("--right", folder.Path() + "/right");
  for (const GeneratorGraph& graph : right) {
    SCOPED_TRACE(graph.what);
    EXPECT_EQ(model_check::CheckModelFile(graph.path), "");
    EXPECT_EQ(GeneratorCheck(graph.path), "");
  }
  EXPECT_EQ(right.size(), 21u);
}

// The generator's --check (run before any build) asks a graph the pictures of the engine's table
// through numpy forms of the table's functions: given the same answer for the grey ramp, they are
// the engine's ramp and lattice, of the sizes the filter asks them, for every style.
TEST(ModelCheck, TheGeneratorAsksThePicturesTheEngineTableAsks) {
  TempFolder folder;
  const size_t greys = kShaperSize, cells = static_cast<size_t>(kLutSide) * kLutSide * kLutSide;
  const size_t sizes = 4;
  for (const char* style : {"itm-neutral", "itm-bright", "itm-graded"}) {
    SCOPED_TRACE(style);
    const std::string file = folder.Path() + "/" + style + ".f32";
    const std::string command = "/usr/bin/python3 '" ZENTIQ_SOURCE_DIR "/tools/make_itm_models.py' --domain " +
                                std::string(style) + " '" + file + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(file, std::ios::binary);
    std::vector<float> data(sizes + 3 * (2 * greys + cells));
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size() * sizeof(float)));
    ASSERT_EQ(in.gcount(), static_cast<std::streamsize>(data.size() * sizeof(float)));
    ASSERT_EQ(in.peek(), std::char_traits<char>::eof());
    EXPECT_EQ(std::vector<float>(data.begin(), data.begin() + sizes),
              (std::vector<float>{kShaperPictureHeight, kShaperPictureWidth, kLatticePictureHeight, kLatticePictureWidth}))
        << "the grey ramp's and the lattice's heights and widths";
    data.erase(data.begin(), data.begin() + sizes);
    const std::vector<float> answer(data.begin() + 3 * greys, data.begin() + 6 * greys);
    auto compare = [&](const char* what, const std::vector<float>& engine, size_t offset) {
      for (size_t i = 0; i < engine.size(); ++i) {
        const float generator = data[offset + i];
        if (std::fabs(generator - engine[i]) <= 1e-6f * (1.0f + std::fabs(engine[i]))) continue;
        ADD_FAILURE() << what << " value " << i << ": the generator asks " << generator << ", the engine " << engine[i];
        return;
      }
    };
    compare("ramp", ShaperRampSignal(kShaperSize), 0);
    compare("lattice", LatticeSignal(ShaperFromGreys(answer, kShaperSize), kLutSide), 6 * greys);
  }
}
