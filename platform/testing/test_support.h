#pragma once
// Helpers shared by the test executables.
#include <string>

namespace velmora::testing {

// The private folder of the running test (fresh for every test, removed after it).
// QUORVEL_REGISTRY_DIR points into it, so no test touches the real registry.
const std::string& TestDir();

// Folder for artefacts a person may want to look at (PNG screenshots and the like).
std::string ArtefactDir();

// Root of the source tree (for golden files under */tests/data/).
std::string SourceDir();

// Folder of the built programs and bundles.
std::string BinDir();

// Registers the per-test folder listener and loads the English string table
// from the bundle sources; called by both test mains.
void InstallTestEnvironment();

}  // namespace velmora::testing
