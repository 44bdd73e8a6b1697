#pragma once
// The binary interface shared with separately compiled plug-ins: plain records with a fixed
// layout (natural alignment, 64-bit pointers), texts as zero-terminated strings valid only during
// the call. New fields only ever go at the end of a record.

#include <cstdint>

struct PluginRegisterParams;
struct PluginObjectParams;

// The host's table of services, built once per process by the plug-in manager and handed to every
// plug-in's entry function. Plug-ins pass `platform` back as the last argument of both entries.
struct PluginPlatformServices {
  void* platform;
  int32_t versionMajor;
  int32_t versionMinor;
  // Registers one plug-in object type; 0 when accepted, -1 when refused.
  int32_t (*registerPlugin)(const char* type, const char* name, const PluginRegisterParams* params, void* platform);
  // Calls a named host service with its request record; -1 when no service has that name.
  int32_t (*invokeService)(const char* name, void* data, void* platform);
};
static_assert(sizeof(PluginPlatformServices) == 32, "the services record is part of the plug-in ABI");

// What a plug-in tells the host about one object type it registers. The texts are the plug-in's
// and need to stay valid only during the registration call.
struct PluginRegisterParams {
  const char* name;         // display name, written to the log on success
  const char* description;
  const char* vendor;
  int32_t versionMajor;     // the plug-in's own version
  int32_t versionMinor;
  // Makes one object, or returns null.
  void* (*createObject)(const PluginObjectParams* params);
  // Frees an object that createObject made; the host ignores the result.
  int32_t (*destroyObject)(void* object);
};
static_assert(sizeof(PluginRegisterParams) == 48, "the registration record is part of the plug-in ABI");

// Built by the host on its stack for one createObject call.
struct PluginObjectParams {
  const char* name;
  const PluginPlatformServices* platformServices;
};
static_assert(sizeof(PluginObjectParams) == 16, "the object record is part of the plug-in ABI");

// A library's exit function: called once when the host releases the library; its result is ignored.
using PluginExitFunction = int32_t (*)();
// A library's entry ("initPlugin" in a shared library): registers its plug-ins, returns its exit
// function or null.
using PluginInitFunction = PluginExitFunction (*)(const PluginPlatformServices* services);
