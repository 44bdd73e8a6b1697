#pragma once
// SerializationBase: the base of every persistent class. A subclass writes itself into a JSON
// value (Serialize) and reads itself back (Unserialize); the base adds the file forms shared by
// all of them: a plain JSON file, or the crash-safe form (the folder path + ".d" of
// CrashSafeFile). Once the crash-safe form of a path exists, Load and SaveFile use it and ignore
// the plain file.
//
// Who wrote a file decides how much of it is read. The program's own stores (the recovery backup,
// the library, the settings, the encoder settings and records, the hardware table) are read up to
// CrashSafeFile::kMaxPayloadBytes, far above anything the program writes, in memory in proportion
// to the file; a file from outside (plug-ins, presets, catalogues, packages) keeps the size cap of
// fs/BoundedJson.h. The nesting and value limits of fs/BoundedJson.h hold for both. A path that is
// not a regular file (a folder, a pipe, a device) is refused before it is opened.
//
// JSON is written compact and read strictly (no comments, trailing commas, NaN or Infinity);
// RapidJSON writes every double with a fraction or an exponent, and reads a number as a double
// only when it has one. Failures throw SerializationException or the file layer's exceptions.
//
// Threads: no lock. One object must not be loaded, parsed or saved on two threads at once, nor
// changed while it is written; owners that share an object hold their own lock around these calls.

#include <rapidjson/fwd.h>

#include <string>
#include <vector>

#include "Base/FileOperations.h"

class SerializationBase {
 public:
  enum class FileOrigin { Outside, OwnStore };

  SerializationBase() = default;
  // Copies take the file's path and mode, never its stream (the file is open only inside Load).
  SerializationBase(const SerializationBase&) = default;
  SerializationBase& operator=(const SerializationBase&) = default;
  virtual ~SerializationBase() = default;

  // Builds the object's JSON value; every string and member comes from doc's allocator, and doc
  // itself is not filled.
  virtual rapidjson::Value Serialize(rapidjson::Document& doc) = 0;
  // Replaces the object's state from value; throws SerializationException (or another
  // BVException kind) when the value lacks what it needs. Nothing is rolled back on failure.
  virtual void Unserialize(const rapidjson::Value& value) = 0;

  // Reads the object from path, preferring the crash-safe form. A missing file fails in the open
  // with FileOperations::FileException; an empty or invalid one with "Invalid json file", a file
  // from outside above the size cap with "Invalid json file: the file is too large ...", an own
  // store above its bound (or a crash-safe form whose only sound slots declare more) with "the
  // file is larger than any store Zentiq writes ...", and what is not a regular file with
  // NotRegularFileReason's words. Running out of memory throws std::bad_alloc.
  void Load(const std::string& path, FileOrigin origin = FileOrigin::Outside);
  // Reads the newest valid payload of the crash-safe form of path only.
  void AtomicLoad(const std::string& path, FileOrigin origin = FileOrigin::Outside);
  // Parses text strictly and hands the root to Unserialize.
  void Parse(const std::string& text);
  void Parse(const char* text, size_t length);
  // Writes the crash-safe form when it exists, else a plain file (created or truncated).
  void SaveFile(const std::string& path);
  // Writes a new generation of the crash-safe form, creating it when absent; the bytes written.
  size_t SaveCrashSafe(const std::string& path);
  // The compact JSON text; empty when the writer fails (a NaN or infinite double).
  std::string ToJsonString();
  // Closes the file when it is open.
  void Close();

  // Removes the crash-safe form and the plain file; throws one SerializationException listing
  // every failure. Nothing to remove is not a failure.
  static void Remove(const std::string& path);
  // Something exists at path, or the crash-safe form of path exists.
  static bool FileExists(const std::string& path);
  // Moves what is stored under path (its crash-safe folder and its plain file), within the same
  // folder, to path + ".unreadable-YYYY-MM-DD_HH-MM-SS" (local time; "-2", "-3" ... when the name
  // is taken), so that a store that could not be read is never written over; the kept store
  // loads under its new name as any store does. Returns the new name, empty when nothing was
  // stored; throws SerializationException when a move fails (what was moved stays moved). moved,
  // when given, receives each entry's new path as it is moved: the new name + ".d" for the
  // crash-safe folder, the new name itself for the plain entry.
  static std::string KeepAside(const std::string& path, std::vector<std::string>* moved = nullptr);

  // The path last loaded from or saved to.
  const std::string& GetFilePath() const { return filePath_; }

 private:
  FileOperations::File file_;  // open only during Load
  std::string filePath_;
};
