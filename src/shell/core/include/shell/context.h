#pragma once
// The record the shell is started with. Plain data, free of GTK, so that the
// build-time configuration can fill it without knowing the window toolkit.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bundle/asset_table.h"

namespace shell {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;     // empty: none
  std::string build_metadata;  // empty: none
  std::string to_string() const;
};

// Settings the program fixes; everything not named here stays at the shell's default.
// The record holds the program's whole identity although only the identifier is read at run
// time: the name, version text, web folder and icon files are carried, not used.
struct Config {
  std::string product_name;               // carried; the title comes from PackageInfo::name
  std::string version;                    // parsed into PackageInfo::version, then carried
  std::string identifier;                 // reverse-domain; also names the per-user storage folders
  std::string frontend_dist;              // carried; the build read the web files from it
  std::vector<std::string> bundle_icons;  // carried; the build made the icon group of the first
};

struct PackageInfo {
  std::string name;          // the main window's title and the application-name query
  SemVer version;            // the application-version query
  std::string authors;       // carried, nothing reads it
  std::string description;   // carried, nothing reads it
  std::string package_name;  // carried, nothing reads it
};

// RGBA, rows top to bottom, width * height * 4 bytes.
struct Icon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// One grant of the access table.
struct Grant {
  bool local = true;  // execution context: local documents only
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
};

struct PluginScope {
  std::vector<std::string> allow_urls;  // wildcard patterns over the whole address
  std::vector<std::string> deny_urls;
};

// Resolved access table: what the shell checks for every plugin command and for
// every command of a remote document.
struct AccessTable {
  std::map<std::string, std::vector<Grant>> allowed;  // key: "plugin:<group>|<command>"
  std::map<std::string, std::vector<Grant>> denied;
  std::map<std::string, PluginScope> command_scopes;
  std::map<std::string, PluginScope> plugin_scopes;  // key: plugin name, e.g. "opener"
  // When the program declares permissions for its own commands, those go through the table too.
  bool own_commands_checked = false;
};

struct Context {
  Config config;
  PackageInfo package_info;
  std::optional<Icon> default_window_icon;
  AccessTable access;
  bundle::AssetTable assets;
};

}  // namespace shell
