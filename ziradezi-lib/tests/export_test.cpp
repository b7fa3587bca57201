// The shared library exports exactly its interface: the nine functions
// resolve by their linker names, internal functions do not.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "ziradezi-lib/ziradezi.h"

namespace {

TEST(ZiradeziExports, InterfaceIsVisibleInternalsAreNot) {
  // Make sure the library is loaded into this process.
  ASSERT_NE(reinterpret_cast<void*>(&ZIRADEZI::PlsLooPress), nullptr);
  const char* exported[] = {
      "_ZN8ZIRADEZI10MeanValuesERKN6NEWMAT6MatrixERNS0_9RowVectorE",
      "_ZN8ZIRADEZI10MeanValuesERKN6NEWMAT6MatrixERNS0_12ColumnVectorE",
      "_ZN8ZIRADEZI8VarianceERKN6NEWMAT6MatrixERNS0_9RowVectorEib",
      "_ZN8ZIRADEZI8NormMeanERN6NEWMAT6MatrixE",
      "_ZN8ZIRADEZI13NormAutoscaleERN6NEWMAT6MatrixEb",
      "_ZN8ZIRADEZI6NipalsERKN6NEWMAT6MatrixES3_R9PLS_MODEL",
      "_ZN8ZIRADEZI3PlsEN6NEWMAT6MatrixES1_iR9PLS_MODELPS1_",
      "_ZN8ZIRADEZI10PlsPredictEN6NEWMAT6MatrixERK9PLS_MODELRS1_S5_",
      "_ZN8ZIRADEZI11PlsLooPressERKN6NEWMAT6MatrixES1_RS1_S4_",
  };
  for (const char* name : exported) EXPECT_NE(dlsym(RTLD_DEFAULT, name), nullptr) << name;
  // The engine's helpers stay hidden.
  EXPECT_EQ(dlsym(RTLD_DEFAULT, "_ZN8ziradezi6engine10SumSquaresEPKdl"), nullptr);
}

}  // namespace
