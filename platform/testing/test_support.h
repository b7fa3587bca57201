#pragma once
// Helpers shared by the test executables.
#include <string>
#include <vector>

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

// Paths that no file reader may read: a FIFO without writer, /dev/zero,
// /dev/urandom, a folder and a sparse file above the readers' size bound,
// each named stem + "." + extension where it is made in the test folder.
std::vector<std::string> SpecialFilePaths(const std::string& extension);

// Registers the per-test folder listener and loads the English string table
// from the bundle sources; called by both test mains.
void InstallTestEnvironment();

}  // namespace velmora::testing
