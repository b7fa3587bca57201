#pragma once
// Test fixture: a small measurement with classification marks for the
// result file writers: 10 samples of 4 channels, classes per method in
// g_pClassIndex, DFA values in g_pClassResult, three substances, and a
// pattern window of samples 3..6.
#include <newmat/newmat.h>

#include <memory>

#include "data/globals.h"
#include "data/tests/measurement_globals.h"

class ResultGlobals {
 public:
  ResultGlobals() : oldSubstances_(g_nMaxSubstances), oldFlags_(g_MethodFlags) {
    g_nMaxSubstances = 5;
    g_pClassIndex = new CCharMatrix(1, 5, 0, 10);
    g_pClassResult = new CFloatMatrix(0, 4, 0, 10);
    g_pDescriptorNames = new CStringArray;
    g_SubstanceNames = {"none", "Coffee", "Tea"};
    g_nSubstances = 2;
    g_nSamples = 10;
    g_szMessFile = "/data/run1.nos";
    g_szMusterFile = "/data/set.mus";
    g_Method.m_nProcedure = 0;
    g_Method.m_nFirst = 3;
    g_Method.m_nRange = 4;
    g_Method.m_nLast = 6;
  }
  ~ResultGlobals() {
    delete g_pClassIndex;
    delete g_pClassResult;
    delete g_pDescriptorNames;
    g_pClassIndex = nullptr;
    g_pClassResult = nullptr;
    g_pDescriptorNames = nullptr;
    g_SubstanceNames.clear();
    g_NetClassNames.clear();
    g_nSubstances = 0;
    g_nNetClasses = 0;
    g_nMaxSubstances = oldSubstances_;
    g_MethodFlags = oldFlags_;
  }
  ResultGlobals(const ResultGlobals&) = delete;
  ResultGlobals& operator=(const ResultGlobals&) = delete;

  // Classes of sample s for the five methods, and its DFA value.
  static void Mark(int s, int e, int k, int m, int n, int d, float dfa) {
    const int c[5] = {e, k, m, n, d};
    for (int i = 0; i < 5; ++i) g_pClassIndex->SetAt(static_cast<char>(c[i]), i + 1, s);
    g_pClassResult->SetAt(dfa, 4, s);
  }

 private:
  MeasurementGlobals measurement_{10, 4, 2};
  int oldSubstances_;
  DWORD oldFlags_;
};
