// Where the catalogue shipped with the library is. Built twice: into the shared
// library, where the catalogue lies at a path relative to the library's own file
// (DSPPLUGIN_IP_CATALOG_BESIDE_LIBRARY), and into a small static library for the
// programs of the build that link the layers statically, where it is the file in
// the sources (DSPPLUGIN_IP_CATALOG_SOURCE). Only the second names a folder of the
// machine that built it, and it never goes into the shared library.
#include "platform/acg/HACGCatalog.h"

#if defined(DSPPLUGIN_IP_CATALOG_BESIDE_LIBRARY)

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

const char kAnchor = 0;

// The folder of the file this code was loaded from, made absolute when the library
// is loaded: the loader may have been given a relative path, and the process may
// change its folder later.
std::string libraryFolder() {
  Dl_info info{};
  if (::dladdr(&kAnchor, &info) == 0 || info.dli_fname == nullptr) return std::string();
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(info.dli_fname, nullptr), &std::free);
  if (!real) return std::string();
  return std::filesystem::path(real.get()).parent_path().string();
}

const std::string& loadedFrom() {
  static const std::string folder = libraryFolder();
  return folder;
}

// Resolved as the library is loaded, before anything can change the current folder.
const bool s_resolved = !loadedFrom().empty();

}  // namespace

std::string HACGCatalog::getShippedPath() {
  (void)s_resolved;
  const std::string& folder = loadedFrom();
  // Without a folder (the loader could not say), the relative path is tried from the current one.
  const std::filesystem::path base = folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
  return (base / DSPPLUGIN_IP_CATALOG_BESIDE_LIBRARY).lexically_normal().string();
}

#elif defined(DSPPLUGIN_IP_CATALOG_SOURCE)

std::string HACGCatalog::getShippedPath() { return DSPPLUGIN_IP_CATALOG_SOURCE; }

#else
#error "HACGCatalogLocation.cpp needs DSPPLUGIN_IP_CATALOG_BESIDE_LIBRARY or DSPPLUGIN_IP_CATALOG_SOURCE"
#endif
