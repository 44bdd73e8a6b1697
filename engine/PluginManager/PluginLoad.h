#pragma once
// Helpers of the plug-in folder loaders: localised texts, translations, item lookup, merging of
// trees, the JSON file forms of plug-in folders and the checks on file names taken from them.
//
// Threads: none of these lock; a tree is used by one thread at a time.

#include <rapidjson/fwd.h>

#include <functional>
#include <string>

class PluginItem;
class PluginItemRoot;

// Source file named in the loaders' log lines.
inline constexpr const char* kPluginLoadLogFile = "PluginLoad";

// A localised text: a string as it is; an object's member for language when it is a non-empty
// string, else its "en" member (even empty), else empty; anything else is empty.
std::string GetLocalizedText(const rapidjson::Value& value, const std::string& language);

// The translation of text in the table of id, falling back to the shared table; with an empty id
// the first translation found in any table. The text itself when nothing translates it.
std::string PluginTranslate(const PluginItemRoot* root, const std::string& id, const std::string& text);
std::string PluginTranslate(const PluginItemRoot* root, const std::string& text);

// Visits the root's items (tabs in order; in a tab, its own items, then each group's) until
// predicate answers true. No root or no predicate visits nothing.
void PluginFindItem(const PluginItemRoot* root, const std::function<bool(PluginItem*)>& predicate);
// The first item whose uuid, resolved title or name equals text exactly, or null (logged at INFO
// as "could not find effect item:%s"). A null C string gives null without a search or a message.
PluginItem* PluginFindItemByUUID(const PluginItemRoot* root, const std::string& text);
PluginItem* PluginFindItemByUUID(const PluginItemRoot* root, const char* text);
PluginItem* PluginFindItemByTitle(const PluginItemRoot* root, const std::string& text);
PluginItem* PluginFindItemByTitle(const PluginItemRoot* root, const char* text);
PluginItem* PluginFindItemByName(const PluginItemRoot* root, const std::string& text);
PluginItem* PluginFindItemByName(const PluginItemRoot* root, const char* text);

// Moves the items of source into the tabs and groups of destination with the same titles (made
// when missing), except items whose uuid the destination list already holds, which stay in
// source. Moved items are re-parented and, with markAsUser, become user items. With save, the
// destination is written to its user folder (user items only, items saved).
void MergePluginItemRoot(PluginItemRoot* destination, PluginItemRoot* source, bool markAsUser, bool save);

// Reads a whole JSON file and parses it strictly (a leading UTF-8 byte-order mark skipped). False
// on a parse error, whose code and offset stay in the document. A path that is not a regular
// file, a file too large for JSON of ours, or one that cannot be read, throws
// FileOperations::FileException.
bool ReadPluginJsonFile(const std::string& path, rapidjson::Document& document);
// Writes the value with the pretty writer (four spaces a level) into path, replacing the file.
// False when it cannot be written.
bool WritePluginJsonFile(const std::string& path, const rapidjson::Value& value);

// A name that can stand as one file inside a plug-in folder: not empty, not ".", no "/", "\", ".."
// or NUL.
bool IsPluginFileName(const std::string& name);
// A relative path below a plug-in folder: not empty, not absolute, no "\", ".." or NUL, and no
// empty or "." component.
bool IsPluginRelativePath(const std::string& path);
// Whether path names something inside folder (both made absolute, "." and ".." resolved, links
// followed where they exist). Item paths come from entity files: only what lies in the user
// folder may be deleted.
bool IsPathInsideFolder(const std::string& path, const std::string& folder);
