/*
 * Packs the same small networks into archives in several ways, loads each through
 * LoadDenoiserModel and compares the result with the loose files or with the expected exception
 * text. The configuration lookups are then tried on sections filled in by hand, with no archive
 * involved. Packing needs the Python helper script, so a failure there shows up before any load is
 * attempted.
 */
#include "Audio/Denoiser/DeepFilterNet/DenoiserModel.h"

#include <gtest/gtest.h>

#include "Audio/Denoiser/DeepFilterNet/DenoiserException.h"
#include "DenoiserNets.h"

TEST(DenoiserModel, LoadsArchivesAndRefusesBrokenOnes) {
  TempFolder folder;
  {
    std::ofstream text(folder / "plain.txt");
    text << "not an archive";
  }
  // Every archive holds the same networks; only the packing differs.
  TempFolder nets;
  // The last entry names no archive. The loose .onnx files in this folder are what the loaded
  // bytes are compared with further down.
  MakeDenoiserNets(nets, R"([{"archive":"flat.tar.gz"}, {"archive":"folder.tar.gz","folder":"DeepFilterNet3"},
      {"archive":"alike.tar.gz","omit":["enc.onnx"],"extra":["my_enc.onnx","xenc.onnx"]},
      {"archive":"big_config.tar.gz","oversize":"config.ini"}, {"archive":"big_net.tar.gz","oversize":"df_dec.onnx"},
      {"archive":"bad_ini.tar.gz","config_extra":"a line without a value\n"}, {}])");
  struct Case {
    const char* name;
    std::string path;
    const char* error;  // null: loads
  };
  const Case cases[] = {
      {"flat", nets / "flat.tar.gz", nullptr},
      {"in a folder", nets / "folder.tar.gz", nullptr},
      {"look-alike names", nets / "alike.tar.gz", nullptr},
      {"oversize config", nets / "big_config.tar.gz", "Could not open model tar entry."},
      {"oversize network", nets / "big_net.tar.gz", "Could not open model tar entry."},
      {"invalid ini", nets / "bad_ini.tar.gz", "Could not load config from tar file."},
      {"missing file", folder / "none.tar.gz", "Could not open model tar file."},
      {"not an archive", folder / "plain.txt", "Could not extract models from tar file."},
  };
  // A load that should have failed stops at the null check inside the try. A load that should have
  // worked stops in the catch, with the exception text printed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string& path = c.path;
    try {
      DenoiserModel model = LoadDenoiserModel(path);
      ASSERT_EQ(c.error, nullptr) << "loaded";
      // This archive has my_enc.onnx and xenc.onnx but no enc.onnx. The encoder must stay empty,
      // so a name that merely ends in enc.onnx does not count, and a missing network does not fail
      // the load.
      const bool encoderOmitted = std::string(c.name) == "look-alike names";
      EXPECT_EQ(model.encoder_bytes, encoderOmitted ? "" : ReadWholeFile(nets / "enc.onnx"));
      EXPECT_EQ(model.erb_decoder_bytes, ReadWholeFile(nets / "erb_dec.onnx"));
      EXPECT_EQ(model.df_decoder_bytes, ReadWholeFile(nets / "df_dec.onnx"));
      EXPECT_EQ(model.config.Get("df", "hop_size"), "480");
      EXPECT_EQ(model.config.Get("train", "model"), "deepfilternet3");
    } catch (const DenoiserException& e) {
      ASSERT_NE(c.error, nullptr) << e.Message();
      EXPECT_EQ(e.Message(), c.error);
    }
  }
}

TEST(DenoiserModel, ConfigurationLookups) {
  DenoiserConfig config;
  // "4x" starts with a digit, so a parser that stops at the first bad character would return 4;
  // GetSize has to throw instead.
  config.sections["df"] = {{"hop_size", "480"}, {"bad", "4x"}, {"alpha", "0.25"}};
  config.sections["deepfilternet"] = {{"df_order", "5"}, {"df_lookahead", "2"}};
  EXPECT_EQ(config.GetSize("df", "hop_size"), 480u);
  EXPECT_FLOAT_EQ(config.GetFloat("df", "alpha"), 0.25f);
  EXPECT_EQ(config.GetSizeDfElseDeepFilterNet("df_order"), 5u);
  // Until here df_order exists only in deepfilternet and 5 is found there. Once df has the key as
  // well, its 3 wins.
  config.sections["df"]["df_order"] = "3";
  EXPECT_EQ(config.GetSizeDfElseDeepFilterNet("df_order"), 3u);
  EXPECT_THROW(config.GetSize("df", "bad"), DenoiserException);
  EXPECT_THROW(config.GetSize("df", "missing"), DenoiserException);
  // There is no train section at all, which must throw just as a missing key does.
  EXPECT_THROW(config.GetSize("train", "model"), DenoiserException);
}
